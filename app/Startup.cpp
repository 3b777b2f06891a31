#include "app/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <QSocketNotifier>
#include <QPixmap>
#include <sys/resource.h>
#include <thread>
#include <functional>
#include <unistd.h>
#include <vector>
#include <memory>
#include <optional>

#include "app/FirstRun.h"
#include "catalogue/FrmMainData.h"
#include "core/ArchiveCare.h"
#include "core/ArchiveKey.h"
#include "core/FrmLogin.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/FolderLock.h"
#include "platform/widgets/Forms.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/picture/Thumbnails.h"
#include "platform/system/Process.h"
#include "records/ModCUT.h"
#include "records/PendingFiles.h"

namespace Startup {

namespace {

// A program started from a desktop launcher has no terminal: what stops or troubles its start
// is also shown in a window whenever there is a screen to show it on.
bool hasScreen() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

int stop(QTextStream& err, const QString& message) {
    err << "Quorvane: " << message << Qt::endl;
    if (hasScreen()) Dlg::MsgBox(message, Dlg::vbCritical);
    return 1;
}

void warn(QTextStream& err, const QString& message) {
    err << "Quorvane: " << message << Qt::endl;
    if (hasScreen()) Dlg::MsgBox(message, Dlg::vbExclamation);
}

// Before the login window, only what tells that the archive opens and is this program's: the
// file opens, its schema reads, and a small table answers. Nothing here reads in proportion to
// the archive's size; the whole file is checked once the login window shows (FileCheck).
std::optional<Db::Error> readArchive() {
    Db::Session s;
    if (!s.ok()) return s.error();
    if (!s.scalar(QStringLiteral("SELECT COUNT(*) FROM TabLogin"))) return s.error();
    return std::nullopt;
}

// Runs fn once the watched window has put its first frame on the screen, so that work started
// then does not take the cores while that frame is drawn and shown.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* watched, std::function<void()> fn) : QObject(watched), fn(std::move(fn)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The paint event comes before its pixels are flushed to the window: the next turn of
            // the event loop comes after the flush, and a round trip to the window system after
            // it has taken the frame.
            QTimer::singleShot(0, [fn = fn] {
                QGuiApplication::sync();
                fn();
            });
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> fn;
};

}  // namespace

// The archive must open and read before the login window shows: a login that does nothing when
// the database is missing or damaged answers no one. A damaged file is repaired first, and the
// user is told.
std::optional<QString> CheckArchive(QTextStream& err) {
    const QString file = Db::CurrentTarget().describe();
    // What a repair killed here left (its copy, a half-written backup, its marker) goes first.
    ArchiveCare::CleanDeadRepair();
    std::optional<Db::Error> failure = readArchive();
    if (!failure) return std::nullopt;
    if (Db::CurrentTarget().engine == Db::Engine::SQLite && Db::IsDamage(failure->number)) {
        // The row goes into the repaired file, not the damaged one: the backup is the file as
        // found. Another workstation starting at the same time may have repaired it first; the
        // file is then sound and nothing is said.
        QString told;
        if (ModErrLog::RepairDatabase(&told, failure->number)) {
            ModErrLog::SaveErrLog(QStringLiteral("Startup: CheckArchive"), failure->number, failure->text);
            failure = readArchive();
            if (!failure) {
                if (!told.isEmpty()) warn(err, told);
                return std::nullopt;
            }
        }
    }
    return QStringLiteral("Cannot open the database %1: %2. Quorvane cannot start.").arg(file, failure->text);
}

QString BringUpToDate() {
    QString keyTold;
    // An archive made by an earlier version gets the tables and indexes added since; it works
    // without the indexes, only slower, and without the key's table it refuses confidential
    // media, so a failure is logged and the start goes on.
    Db::Session s;
    if (!Schema::EnsureTables(s)) ModErrLog::CheckDatabase(s, "Startup: EnsureTables");
    if (!Schema::EnsureIndexes(s)) ModErrLog::CheckDatabase(s, "Startup: EnsureIndexes");
    // An archive with no check value of its key gets this workstation's, when its sealed media
    // agree; when they do not, or the key is not the archive's, the user hears it now.
    if (!ArchiveKey::Note(s, ModHeader::KeyFile, &keyTold)) ModErrLog::CheckDatabase(s, "Startup: ArchiveKey");
    return keyTold;
}

namespace {

// A database file the program may not write: everything can be read, nothing can be saved.
void checkWritable(QTextStream& err) {
    const Db::Target& t = Db::CurrentTarget();
    if (t.engine != Db::Engine::SQLite) return;
    const QFileInfo file(t.file);
    // SQLite writes its journal beside the file: the folder must take it too.
    if (file.isWritable() && QFileInfo(file.absolutePath()).isWritable()) return;
    warn(err, QStringLiteral("The database %1 is read-only: documents can be viewed, but nothing can be saved or "
                             "changed.")
                  .arg(t.file));
}

// The session after a good login.
class OpenCatalogue : public FrmLogin::Next {
public:
    OpenCatalogue() : catalogue(IsLoaded<FrmMainData>() ? nullptr : std::make_unique<FrmMainData>()) {}
    void Proceed() override {
        PictureHelpers::Hold();
        ModHeader::ChkAnyDoc = true;
        ModCUT::ChkDataCUT();
        ModHeader::ChkAnyDoc = false;
        if (catalogue) Adopt(catalogue.release());
        // The picture helpers start once the catalogue is on the screen: not while its tree is
        // built or its first frame drawn and shown, on the same cores; a request that comes first
        // starts its helper itself.
        new AfterFirstPaint(&Form<FrmMainData>(), [] { PictureHelpers::Start(); });
        Modal::Show<FrmMainData>();
        Process::End(0);
    }

private:
    std::unique_ptr<FrmMainData> catalogue;   // its controls only, until the login has passed
};

}  // namespace

namespace {
// Test-only (QV_TEST_DECODE_FOLDER): the strip's decoding threads ask the helpers for the pictures
// of folder over and over, with no login, until the program is killed. The test of helpers that
// end with the program however it ends starts the program file this way.
[[noreturn]] void decodeForever(const QString& folder) {
    PictureHelpers::Start();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    std::vector<std::thread> threads;
    for (int k = 0; k < PictureHelpers::DecodingThreads(); ++k)
        threads.emplace_back([&files, &folder] {
            setpriority(PRIO_PROCESS, pid_t(gettid()), QvThumbLoader::DecodeNice);
            for (;;)
                for (const QString& f : files) Thumbnails::Make({folder + QLatin1Char('/') + f, QSize(200, 150), false, false});
        });
    QTextStream(stdout) << "decoding" << Qt::endl;
    for (std::thread& t : threads) t.join();
    std::abort();
}
}  // namespace

namespace {
// Test-only (QV_TEST_CARE): the test of the repair in the user's sight acts on the running
// program through its standard input, one command a line, answered on the window's thread:
//   ping N       answers "pong N" (the window's thread is free)
//   save         a write as a save makes it; answers "save: saved" or "save: not saved: <why>"
//   exit         the login window's [EXIT] (or the end asked, without one)
//   windows      the program's visible windows, by name
//   grab FILE    the repair window as a PNG
//   strip DIR    the strip's loader asked for every file of DIR, as a strip's cells in view
//   helpers      answers "helpers N", the picture helpers running
// and prints what the care shows ("care: ...").
void listenForTests() {
    static QTextStream out(stdout);
    ArchiveCare::Observe([](const QString& what) { out << "care: " << what << Qt::endl; });
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        static QByteArray pending;
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending.append(buf, n);
        for (qsizetype eol; (eol = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            const QString rest = line.section(QLatin1Char(' '), 1);
            if (word == QLatin1String("ping")) {
                out << "pong " << rest << Qt::endl;
            } else if (word == QLatin1String("save")) {
                Db::Session s;
                const bool saved = s.ok() && s.transaction([&] {
                    return s.exec(QStringLiteral("INSERT INTO TabSetting (Name, Value) VALUES (?, ?)"),
                                  {QStringLiteral("TestSave"), line}).has_value();
                });
                out << "save: " << (saved ? QStringLiteral("saved") : QStringLiteral("not saved: ") + s.errorText()) << Qt::endl;
            } else if (word == QLatin1String("exit")) {
                if (IsLoaded<FrmLogin>()) Form<FrmLogin>().LblExit_Click();
                else Process::End(0);
                out << "exit asked" << Qt::endl;
            } else if (word == QLatin1String("windows")) {
                QStringList shown;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible()) shown << w->objectName();
                shown.sort();
                out << "windows " << shown.join(QLatin1Char(' ')) << Qt::endl;
            } else if (word == QLatin1String("grab")) {
                bool ok = false;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("FrmRepair") && w->isVisible()) ok = w->grab().save(rest);
                out << (ok ? "grabbed" : "not grabbed") << Qt::endl;
            } else if (word == QLatin1String("strip")) {
                // Parented to the application: it goes at the program's end, as a window's does.
                auto* loader = new QvThumbLoader(qApp);
                std::vector<QvThumbLoader::Job> jobs;
                int cell = 0;
                for (const QString& f : QDir(rest).entryList(QDir::Files, QDir::Name))
                    jobs.push_back({++cell, {rest + QLatin1Char('/') + f, QSize(79, 82), false, false}});
                loader->Start(std::move(jobs), {});
                out << "strip asked " << cell << Qt::endl;
            } else if (word == QLatin1String("helpers")) {
                out << "helpers " << PictureHelpers::Running().size() << Qt::endl;
            }
        }
    });
}
}  // namespace

void HandOnLogin() {
    FrmLogin::AfterLogin = [] { return std::make_unique<OpenCatalogue>(); };
}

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
    if (const QString folder = qEnvironmentVariable("QV_TEST_DECODE_FOLDER"); !folder.isEmpty()) decodeForever(folder);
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
        return stop(err, text);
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
            return stop(err, QStringLiteral("first-run set-up failed: ") + message);
        case FirstRun::Result::Created:
            out << "Quorvane: set up a new archive in " << ModHeader::AppPath << "." << Qt::endl;
            tellAdministrator(password);
            break;
        case FirstRun::Result::ServerWorkstation:
            out << "Quorvane: set up a workstation of the server archive in " << ModHeader::AppPath << "." << Qt::endl;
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
                return stop(err, message);
            case FirstRun::Result::Created:
                out << "Quorvane: set up a new archive in the database " << server.name << " on the server "
                    << server.host << " port " << server.port << "." << Qt::endl;
                tellAdministrator(password);
                break;
            case FirstRun::Result::AlreadySetUp:
            case FirstRun::Result::ServerWorkstation:
                break;
        }
    }
    if (const auto unusable = CheckArchive(err)) return stop(err, *unusable);
    checkWritable(err);
    // Confidential media need the key: a start without a usable one says so before anyone works.
    if (const QString why = Cipher::KeyFileProblem(ModHeader::KeyFile); !why.isEmpty())
        warn(err, ArchiveKey::UnreadableKeyText(ModHeader::KeyFile, why));

    HandOnLogin();
    FrmLogin& login = Form<FrmLogin>();
    if (!login.Ready) {
        Unload<FrmLogin>();
        return 1;
    }
    if (const QString keyTold = BringUpToDate(); !keyTold.isEmpty()) warn(err, keyTold);
    // Copies a save of this workstation made before it was killed, and no row came to name.
    PendingFiles::Recover();
    // The archive's care (the daily check, and any repair from now on in the user's sight)
    // starts once the login window has painted: the whole file is read once a day, never on the
    // start's path.
    if (const Db::Target& t = Db::CurrentTarget(); t.engine == Db::Engine::SQLite)
        new AfterFirstPaint(&login, [file = t.file] { ArchiveCare::Start(file); });
    if (qEnvironmentVariableIsSet("QV_TEST_CARE")) listenForTests();
    login.show();
    const int rc = app.exec();
    // A repair under way ends first, its window saying so; a check is stopped.
    ArchiveCare::Finish();
    // Failures logged while another workstation held the archive, still not on record.
    ModErrLog::WriteHeldRows();
    return rc;
}

}  // namespace Startup
