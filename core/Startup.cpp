#include "core/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include "core/ModHeader.h"
#include "core/ModSetup.h"

namespace Startup {

int Run(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("home"), QStringLiteral("Program folder (settings, working folder)."),
                    QStringLiteral("DIR")});
    args.process(app);
    ModHeader::AppPath = args.isSet("home") ? QDir(args.value("home")).absolutePath()
                                            : QCoreApplication::applicationDirPath();
    ModSetup::LoadSetup();
    ModSetup::SetPaths();
    QTextStream(stdout) << "Quorvane: program folder " << ModHeader::AppPath << ", database "
                        << ModHeader::ServerDBPath + ModHeader::DBInit << Qt::endl;
    return 0;
}

}  // namespace Startup
