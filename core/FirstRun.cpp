/*
 * Sets up a fresh home folder on first start: folders, pictures, a database with one
 * administrator, a key file, and last the settings file. Prepare takes an existing settings file
 * as proof that set-up finished, so that file is written only after every other step has
 * succeeded. A failure part-way leaves the settings file absent, and the next start runs Prepare
 * again, reusing whatever database or key the earlier run left. SettingsText supplies the settings
 * file's contents.
 */
#include "core/FirstRun.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include "assets/Pictures.h"
#include "core/Conv.h"
#include "platform/Cipher.h"
#include "platform/Clock.h"
#include "platform/Db.h"
#include "platform/Password.h"
#include "records/Keys.h"
#include "records/Schema.h"

namespace FirstRun {

// %1 is the home folder without a trailing slash, and each path adds its own separator; %2 is the
// workstation name.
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
    // mkpath also succeeds when the folder already exists, so a rerun after an interrupted set-up
    // gets past this step.
    if (!QDir().mkpath(path)) {
        message = QStringLiteral("Cannot create the folder %1.").arg(path);
        return false;
    }
    QFile::setPermissions(path, perms);
    return true;
}

bool addAdministrator(const QString& dbFile, const QString& password, QString& message) {
    const QString hash = Password::Hash(password);
    if (hash.isEmpty()) {
        message = QStringLiteral("Cannot hash the administrator's password.");
        return false;
    }
    Db::Session s(dbFile);
    // The administrator gets login "admin", level "1" and today's date stored as ISO text; the
    // unused columns get empty strings, not NULL.
    const bool ok = s.ok() && s.exec("INSERT INTO TabLogin (SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, "
                                     "Password, Level) VALUES (?, ?, '', '', '', '', ?, ?, ?, ?)",
                                     {Keys::SysId("ADMINISTRATOR"), "ADMINISTRATOR", Conv::DateParam(Clock::Today()),
                                      "admin", hash, "1"});
    if (!ok) message = QStringLiteral("Cannot create the first administrator: %1").arg(s.errorText());
    return ok;
}

}  // namespace

Result Prepare(const QString& home, QString& password, QString& message) {
    const QString ini = home + "/QV.ini";
    if (QFile::exists(ini)) return Result::AlreadySetUp;

    // The home folder lets the group list and enter it; the folders inside it are for the owner
    // alone.
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString dbFile = home + "/db/quorvane.db";
    if (!makeDir(home, owner | QFile::ReadGroup | QFile::ExeGroup, message) || !makeDir(home + "/db", owner, message) ||
        !makeDir(home + "/media", owner, message) || !makeDir(home + "/pictures", owner, message))
        return Result::Failed;
    if (!Pictures::WriteAll(home + "/pictures/")) {
        message = QStringLiteral("Cannot write the pictures into %1/pictures.").arg(home);
        return Result::Failed;
    }
    // A database left by an earlier, interrupted set-up is used as it is, never replaced.
    if (!QFile::exists(dbFile)) {
        if (!Schema::Create(dbFile)) {
            message = QStringLiteral("Cannot create the database %1.").arg(dbFile);
            return Result::Failed;
        }
        QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
        // The password reaches the caller through the reference, but only when this run creates
        // the database; otherwise it is left as passed in.
        password = qEnvironmentVariable("QUORVANE_ADMIN_PASSWORD");
        if (password.isEmpty()) password = Password::Random();
        // If the first user cannot be added, the new database is removed, so the next run creates
        // it again instead of keeping a database without an administrator.
        if (!addAdministrator(dbFile, password, message)) {
            QFile::remove(dbFile);
            return Result::Failed;
        }
    }
    // A key left by an earlier, interrupted set-up may already seal media: never replace it.
    const QString keyFile = home + "/quorvane.key";
    if (!QFile::exists(keyFile) && !Cipher::CreateKeyFile(keyFile)) {
        message = QStringLiteral("Cannot create the key file %1.").arg(keyFile);
        return Result::Failed;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a
    // half-written settings file never marks set-up as done.
    QSaveFile f(ini);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(SettingsText(home, QSysInfo::machineHostName().toUpper()).toUtf8()) < 0 || !f.commit()) {
        message = QStringLiteral("Cannot write the settings file %1.").arg(ini);
        return Result::Failed;
    }
    // It names the key file and carries PWD: for the owner's eyes only.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    return Result::Created;
}

}  // namespace FirstRun
