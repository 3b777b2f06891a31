/*
 * Builds each test's world: a temporary home with media, picture and database folders, a settings
 * file the program loads, a key file, and an empty database. The database is an SQLite file, or a
 * database on a PostgreSQL server when QV_TEST_PGHOST is set. Constructor and destructor both
 * unload forms and reset ModHeader and the fixed clock, so no state passes from one test to the
 * next. Server databases are created once per process and reused: the destructor puts one on a
 * free list, and the next fixture empties its public schema instead of creating another. The file
 * also holds helpers that start this test program or the application as child processes.
 */
#include "Fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <unistd.h>

#include "app/FirstRun.h"
#include "app/Startup.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "platform/system/Cipher.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"
#include "platform/widgets/Forms.h"
#include "platform/system/Password.h"
#include "platform/system/Wait.h"

// Makes the parent folders first and fails the current test on a short or failed write.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        QTest::qFail(qPrintable("cannot write " + path), __FILE__, __LINE__);
}

// An unreadable file gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// Written into the settings by settingsText, so it must be set before the settings file is
// written.
QString currentServerDatabase;  // the newest fixture's, named by settingsText
// Numbers the databases this process creates, keeping their names unique.
int serverDatabases = 0;
// Databases this process made and no live fixture uses: a new fixture empties one (dropping
// its tables is far quicker than making a database).
QStringList freeServerDatabases;
}

bool Fixture::onServer() { return !qEnvironmentVariableIsEmpty("QV_TEST_PGHOST"); }

// Reuses one named connection and reopens it only when it points at another database or is closed;
// failures are returned and printed, not turned into test failures.
bool Fixture::serverExec(const QString& database, const QString& sql) {
    const QString name = QStringLiteral("qv-test-owner");
    bool ok = false;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (db.databaseName() != database || !db.isOpen()) {
            db.close();
            db.setHostName(qEnvironmentVariable("QV_TEST_PGHOST"));
            db.setUserName(qEnvironmentVariable("QV_TEST_PGUSER", QStringLiteral("qvtest")));
            db.setDatabaseName(database);
            db.open();
        }
        QSqlQuery q(db);
        // Keeps the server's notices, such as those from DROP ... IF EXISTS, out of the test
        // output.
        q.exec("SET client_min_messages = warning");
        ok = db.isOpen() && q.exec(sql);
        // When the connection never opened, its own error explains the failure instead of the
        // query's.
        why = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }
    if (!ok) qWarning("server statement failed: %s: %s", qPrintable(sql), qPrintable(why));
    return ok;
}

QString Fixture::settingsText(const QString& home) {
    QString text = FirstRun::SettingsText(home, "TESTWKS");
    // On the server the settings add the driver, host, user and current database; an empty port is
    // written as it is.
    if (onServer())
        text += QStringLiteral("DBDriver=POSTGRES\nDBHost=%1\nDBPort=\nDBName=%2\nDBUser=%3\n")
                    .arg(qEnvironmentVariable("QV_TEST_PGHOST"), currentServerDatabase,
                         qEnvironmentVariable("QV_TEST_PGUSER", QStringLiteral("qvtest")));
    return text;
}

Fixture::Fixture(bool withDatabase) {
    Forms::unloadAll();
    ModHeader::reset();
    Clock::ClearFixed();
    Wait::setEnabled(false);
    Password::SetFastHashing(true);
    // A good login goes on to the session, as the running program's start-up arranges.
    Startup::HandOnLogin();
    home = QDir(dir.path()).absolutePath();
    mediaDir = home + "/media/";
    pictureDir = home + "/pictures/";
    dbFile = home + "/db/quorvane.db";
    QDir().mkpath(mediaDir);
    QDir().mkpath(pictureDir);
    QDir().mkpath(home + "/db");
    // The process id keeps names apart when several test processes share one server.
    if (onServer() && !withDatabase) {
        // No database: the settings name one the server does not have.
        currentServerDatabase = QStringLiteral("qvt_%1_none").arg(::getpid());
    } else if (onServer()) {
        if (!freeServerDatabases.isEmpty()) {
            // A database left by an earlier fixture is emptied by dropping and recreating its
            // public schema.
            serverDatabase = freeServerDatabases.takeLast();
            if (!serverExec(serverDatabase, "DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public"))
                QTest::qFail("cannot empty the test database on the server", __FILE__, __LINE__);
        } else {
            serverDatabase = QStringLiteral("qvt_%1_%2").arg(::getpid()).arg(++serverDatabases);
            // The database is created from the server's "postgres" database, since the new one
            // does not exist yet.
            if (!serverExec("postgres", QStringLiteral("CREATE DATABASE %1").arg(serverDatabase)))
                QTest::qFail("cannot create the test database on the server", __FILE__, __LINE__);
        }
        currentServerDatabase = serverDatabase;
    }
    // Written after the server database name is chosen, because the settings carry it.
    writeFile(home + "/QV.ini", settingsText(home).toUtf8());
    ModHeader::AppPath = home;
    // The setup is loaded from the file just written before the paths are derived from it.
    ModSetup::LoadSetup();
    ModSetup::SetPaths();
    if (!Cipher::CreateKeyFile(ModHeader::KeyFile))
        QTest::qFail("cannot create the test key file", __FILE__, __LINE__);
    // A server database gets its tables through a session on the settings just loaded, while
    // SQLite gets a new file at dbFile.
    if (withDatabase && onServer()) {
        Db::Session s;
        if (!Schema::Setup(s)) QTest::qFail(qPrintable("cannot set up the test database: " + s.errorText()), __FILE__, __LINE__);
    } else if (withDatabase && !Schema::Create(dbFile)) {
        QTest::qFail("cannot create the test database", __FILE__, __LINE__);
    }
}

// Gives the form connectTo understands: "server:" followed by the database name, or the SQLite
// file's path.
QString Fixture::shared() const { return onServer() ? "server:" + serverDatabase : dbFile; }

Db::Target Fixture::serverTarget(const QString& database) {
    Db::Target t;
    t.engine = Db::Engine::Postgres;
    t.host = qEnvironmentVariable("QV_TEST_PGHOST");
    t.name = database;
    t.user = qEnvironmentVariable("QV_TEST_PGUSER", QStringLiteral("qvtest"));
    return t;
}

void Fixture::connectTo(const QString& shared) {
    if (shared.startsWith("server:"))
        Db::SetTarget(serverTarget(shared.mid(7)));
    else
        Db::SetDatabaseFile(shared);
}

// Starts this test binary again with one test function as its argument; each "KEY=VALUE" splits at
// the first '=', so values may contain '='. The caller owns the process and waits for it.
std::unique_ptr<QProcess> startThisProgram(const QString& testFunction, const QStringList& environment) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : environment) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(), {testFunction});
    return p;
}

ProgramRun runProgram(const QString& home, const QString& waitFor, const QStringList& wrapper) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program runs without a display, and without an administrator password taken from the
    // environment.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QUORVANE_ADMIN_PASSWORD"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList args{QStringLiteral(QV_PROGRAM), QStringLiteral("--home"), home};
    if (wrapper.isEmpty()) p.start(args.front(), args.mid(1));
    else p.start(wrapper.front(), wrapper.mid(1) + args);
    ProgramRun run;
    if (!p.waitForStarted()) return run;
    // Reads output every 100 ms for up to 60 seconds, stopping early once waitFor appears.
    QDeadlineTimer deadline(60000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        run.output += QString::fromUtf8(p.readAll());
        if (!waitFor.isEmpty() && run.output.contains(waitFor)) break;
    }
    // A program still running is killed and reported as not exited, so its exit code is not read.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    } else {
        run.exited = true;
        run.exitCode = p.exitCode();
    }
    // Collects whatever output arrived after the loop.
    run.output += QString::fromUtf8(p.readAll());
    return run;
}

Fixture::~Fixture() {
    Forms::unloadAll();
    ModHeader::reset();
    Clock::ClearFixed();
    if (!serverDatabase.isEmpty()) {
        // Idle connections are closed before the database goes back on the free list for the next
        // fixture to empty.
        Db::CloseIdleConnections();
        freeServerDatabases << serverDatabase;
    }
}
