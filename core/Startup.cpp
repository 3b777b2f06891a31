#include "core/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include "core/ArchiveKey.h"
#include "core/FirstRun.h"
#include "core/FrmLogin.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/PendingFiles.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/FolderLock.h"
#include "records/Schema.h"

namespace Startup {

int Run(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Quorvane document and media archive"));
    args.addHelpOption();
    args.addOption({QStringLiteral("home"),
                    QStringLiteral("Program folder (settings file, working folder); the folder of the program "
                                   "file when not given."),
                    QStringLiteral("DIR")});
    args.process(app);
    ModHeader::AppPath = args.isSet("home") ? QDir(args.value("home")).absolutePath()
                                            : QCoreApplication::applicationDirPath();

    QTextStream out(stdout);
    QTextStream err(stderr);

    // One running program per program folder: a second one would empty the working folder under
    // the first one's feet and clear up its pending files. Taken before anything is touched.
    QString why;
    const QString lockFile = ModHeader::AppPath + QStringLiteral("/QV.lock");
    const FolderLock::Result lock =
        QDir().mkpath(ModHeader::AppPath) ? FolderLock::Take(lockFile, why) : FolderLock::Result::Failed;
    if (lock != FolderLock::Result::Taken) {
        const QString text =
            lock == FolderLock::Result::InUse
                ? QStringLiteral("Quorvane is already running from the folder %1.").arg(ModHeader::AppPath)
                : QStringLiteral("Quorvane cannot lock its program folder %1: %2")
                      .arg(ModHeader::AppPath, why.isEmpty() ? QStringLiteral("the folder cannot be made") : why);
        err << "Quorvane: " << text << Qt::endl;
        // Said in a window as well where there is a screen to show one on.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            Dlg::MsgBox(text, Dlg::vbCritical);
        return 1;
    }
    auto tellAdministrator = [&out](const QString& password) {
        if (password.isEmpty()) return;
        if (qEnvironmentVariableIsSet("QUORVANE_ADMIN_PASSWORD"))
            out << "Log in as \"admin\" with the password from QUORVANE_ADMIN_PASSWORD." << Qt::endl;
        else
            out << "Log in as \"admin\" with the password " << password
                << " (shown this once; it is stored only as a hash)." << Qt::endl;
    };
    QString password, message;
    switch (FirstRun::Prepare(ModHeader::AppPath, password, message)) {
        case FirstRun::Result::Failed:
            err << "Quorvane: first-run set-up failed: " << message << Qt::endl;
            return 1;
        case FirstRun::Result::Created:
            out << "Quorvane: set up a new archive in " << ModHeader::AppPath << "." << Qt::endl;
            tellAdministrator(password);
            break;
        case FirstRun::Result::AlreadySetUp:
            break;
    }

    ModSetup::LoadSetup();
    if (ModSetup::UsesServer()) {
        const Db::Target server = ModSetup::DatabaseTarget();
        password.clear();
        switch (FirstRun::PrepareServer(server, password, message)) {
            case FirstRun::Result::Failed:
                err << "Quorvane: " << message << Qt::endl;
                return 1;
            case FirstRun::Result::Created:
                out << "Quorvane: set up a new archive in the database " << server.name << " on the server "
                    << server.host << " port " << server.port << "." << Qt::endl;
                tellAdministrator(password);
                break;
            case FirstRun::Result::AlreadySetUp:
                break;
        }
    }

    FrmLogin& login = Form<FrmLogin>();
    if (!login.Ready) {
        Unload<FrmLogin>();
        return 1;
    }
    {
        // An archive made by an earlier version gets the tables and indexes added since; it
        // works without the indexes, only slower, and without the key's table it refuses
        // confidential media, so a failure is logged and the start goes on.
        Db::Session s;
        if (!Schema::EnsureTables(s)) ModErrLog::CheckDatabase(s, "Startup: EnsureTables");
        if (!Schema::EnsureIndexes(s)) ModErrLog::CheckDatabase(s, "Startup: EnsureIndexes");
        // An archive with no check value of its key gets this workstation's.
        if (!ArchiveKey::Note(s, ModHeader::KeyFile)) ModErrLog::CheckDatabase(s, "Startup: ArchiveKey");
    }
    // Copies a save of this workstation made before it was killed, and no row came to name.
    PendingFiles::Recover();
    login.show();
    return app.exec();
}

}  // namespace Startup
