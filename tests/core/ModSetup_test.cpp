/*
 * Checks how ModSetup reads QV.ini from the application folder. Each row writes a file into a
 * temporary folder and resets ModHeader. It then runs LoadSetup and SetPaths and compares every
 * loaded variable plus the two derived ones. Only an exact SYSTEM header counts, a missing key
 * loads as an empty string, and long values are cut. The last test reads the fixture's installed
 * settings and checks that they give six dialog filters.
 */
#include <QTemporaryDir>
#include <QTest>

#include "Fixture.h"
#include "core/Class.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "platform/widgets/Dialogs.h"

namespace {

// The keys the settings file holds, in the order they are read, and a value for each.
const QStringList Keys{"Wks",         "ServerDBPath", "ServerMediaPath", "PWD",         "DBInit",
                       "ServerImagePath", "FormatImage", "FormatVideo",  "FormatAudio", "FormatText",
                       "FormatHtml",  "FormatOthers"};
const QStringList Values{"WKS-07",
                         "/srv/qv/db/",
                         "/srv/qv/media/",
                         "secret pass",
                         "quorvane.db",
                         "/srv/qv/pictures/",
                         "Image Files|*.jpg;*.png|",
                         "Video Files|*.avi;*.mp4|",
                         "Audio Files|*.wav;*.mp3|",
                         "Text Files|*.txt|",
                         "HTML Files|*.htm;*.html|",
                         "All Files|*.*|"};

// Builds one INI section from the values in Keys order; a null value leaves its key out entirely,
// which is how the missing-key rows are made.
QByteArray section(const QString& header, const QStringList& values) {
    QString s = "[" + header + "]\n";
    for (int i = 0; i < Keys.size(); ++i)
        if (!values[i].isNull()) s += Keys[i] + "=" + values[i] + "\n";
    return s.toUtf8();
}

// Every variable the start-up sets, in the order of Keys, then the derived ones.
QStringList loaded() {
    using namespace ModHeader;
    return {Wks,         ServerDBPath, ServerMediaPath, DBPwd,      DBInit,     ServerImagePath,
            FormatImage, FormatVideo,  FormatAudio,     FormatText, FormatHtml, FormatOthers,
            TVImagePath, FormatFilter};
}

QStringList expect(const QStringList& values) {
    QStringList e;
    // A key the file lacks is expected to load as an empty string.
    for (const QString& v : values) e << (v.isNull() ? QString("") : v);
    // Appends the derived pair. TVImagePath copies ServerImagePath at index 5. FormatFilter is the
    // six Format values at 6 to 11 joined with nothing between them, e.g. "Image
    // Files|*.jpg;*.png|" followed directly by "Video Files|*.avi;*.mp4|".
    e << e[5] << (e.mid(6, 6).join(""));
    return e;
}

}  // namespace

class ModSetupTest : public QObject {
    Q_OBJECT
private slots:
    void loadSetup_data() {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        // Every key empty, the expected result whenever no SYSTEM section is found.
        const QStringList nothing = expect(QStringList(Keys.size(), QString("")));
        QTest::newRow("SYSTEM") << true << section("SYSTEM", Values) << expect(Values);
        // Section names are matched with case, so System and system load nothing.
        QTest::newRow("System") << true << section("System", Values) << nothing;
        QTest::newRow("system") << true << section("system", Values) << nothing;
        QTest::newRow("no file") << false << QByteArray() << nothing;
        QTest::newRow("empty file") << true << QByteArray() << nothing;
        // The Wks key under OTHER must not be taken; the value from the SYSTEM section that
        // follows is the one expected.
        QTest::newRow("other sections ignored")
            << true << "[OTHER]\nWks=not this\n" + section("SYSTEM", Values) << expect(Values);

        QStringList missing = Values;
        missing[2] = QString();  // ServerMediaPath
        missing[5] = QString();  // ServerImagePath: the tree icons' folder follows it, empty too
        missing[8] = QString();  // FormatAudio
        QTest::newRow("missing keys") << true << section("SYSTEM", missing) << expect(missing);

        QStringList noPassword = Values;
        noPassword[3] = QString();
        QTest::newRow("no password key") << true << section("SYSTEM", noPassword) << expect(noPassword);

        QStringList longValue = Values;
        longValue[0] = QString(300, 'w');
        QStringList cut = Values;
        cut[0] = QString(254, 'w');
        // A 300-character value comes back as its first 254 characters, so the reader keeps at
        // most 254.
        QTest::newRow("300 characters") << true << section("SYSTEM", longValue) << expect(cut);

        // Windows line ends and spaces around each = must be stripped, giving the same values as
        // the plain file.
        QTest::newRow("CRLF and spacing")
            << true << section("SYSTEM", Values).replace("\n", "\r\n").replace("=", " = ") << expect(Values);
    }
    void loadSetup() {
        QFETCH(bool, hasFile);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        if (hasFile) writeFile(home.filePath("QV.ini"), file);
        // Reset first, so values left by an earlier row cannot pass for loaded ones.
        ModHeader::reset();
        ModHeader::AppPath = home.path();
        ModSetup::LoadSetup();
        ModSetup::SetPaths();
        QCOMPARE(loaded(), expected);
        // Both temp paths follow AppPath whatever the file holds: TempDir with a trailing slash,
        // TempFolder without.
        QCOMPARE(ModHeader::TempDir, home.path() + "/Temp/");
        QCOMPARE(ModHeader::TempFolder, home.path() + "/Temp");
        // Reset again, so the next row starts from start values rather than this row's globals.
        ModHeader::reset();
    }

    // The installed settings give the dialogs six entries, entry n for media type n.
    void fixtureSettingsGiveSixFilters() {
        Fixture fx(false);
        Class ini;
        ini.setPath(fx.home + "/QV.ini");
        ini.setSection("SYSTEM");
        ini.setKey("PWD");
        QVERIFY(!ModHeader::DBPwd.isEmpty());
        QCOMPARE(ModHeader::DBPwd, ini.Value());
        // The database file is the folder and file name joined directly, so ServerDBPath must
        // already end in a separator.
        QCOMPARE(ModHeader::ServerDBPath + ModHeader::DBInit, fx.dbFile);
        QCOMPARE(ModHeader::ServerMediaPath, fx.mediaDir);
        QCOMPARE(ModHeader::TVImagePath, fx.pictureDir);
        // Six entries, one per Format key in file order: image first, text fourth, all files last.
        const QStringList filters = Dlg::QtFilters(ModHeader::FormatFilter);
        QCOMPARE(filters.size(), 6);
        QVERIFY(filters[0].startsWith("Image Files"));
        QVERIFY(filters[3].startsWith("Text Files"));
        QVERIFY(filters[5].startsWith("All Files"));
    }
};

QTEST_MAIN(ModSetupTest)
#include "ModSetup_test.moc"
