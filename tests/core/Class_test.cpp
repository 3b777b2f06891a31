/*
 * Exercises Class, which reads, writes and lists names in an INI file chosen by its Path, Section
 * and Key, falling back to Default when nothing is found. Each test writes a fresh file through
 * open, points a Class at it and checks either the values read back or the file's exact bytes
 * after writes. Name lists come back as NUL-terminated runs or as filled string lists. The
 * form-position tests store window rectangles at 15 file units per pixel and check how loaded
 * rectangles are kept on the primary screen with a 4-pixel margin.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "Fixture.h"
#include "core/Class.h"

namespace {

// The terminator Class puts after each name in its name lists.
const QChar Nul(u'\0');

// Builds the form a name list is compared against: each name followed by one NUL, so {"A", "B"}
// gives "A\0B\0" and an empty list gives an empty string.
QString nulList(const QStringList& names) {
    QString s;
    for (const QString& n : names) s += n + Nul;
    return s;
}

}  // namespace

// One temporary folder serves every test; each test rewrites test.ini through open, so no test
// depends on what another left behind.
class ClassTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString ini() const { return dir.filePath("test.ini"); }
    // An empty section or key is passed through as given, so tests that need only one of them can
    // leave the other empty.
    Class open(const QByteArray& text, const QString& section = QString(), const QString& key = QString()) {
        writeFile(ini(), text);
        Class c;
        c.setPath(ini());
        c.setSection(section);
        c.setKey(key);
        return c;
    }

private slots:
    void valueRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The comment line and the earlier [Other] section check that lookup starts at the right
        // header. The two Dup lines check which duplicate wins.
        const QByteArray base = "; settings\n[Other]\nName=other\n[System]\nName=  value with spaces  \nEmpty=\n"
                                "Quoted=\"in quotes\"\nDup=first\nDup=second\n";
        QTest::newRow("exact") << base << "System" << "Name" << "value with spaces";
        QTest::newRow("section and key in any case") << base << "SYSTEM" << "nAmE" << "value with spaces";
        QTest::newRow("other section's key") << base << "Other" << "Name" << "other";
        QTest::newRow("empty value") << base << "System" << "Empty" << "";
        QTest::newRow("quotes dropped") << base << "System" << "Quoted" << "in quotes";
        QTest::newRow("first of two") << base << "System" << "Dup" << "first";
        QTest::newRow("missing key") << base << "System" << "Nope" << "DEF";
        QTest::newRow("missing section") << base << "Nope" << "Name" << "DEF";
        // Empty exists only under [System], so getting the default shows the search for Other's
        // keys stops at the next header.
        QTest::newRow("key not seen past its section") << base << "Other" << "Empty" << "DEF";
        QTest::newRow("CRLF line ends") << QByteArray("[A]\r\nK=v\r\nL=w\r\n") << "a" << "k" << "v";
        // The file opens with a UTF-8 byte order mark; "[A]" still matches, so the mark is skipped
        // before the first header.
        QTest::newRow("UTF-8 text") << QByteArray("\xEF\xBB\xBF[A]\nK=caf\xC3\xA9\n") << "A" << "K"
                                    << QString::fromUtf8("caf\xC3\xA9");
        QTest::newRow("300 characters cut to 254")
            << "[A]\nK=" + QByteArray(300, 'x') + "\n" << "A" << "K" << QString(254, 'x');
        // No line end after the value: the last line is read even without one, and 254 is the
        // longest value kept whole.
        QTest::newRow("254 characters kept") << "[A]\nK=" + QByteArray(254, 'y') << "A" << "K" << QString(254, 'y');
    }
    void valueRead() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        Class c = open(file, section, key);
        // The default is set after open, which leaves it empty, so "DEF" in the expectations comes
        // only from here.
        c.setDefault("DEF");
        QFETCH(QString, expected);
        QCOMPARE(c.Value(), expected);
    }

    void missingFileGivesDefault() {
        Class c;
        c.setPath(dir.filePath("none.ini"));
        c.setSection("System");
        c.setKey("Wks");
        QCOMPARE(c.Default(), QString());
        QCOMPARE(c.Value(), QString());
        c.setDefault("D");
        QCOMPARE(c.Value(), QString("D"));
        QCOMPARE(c.Sections(), QString());
        // With no file, the key list of a section yields the default rather than an empty list.
        QCOMPARE(c.INISection(), QString("D"));
    }

    // Every write touches only its own line; comments, blank lines, order, other sections and
    // the file's line ends stay as they were.
    void writeKeepsRestOfFile_data() {
        QTest::addColumn<QString>("eol");
        QTest::newRow("LF") << "\n";
        QTest::newRow("CRLF") << "\r\n";
    }
    void writeKeepsRestOfFile() {
        QFETCH(QString, eol);
        // Joins the lines with the row's line end and ends the last line with it too, matching
        // what Class writes back.
        auto text = [&](QStringList lines) { return lines.join(eol).toUtf8() + eol.toUtf8(); };
        // Section "one" and key "b" are lower case, so the write below must find [One] and B=2
        // without regard to case.
        Class c = open(text({"; top comment", "[One]", "A = 1", "; inside", "B=2", "", "[Two]", "C=3"}), "one", "b");

        c.setValue("changed");
        QVERIFY(c.Success());
        // The rewritten line takes the key's case from the object ("b"), not from the file ("B").
        QCOMPARE(readFile(ini()),
                 text({"; top comment", "[One]", "A = 1", "; inside", "b=changed", "", "[Two]", "C=3"}));

        c.setKey("New");
        // The NULs in the value are dropped, giving "ab". The new key goes right after the
        // section's last key line, before the blank line that ends it.
        c.setValue(QString("a") + Nul + "b" + Nul);
        QVERIFY(c.Success());
        QCOMPARE(c.Value(), QString("ab"));
        QCOMPARE(readFile(ini()), text({"; top comment", "[One]", "A = 1", "; inside", "b=changed", "New=ab", "",
                                         "[Two]", "C=3"}));

        c.setSection("Three");
        c.setKey("D");
        c.setValue("4");
        // A section that does not exist is added at the end of the file, after [Two].
        QCOMPARE(readFile(ini()), text({"; top comment", "[One]", "A = 1", "; inside", "b=changed", "New=ab", "",
                                         "[Two]", "C=3", "[Three]", "D=4"}));

        c.setSection("ONE");
        c.setKey("a");
        // Matches "A = 1" despite the spaces around "=" and the different case of section and key.
        c.DeleteKey();
        QVERIFY(c.Success());
        c.setKey("not there");
        c.DeleteKey();
        // Deleting a key that is absent still counts as a success.
        QVERIFY(c.Success());
        QCOMPARE(readFile(ini()), text({"; top comment", "[One]", "; inside", "b=changed", "New=ab", "", "[Two]",
                                         "C=3", "[Three]", "D=4"}));

        c.setSection("two");
        c.DeleteSection();
        QVERIFY(c.Success());
        QCOMPARE(readFile(ini()),
                 text({"; top comment", "[One]", "; inside", "b=changed", "New=ab", "", "[Three]", "D=4"}));

        // A write with no key name removes the section, whatever text it carries.
        c.setSection("One");
        c.setINISection("X=1");
        QVERIFY(c.Success());
        // The section's comment and blank lines go with it; the top comment, which lies before any
        // header, stays.
        QCOMPARE(readFile(ini()), text({"; top comment", "[Three]", "D=4"}));
    }

    void writeAddsLineEndToLastLine() {
        // The file's last line has no line end; one is added before the new line rather than
        // joining "L=2" onto "K=1".
        Class c = open("[A]\nK=1", "A", "L");
        c.setValue("2");
        QCOMPARE(readFile(ini()), QByteArray("[A]\nK=1\nL=2\n"));
        Class d;
        d.setPath(dir.filePath("sub/new.ini"));
        QDir().mkpath(dir.filePath("sub"));
        d.setSection("S");
        d.setKey("K");
        d.setValue("v");
        QVERIFY(d.Success());
        // A file that does not exist yet is created with just the section header and the key.
        QCOMPARE(readFile(d.Path()), QByteArray("[S]\nK=v\n"));
    }

    void namesLists() {
        // The file holds a comment line, a line without "=", an empty header "[]" and a second
        // header differing from the first only in case.
        Class c = open("[Alpha]\nK1=1\n; note\nk2=\nnot a key\n[]\n[Beta]\n[ALPHA]\nK3=3\n", "alpha");
        QCOMPARE(c.Sections(), nulList({"Alpha", "", "Beta", "ALPHA"}));
        // Only the first of the two Alpha headers supplies keys, so K3 is missing. The comment and
        // the line without "=" are skipped; k2 counts though its value is empty.
        QCOMPARE(c.INISection(), nulList({"K1", "k2"}));

        // Filled with stale entries to show each enumeration replaces the whole list.
        QStringList list{"stale", "stale"};
        int count = -1;
        c.EnumerateCurrentSection(list, count);
        QCOMPARE(count, 2);
        // Entry 0 is always an empty placeholder and the count leaves it out: 2 keys, 3 entries.
        QCOMPARE(list, (QStringList{"", "K1", "k2"}));
        c.EnumerateAllSections(list, count);
        QCOMPARE(count, 3);
        // Unlike Sections, the enumeration leaves out the empty section name: 3 names, not the 4
        // that Sections gave.
        QCOMPARE(list, (QStringList{"", "Alpha", "Beta", "ALPHA"}));

        c.setSection("Beta");
        c.EnumerateCurrentSection(list, count);
        QCOMPARE(count, 0);
        QCOMPARE(list, QStringList{""});
    }

    void longNameListKeepsWholeNames() {
        QByteArray text;
        // 1000 headers of 11 characters each, 12 with the NUL, making 12000 characters in full.
        for (int i = 0; i < 1000; ++i) text += "[Section" + QByteArray::number(1000 + i) + "]\n";
        Class c = open(text);
        const QString names = c.Sections();
        // The list is cut below 8192 characters, and ending in a NUL shows no name was cut in
        // half.
        QVERIFY(names.size() < 8192);
        QVERIFY(names.endsWith(Nul));
        QStringList list;
        int count = 0;
        c.EnumerateAllSections(list, count);
        // For example, a list of 8184 characters holds 682 names, and the last is Section1681.
        QCOMPARE(count, int(names.size() / 12));  // "SectionNNNN" and its NUL
        QCOMPARE(list.last(), QString("Section%1").arg(1000 + count - 1));
    }

    void lastReturnCode() {
        Class c = open("[A]\nK=v\n", "A", "K");
        // A fresh object has code 0, and Success stays false until a write succeeds.
        QCOMPARE(c.LastReturnCode(), 0);
        QVERIFY(!c.Success());
        c.setValue("w");
        QVERIFY(c.LastReturnCode() != 0);
        QVERIFY(c.Success());

        // A folder that cannot exist: the parent is a file.
        c.setPath(ini() + "/sub.ini");
        // The write fails because the path's parent is test.ini itself, a file.
        c.setValue("x");
        QCOMPARE(c.LastReturnCode(), 0);
        QVERIFY(!c.Success());
        QCOMPARE(c.Value(), QString());  // reads do not touch the code
        QVERIFY(!c.Success());
        // Removing a section from a file that cannot exist succeeds, since there is nothing to
        // remove.
        c.DeleteSection();  // nothing there to remove
        QVERIFY(c.Success());
    }

    // A value or name that would read back as other lines is never written.
    void refusesLineInjection_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in value") << "A" << "K" << "x\nPWD=stolen";
        QTest::newRow("CR in value") << "A" << "K" << "x\rY=1";
        QTest::newRow("line break in key") << "A" << "K\n[B]" << "v";
        QTest::newRow("= in key") << "A" << "K=L" << "v";
        // A write with an empty key is refused here, in contrast with setINISection's use of a
        // missing key name above.
        QTest::newRow("empty key") << "A" << "" << "v";
        QTest::newRow("] in section") << "A]x" << "K" << "v";
    }
    void refusesLineInjection() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Class c = open("[A]\nK=v\n", section, key);
        c.setValue(value);
        QVERIFY(!c.Success());
        // The file must be byte-for-byte unchanged, so a refused write leaves no partial line.
        QCOMPARE(readFile(ini()), QByteArray("[A]\nK=v\n"));
    }

    void cLngDefault_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << "1234" << 1234;
        QTest::newRow("spaces and sign") << "  -15 " << -15;
        // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        QTest::newRow("half to even down") << "2.5" << 2;
        QTest::newRow("half to even up") << "3.5" << 4;
        QTest::newRow("fraction") << "7.6" << 8;
        QTest::newRow("hexadecimal") << "&H1F" << 31;
        // -7 is the default handed in by the test; every text that does not convert to a whole int
        // gets it.
        QTest::newRow("empty") << "" << -7;
        QTest::newRow("marker") << "FAIL" << -7;
        QTest::newRow("trailing text") << "12px" << -7;
        // One past the largest int, 2147483647, which the next row shows is still accepted.
        QTest::newRow("too large") << "2147483648" << -7;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("not finite") << "inf" << -7;
    }
    void cLngDefault() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(Class::CLngDefault(text, -7), expected);
    }

    // Saved rectangles (pixels here, twips in the file) and where the window ends up.
    void loadFormPosition_data() {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        const int W = s.width(), H = s.height();
        // Converts pixels to the file's units at 15 per pixel, e.g. a left of 100 pixels is stored
        // as Left=1500.
        auto keys = [](int l, int t, int w, int h) {
            return QByteArray("Left=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
                .replace("%1", QByteArray::number(l * 15)).replace("%2", QByteArray::number(t * 15))
                .replace("%3", QByteArray::number(w * 15)).replace("%4", QByteArray::number(h * 15));
        };
        const QSize none(0, 0);
        QTest::newRow("inside") << keys(100, 80, 400, 300) << none << QRect(100, 80, 400, 300);
        QTest::newRow("off the left and top") << keys(-50, -10, 400, 300) << none << QRect(4, 4, 400, 300);
        QTest::newRow("touching the margin") << keys(4, 4, W - 8, H - 8) << none << QRect(4, 4, W - 8, H - 8);
        // The window is moved back so that its right and bottom edges sit 4 pixels inside the
        // screen: a width of 400 gives a left of W - 404.
        QTest::newRow("past the right and bottom")
            << keys(W - 100, H - 50, 400, 300) << none << QRect(W - 404, H - 304, 400, 300);
        QTest::newRow("larger than the screen")
            << keys(20, 30, W + 200, H + 50) << none << QRect(4, 4, W - 8, H - 8);
        QTest::newRow("below the minimum") << keys(10, 10, 50, 40) << QSize(300, 200) << QRect(10, 10, 300, 200);
        // The minimum width is wider than the screen, so the width is cut to W - 8 at the left
        // margin. The height of 100 comes from the minimum, and the top of 10 is kept.
        QTest::newRow("minimum beyond the screen")
            << keys(10, 10, 50, 40) << QSize(W + 10, 100) << QRect(4, 10, W - 8, 100);
        // Left=1500 is 100 pixels. Top, width and height keep the widget's 20, 320 and 240.
        QTest::newRow("missing keys keep the current values")
            << QByteArray("Left=1500\n") << none << QRect(100, 20, 320, 240);
        QTest::newRow("values that are not numbers keep the current values")
            << QByteArray("Left=abc\nTop=\nWidth=6000\nHeight=1e\n") << none << QRect(10, 20, 400, 240);
        QTest::newRow("nothing saved") << QByteArray() << none << QRect(10, 20, 320, 240);
    }
    void loadFormPosition() {
        QFETCH(QByteArray, saved);
        QFETCH(QSize, minimum);
        // The [Other] section's Left=0 must be ignored. The key and default are set so the checks
        // below can show the call leaves them as they were.
        Class c = open("[Other]\nLeft=0\n[FrmMain]\n" + saved, "FrmMain", "KeepMe");
        c.setDefault("kept default");
        QWidget w;
        w.setGeometry(10, 20, 320, 240);
        // The minimum is given to the call in file units, hence the same 15 per pixel.
        c.LoadFormPosition(w, minimum.width() * 15, minimum.height() * 15);
        QFETCH(QRect, expected);
        QCOMPARE(w.frameGeometry(), expected);
        QVERIFY(!(w.windowState() & Qt::WindowMaximized));
        QCOMPARE(c.Key(), QString("KeepMe"));
        QCOMPARE(c.Default(), QString("kept default"));
    }

    void loadFormPositionMaximises() {
        Class c = open("[F]\nLeft=1500\nMaximised=1\n", "F");
        QWidget w;
        w.setGeometry(10, 20, 320, 240);
        c.LoadFormPosition(w, 0, 0);
        QVERIFY(w.windowState() & Qt::WindowMaximized);
    }

    void saveFormPosition() {
        Class c = open("; mine\n[F]\nOther=1\n", "F", "KeepMe");
        QWidget w;
        w.setGeometry(30, 40, 200, 100);
        // Maximised=0 and then the four values are appended after the existing keys, each pixel
        // value times 15: 30 gives 450 and 200 gives 3000.
        c.SaveFormPosition(w);
        QVERIFY(c.Success());
        QCOMPARE(c.Key(), QString("KeepMe"));
        QCOMPARE(readFile(ini()),
                 QByteArray("; mine\n[F]\nOther=1\nMaximised=0\nLeft=450\nTop=600\nWidth=3000\nHeight=1500\n"));

        // What was saved brings the window back.
        QWidget again;
        again.setGeometry(0, 0, 10, 10);
        c.LoadFormPosition(again, 0, 0);
        QCOMPARE(again.frameGeometry(), QRect(30, 40, 200, 100));
    }

    void saveFormPositionMinimisedOrMaximised() {
        Class c = open("[F]\n", "F");
        QWidget w;
        w.setGeometry(30, 40, 200, 100);
        w.setWindowState(Qt::WindowMinimized);
        c.SaveFormPosition(w);
        // A minimised window saves nothing at all.
        QCOMPARE(readFile(ini()), QByteArray("[F]\n"));
        w.setWindowState(Qt::WindowMaximized);
        c.SaveFormPosition(w);
        QVERIFY(c.Success());
        // A maximised window saves only Maximised=1, leaving no rectangle in the file.
        QCOMPARE(readFile(ini()), QByteArray("[F]\nMaximised=1\n"));
    }

    void saveFormPositionFailure() {
        Class c = open("");
        c.setPath(ini() + "/cannot.ini");
        c.setSection("F");
        c.setKey("KeepMe");
        QWidget w;
        c.SaveFormPosition(w);
        // The failed write leaves code 0, and the key is still set back to KeepMe.
        QCOMPARE(c.LastReturnCode(), 0);
        QCOMPARE(c.Key(), QString("KeepMe"));
    }
};

QTEST_MAIN(ClassTest)
#include "Class_test.moc"
