#pragma once
// A program folder for one test: settings file, database from the real schema, media and
// picture folders and the working folder, with the shared values reset and loaded from it, and
// a good login handed on to the session as the start-up does it.
#include <QString>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "platform/db/Db.h"

class Fixture {
public:
    // withDatabase: create the database file with the schema (and no rows).
    explicit Fixture(bool withDatabase = true);
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    QString home;        // the program folder, without a trailing separator
    QString dbFile;      // full name of the database file
    QString mediaDir;    // with a trailing separator
    QString pictureDir;  // with a trailing separator

    // The settings file text the fixture writes (the keys every installation has, and on a
    // server the lines that name the fixture's database).
    static QString settingsText(const QString& home);

    // Whether the tests run against a PostgreSQL server (QV_TEST_PGHOST names its socket
    // folder; scripts/test.sh starts a throwaway one) instead of an SQLite file. On a server each
    // fixture has a database of its own, made empty and dropped afterwards; dbFile then names
    // no file.
    static bool onServer();
    QString serverDatabase;  // on a server: the fixture's database

    // What another test process needs to reach this fixture's database, and how it connects
    // there (a file name, or "server:" and the database's name).
    QString shared() const;
    static void connectTo(const QString& shared);
    // The test server's database `database`, reached as the owner role.
    static Db::Target serverTarget(const QString& database);

    // Runs a statement as the server's owner role on the fixture's database, or on "postgres"
    // (tests only: roles, killing a connection); false on failure.
    static bool serverExec(const QString& database, const QString& sql);

private:
    QTemporaryDir dir;
};

// For a test of what only SQLite does (its file, its repair, its locks, its query plans).
#define SQLITE_ONLY(why)                                                            \
    do {                                                                            \
        if (Fixture::onServer()) QSKIP("SQLite only: " why);                        \
    } while (false)

// This test program started again to run only testFunction (another workstation), with the
// environment's "NAME=value" pairs added and its output passed through.
std::unique_ptr<QProcess> startThisProgram(const QString& testFunction, const QStringList& environment);

// The real program started on the program folder home with no screen and no administrator's
// password in its environment: what it printed (both streams) and how it ended. A start that goes
// on to its login window is stopped once its output holds waitFor, or after a minute; exited is
// then false. A wrapper (e.g. {"setpriv", "--reuid=65534", ...}) starts the program through it.
struct ProgramRun {
    int exitCode = -1;
    bool exited = false;
    QString output;
};
ProgramRun runProgram(const QString& home, const QString& waitFor = QString(), const QStringList& wrapper = {});

// Writes text into a file, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
