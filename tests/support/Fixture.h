#pragma once
// A program folder for one test: settings file, database from the real schema, media and
// picture folders and the working folder, with the shared values reset and loaded from it.
#include <QString>
#include <QTemporaryDir>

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

    // The settings file text the fixture writes (the keys every installation has).
    static QString settingsText(const QString& home);

private:
    QTemporaryDir dir;
};

// Writes text into a file, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
