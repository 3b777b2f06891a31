#include "app/FirstRun.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <optional>

#include "assets/Pictures.h"
#include "core/ArchiveKey.h"
#include "core/Conv.h"
#include "core/Schema.h"
#include "platform/system/Cipher.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"
#include "platform/system/Password.h"
#include "platform/system/ProfileFile.h"
#include "records/Keys.h"

namespace FirstRun {

QString SettingsText(const QString& home, const QString& workstation) {
    return QStringLiteral(
               "[SYSTEM]\n"
               "Wks=%2\n"
               "ServerDBPath=%1/db/\n"
               "ServerMediaPath=%1/media/\n"
               "PWD=KUDO\n"
               "DBInit=quorvane.db\n"
               "ServerImagePath=%1/pictures/\n"
               "KeyFile=%1/quorvane.key\n"
               "FormatImage=Image Files (*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff|\n"
               "FormatVideo=Video Files (*.avi;*.mpg;*.mp4)|*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.wmv|\n"
               "FormatAudio=Audio Files (*.wav;*.mp3)|*.wav;*.mp3;*.ogg;*.wma|\n"
               "FormatText=Text Files (*.txt;*.doc;*.pdf)|*.txt;*.doc;*.docx;*.rtf;*.pdf;*.odt|\n"
               "FormatHtml=HTML Files (*.htm;*.html)|*.htm;*.html|\n"
               "FormatOthers=All Files (*.*)|*.*\n")
        .arg(home, workstation);
}

namespace {

bool makeDir(const QString& path, QFile::Permissions perms, QString& message) {
    if (!QDir().mkpath(path)) {
        message = QStringLiteral("Cannot create the folder %1.").arg(path);
        return false;
    }
    QFile::setPermissions(path, perms);
    return true;
}

bool addAdministrator(Db::Session& s, const QString& password, QString& message) {
    const QString hash = Password::Hash(password);
    if (hash.isEmpty()) {
        message = QStringLiteral("Cannot hash the administrator's password.");
        return false;
    }
    const bool ok = s.ok() && s.exec("INSERT INTO TabLogin (SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, "
                                     "Password, Level) VALUES (?, ?, '', '', '', '', ?, ?, ?, ?)",
                                     {Keys::SysId("ADMINISTRATOR"), "ADMINISTRATOR", Conv::DateParam(Clock::Today()),
                                      "admin", hash, "1"});
    if (!ok) message = QStringLiteral("Cannot create the first administrator: %1").arg(s.errorText());
    return ok;
}

bool addAdministrator(const QString& dbFile, const QString& password, QString& message) {
    Db::Session s(dbFile);
    return addAdministrator(s, password, message);
}

QString newAdministratorPassword() {
    QString password = qEnvironmentVariable("QUORVANE_ADMIN_PASSWORD");
    return password.isEmpty() ? Password::Random() : password;
}

// Whether the database holds an administrator who can log in; nullopt when it cannot be read.
std::optional<bool> hasAdministrator(const QString& dbFile, QString& message) {
    Db::Session s(dbFile);
    const auto n = s.scalar("SELECT COUNT(*) FROM TabLogin WHERE Level = ?", {"1"});
    if (!n) {
        message = QStringLiteral("Cannot read the database %1: %2").arg(dbFile, s.errorText());
        return std::nullopt;
    }
    return n->toLongLong() > 0;
}

// The settings of SettingsText as key and value, in its order.
QList<QPair<QString, QString>> defaultSettings(const QString& home) {
    QList<QPair<QString, QString>> out;
    for (const QString& line : SettingsText(home, QSysInfo::machineHostName().toUpper()).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) out.append({line.left(eq), line.mid(eq + 1)});
    }
    return out;
}

const QString Section = QStringLiteral("SYSTEM");

bool namesServer(const QString& ini) {
    return ProfileFile::GetString(ini, Section, QStringLiteral("DBDriver"), QString())
               .trimmed()
               .compare(QLatin1String("POSTGRES"), Qt::CaseInsensitive) == 0;
}

// A server workstation keeps no database of its own: the settings it lacks come from the
// first run's, without the local database's and the database password's (which the
// administrator wrote, or the server does not need).
Result completeServerWorkstation(const QString& home, const QString& ini, QString& message) {
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString keyFile = home + "/quorvane.key";
    QStringList missing;
    for (const auto& [key, value] : defaultSettings(home)) {
        if (key == QLatin1String("ServerDBPath") || key == QLatin1String("DBInit") || key == QLatin1String("PWD")) continue;
        if (ProfileFile::GetString(ini, Section, key, QString()).isEmpty()) missing << key;
    }
    if (missing.contains(QStringLiteral("ServerMediaPath")) && !makeDir(home + "/media", owner, message))
        return Result::Failed;
    if (!makeDir(home + "/pictures", owner, message)) return Result::Failed;
    if (!Pictures::WriteAll(home + "/pictures/")) {
        message = QStringLiteral("Cannot write the pictures into %1/pictures.").arg(home);
        return Result::Failed;
    }
    // A key file the administrator named is the archive's: only a workstation naming none gets one.
    if (missing.contains(QStringLiteral("KeyFile")) && !QFile::exists(keyFile) && !Cipher::CreateKeyFile(keyFile)) {
        message = QStringLiteral("Cannot create the key file %1.").arg(keyFile);
        return Result::Failed;
    }
    // The picture folder goes in last: it marks the workstation as complete.
    missing.removeAll(QStringLiteral("ServerImagePath"));
    missing << QStringLiteral("ServerImagePath");
    for (const auto& [key, value] : defaultSettings(home)) {
        if (!missing.contains(key)) continue;
        if (!ProfileFile::WriteString(ini, Section, key, value)) {
            message = QStringLiteral("Cannot write the settings file %1.").arg(ini);
            return Result::Failed;
        }
    }
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    return Result::ServerWorkstation;
}

}  // namespace

Result Prepare(const QString& home, QString& password, QString& message) {
    const QString ini = home + "/QV.ini";
    if (QFile::exists(ini)) {
        if (namesServer(ini) && ProfileFile::GetString(ini, Section, QStringLiteral("ServerImagePath"), QString()).isEmpty())
            return completeServerWorkstation(home, ini, message);
        return Result::AlreadySetUp;
    }

    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString dbFile = home + "/db/quorvane.db";
    const QString keyFile = home + "/quorvane.key";
    if (!makeDir(home, owner | QFile::ReadGroup | QFile::ExeGroup, message) || !makeDir(home + "/db", owner, message) ||
        !makeDir(home + "/media", owner, message) || !makeDir(home + "/pictures", owner, message))
        return Result::Failed;
    if (!Pictures::WriteAll(home + "/pictures/")) {
        message = QStringLiteral("Cannot write the pictures into %1/pictures.").arg(home);
        return Result::Failed;
    }

    // Whatever this run creates goes again when a later step fails: the next start then begins
    // afresh, and no administrator exists whose password was never shown.
    QStringList created;
    auto fail = [&](const QString& why) {
        message = why;
        for (const QString& f : created) QFile::remove(f);
        return Result::Failed;
    };

    // A key left by an earlier, interrupted set-up may already seal media: never replace it.
    if (!QFile::exists(keyFile)) {
        if (!Cipher::CreateKeyFile(keyFile)) return fail(QStringLiteral("Cannot create the key file %1.").arg(keyFile));
        created << keyFile;
    }
    // A database left by an earlier set-up is used as it is, never replaced; it gets the first
    // administrator only when it has none.
    if (!QFile::exists(dbFile)) {
        if (!Schema::Create(dbFile)) return fail(QStringLiteral("Cannot create the database %1.").arg(dbFile));
        created << dbFile;
        QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        // The archive keeps its key's check value, so a workstation with another key is told.
        Db::Session s(dbFile);
        if (!ArchiveKey::Note(s, keyFile))
            return fail(QStringLiteral("Cannot note the key in the database %1: %2").arg(dbFile, s.errorText()));
    }
    std::optional<bool> hasAdmin = hasAdministrator(dbFile, message);
    if (!hasAdmin) return fail(message);
    if (!*hasAdmin) {
        password = newAdministratorPassword();
        if (!addAdministrator(dbFile, password, message)) {
            password.clear();
            return fail(message);
        }
    }

    QSaveFile f(ini);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(SettingsText(home, QSysInfo::machineHostName().toUpper()).toUtf8()) < 0 || !f.commit()) {
        password.clear();
        return fail(QStringLiteral("Cannot write the settings file %1.").arg(ini));
    }
    // It names the key file and carries PWD: for the owner's eyes only.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    return Result::Created;
}

Result PrepareServer(const Db::Target& server, QString& password, QString& message) {
    const QString where = QStringLiteral("%1 port %2").arg(server.host).arg(server.port);
    Db::Session s(server);
    if (!s.ok()) {
        message = QStringLiteral("Cannot connect to the database server %1: %2").arg(where, s.errorText());
        return Result::Failed;
    }
    bool created = false;
    QString pending;
    // Inside one transaction, and so behind the lock every server transaction takes first: two
    // workstations starting together on an empty database set it up once; the second finds the
    // tables the first committed.
    const bool ok = s.transaction([&] {
        const auto has = s.hasTable(QStringLiteral("TabMain"));
        if (!has) return false;
        if (*has) return true;
        if (!Schema::Setup(s)) return false;
        pending = newAdministratorPassword();
        if (!addAdministrator(s, pending, message)) return false;
        // The check value of the key the settings name, when it can be read; otherwise the
        // first workstation that starts with a key notes its own.
        if (!ArchiveKey::Note(s, Cipher::KeyFile())) return false;
        created = true;
        return true;
    });
    if (!ok) {
        if (message.isEmpty())
            message = QStringLiteral("Cannot set up the database %1 on the server %2: %3")
                          .arg(server.name, where, s.errorText());
        return Result::Failed;
    }
    if (!created) return Result::AlreadySetUp;
    password = pending;
    return Result::Created;
}

}  // namespace FirstRun
