#include "core/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include "core/FirstRun.h"
#include "core/FrmLogin.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/PendingFiles.h"
#include "platform/Db.h"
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
        // An archive made by an earlier version gets the indexes added since; it works without
        // them, only slower, so a failure is logged and the start goes on.
        Db::Session s;
        if (!Schema::EnsureIndexes(s)) ModErrLog::CheckDatabase(s, "Startup: EnsureIndexes");
    }
    // Copies a save of this workstation made before it was killed, and no row came to name.
    PendingFiles::Recover();
    login.show();
    return app.exec();
}

}  // namespace Startup
