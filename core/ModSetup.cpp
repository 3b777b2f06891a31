/*
 * Reads the settings file into ModHeader and hands the settings on to the database, cipher and
 * picture layers. LoadSetup fills the settings from the System section of QV.ini under AppPath, so
 * AppPath must be set first; it then calls HandSettings, which sets the database target
 * DatabaseTarget builds and the key file, forgets the archive key and registers logPicture.
 * SetPaths derives the working folder names and the format filter from values LoadSetup set.
 */
#include "core/ModSetup.h"

#include "core/ArchiveKey.h"
#include "core/Class.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "core/ErrNo.h"
#include "platform/db/Db.h"
#include "platform/picture/PictureHelpers.h"

namespace ModSetup {

namespace {

// A picture file that cost its helper its memory, its processor budget, a crash or a garbled
// answer (never a busy machine): one error-log row, on the thread that asked (the row's write opens
// a connection of its own). A helper that cannot start or stay confined, or runs with its filter
// only, is said once per run, naming the helper's program and how.
void logPicture(const QString& file, PictureHelpers::Failure why, const QString& detail) {
    using PictureHelpers::Failure;
    QString text;
    // Every failure logs under InvalidPicture except the helper start, confinement and filter-only
    // cases, which set their own number below.
    qint64 number = ErrNo::InvalidPicture;
    switch (why) {
        case Failure::Memory:
            text = QStringLiteral("The picture %1 needed more than the picture helper's %2 MB of memory.")
                       .arg(QStringLiteral("%1"), QString::number(PictureProtocol::HeadroomMB));
            break;
        case Failure::Budget:
            text = QStringLiteral("The picture %1 used more than %2 s of processor time to decode.")
                       .arg(QStringLiteral("%1"), QString::number(PictureProtocol::RequestCpuMs / 1000.0));
            break;
        case Failure::Crash: text = QStringLiteral("The picture helper crashed on the picture %1."); break;
        case Failure::Garbage: text = QStringLiteral("The picture helper gave a garbled answer for the picture %1."); break;
        case Failure::NoHelper:
            text = QStringLiteral("The picture helper %1 is missing or cannot be run: pictures are not shown until it is there.");
            break;
        case Failure::NoStart:
        case Failure::Unconfined:
            number = why == Failure::NoStart ? ErrNo::PictureHelperStart : ErrNo::PictureHelperUnconfined;
            text = QStringLiteral("The picture helper %1 cannot start: %2. Pictures show their type's picture.")
                       .arg(QStringLiteral("%1"), detail);
            break;
        case Failure::FilterOnly:
            number = ErrNo::PictureFilterOnly;
            text = QStringLiteral("The picture helper %1 runs with its filter only (%2): pictures run with the filter only. "
                                  "A picture decoder taken over by a hostile picture can then learn any file's size, "
                                  "owner and times. To confine it whole, allow unprivileged user namespaces "
                                  "(kernel.unprivileged_userns_clone=1, or an AppArmor profile that lets it make them).")
                       .arg(QStringLiteral("%1"), detail);
            break;
        case Failure::HeldMemory:
            text = QStringLiteral("The picture helper held %2 MB of memory for the picture %1 for more than %3 s.")
                       .arg(QStringLiteral("%1"), detail, QString::number(PictureHelpers::GrantWallSeconds));
            break;
        case Failure::Slow:
        // These two write no row at all.
        case Failure::Stalled: return;
    }
    // Every text's %1 is filled here from file; SaveErrLog's result is dropped, so a row it cannot
    // write is lost.
    ModErrLog::SaveErrLog(QStringLiteral("QvPicture: Read"), number, text.arg(file));
}

}  // namespace

void LoadSetup() {
    using namespace ModHeader;
    Class ini;
    ini.setPath(AppPath + QStringLiteral("/QV.ini"));
    // Sections() gives the section names separated by NUL characters.
    const QStringList names = ini.Sections().split(QChar(u'\0'));
    for (const QString& name : names) {
        // Only an upper-case header counts, although the lookup below finds any spelling.
        if (name != QLatin1String("SYSTEM")) continue;
        ini.setSection(QStringLiteral("System"));
        auto read = [&ini](const char* key) {
            ini.setKey(QString::fromLatin1(key));
            return ini.Value();
        };
        Wks = read("Wks");
        ServerDBPath = read("ServerDBPath");
        ServerMediaPath = read("ServerMediaPath");
        DBPwd = read("PWD");
        DBInit = read("DBInit");
        DBDriver = read("DBDriver");
        DBHost = read("DBHost");
        DBPort = read("DBPort");
        DBName = read("DBName");
        DBUser = read("DBUser");
        DBSSLMode = read("DBSSLMode");
        DBSSLRootCert = read("DBSSLRootCert");
        ServerImagePath = read("ServerImagePath");
        FormatImage = read("FormatImage");
        FormatVideo = read("FormatVideo");
        FormatAudio = read("FormatAudio");
        FormatText = read("FormatText");
        FormatHtml = read("FormatHtml");
        FormatOthers = read("FormatOthers");
        KeyFile = read("KeyFile");
    }
    // Runs even when no SYSTEM section was found; the platform then gets whatever ModHeader
    // already held.
    HandSettings();
}

void HandSettings() {
    using namespace ModHeader;
    // The target is built from ModHeader as it stands now, so a change to the settings needs
    // another call here.
    Db::SetTarget(DatabaseTarget());
    Cipher::SetKeyFile(KeyFile);
    ArchiveKey::Forget();   // the archive or the key may be another now
    // From here on, picture-helper failures reach logPicture.
    PictureHelpers::SetFailureReport(&logPicture);
}

// Spaces and case do not matter: " postgres " uses the server, while an empty or any other driver
// means SQLite.
bool UsesServer() { return ModHeader::DBDriver.trimmed().compare(QLatin1String("POSTGRES"), Qt::CaseInsensitive) == 0; }

Db::Target DatabaseTarget() {
    using namespace ModHeader;
    Db::Target t;
    if (!UsesServer()) {
        // Without a database file named there is nothing to open, not a file called "" + DBInit.
        t.file = DBInit.isEmpty() ? QString() : ServerDBPath + DBInit;
        return t;
    }
    t.engine = Db::Engine::Postgres;
    t.host = DBHost.trimmed();
    bool ok = false;
    const int port = DBPort.trimmed().toInt(&ok);
    // A port that is not a number or lies outside 1..65535 falls back to 5432: "abc", "0" and
    // "70000" all give 5432, "5433" gives 5433.
    t.port = ok && port > 0 && port < 65536 ? port : 5432;
    t.name = DBName.trimmed();
    t.user = DBUser.trimmed();
    // The password alone is taken as written, untrimmed, so its spaces stay part of it.
    t.password = DBPwd;
    // Lowered so that "Require" reaches the target as "require".
    t.sslMode = DBSSLMode.trimmed().toLower();
    t.sslRootCert = DBSSLRootCert.trimmed();
    return t;
}

void SetPaths() {
    using namespace ModHeader;
    TVImagePath = ServerImagePath;
    // TempDir ends in a slash for joining file names; TempFolder is the same folder without one,
    // the name the folder itself is made and deleted by.
    TempDir = AppPath + QStringLiteral("/Temp/");
    TempFolder = AppPath + QStringLiteral("/Temp");
    // The six format strings are joined as they stand, with no separator added.
    FormatFilter = FormatImage + FormatVideo + FormatAudio + FormatText + FormatHtml + FormatOthers;
}

}  // namespace ModSetup
