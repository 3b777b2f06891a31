#include "Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/FirstRun.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/Cipher.h"
#include "platform/Clock.h"
#include "platform/Forms.h"
#include "platform/Password.h"
#include "platform/Wait.h"
#include "records/Schema.h"

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        QTest::qFail(qPrintable("cannot write " + path), __FILE__, __LINE__);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Fixture::settingsText(const QString& home) { return FirstRun::SettingsText(home, "TESTWKS"); }

Fixture::Fixture(bool withDatabase) {
    Forms::unloadAll();
    ModHeader::reset();
    Clock::ClearFixed();
    Wait::setEnabled(false);
    Password::SetFastHashing(true);
    home = QDir(dir.path()).absolutePath();
    mediaDir = home + "/media/";
    pictureDir = home + "/pictures/";
    dbFile = home + "/db/quorvane.db";
    QDir().mkpath(mediaDir);
    QDir().mkpath(pictureDir);
    QDir().mkpath(home + "/db");
    writeFile(home + "/QV.ini", settingsText(home).toUtf8());
    ModHeader::AppPath = home;
    ModSetup::LoadSetup();
    ModSetup::SetPaths();
    if (!Cipher::CreateKeyFile(ModHeader::KeyFile))
        QTest::qFail("cannot create the test key file", __FILE__, __LINE__);
    if (withDatabase && !Schema::Create(dbFile))
        QTest::qFail("cannot create the test database", __FILE__, __LINE__);
}

Fixture::~Fixture() {
    Forms::unloadAll();
    ModHeader::reset();
    Clock::ClearFixed();
}
