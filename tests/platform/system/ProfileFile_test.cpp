// The profile-file edges that a fuzz run and hand-edited settings files reach: blanks around
// names, bytes that are not UTF-8, and buffer sizes at the ends of the int range.
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

#include "Fixture.h"
#include "platform/system/ProfileFile.h"

class ProfileFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file() const { return dir.filePath("p.ini"); }

private slots:
    void init() { QFile::remove(file()); }

    // A name written with blanks around it lands where a later lookup finds it, and writing it
    // again changes that line instead of appending another copy.
    void blanksAroundNames_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("both") << " Sec " << " Key ";
        QTest::newRow("section") << "  Sec" << "Key";
        QTest::newRow("key") << "Sec" << "Key\t";
    }
    void blanksAroundNames() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        writeFile(file(), "[Sec]\nOther=1\n");
        QCOMPARE(ProfileFile::WriteString(file(), section, key, "a"), 1);
        QCOMPARE(ProfileFile::WriteString(file(), section, key, "b"), 1);
        QCOMPARE(readFile(file()), QByteArray("[Sec]\nOther=1\nKey=b\n"));
        QCOMPARE(ProfileFile::GetString(file(), section, key, "none"), QString("b"));
        QCOMPARE(ProfileFile::GetString(file(), "sec", "KEY", "none"), QString("b"));
        QCOMPARE(ProfileFile::DeleteKey(file(), section, key), 1);
        QCOMPARE(readFile(file()), QByteArray("[Sec]\nOther=1\n"));
    }

    void newSectionNameTrimmed() {
        writeFile(file(), "[A]\nx=1\n");
        QCOMPARE(ProfileFile::WriteString(file(), " New ", " K ", "v"), 1);
        QCOMPARE(readFile(file()), QByteArray("[A]\nx=1\n[New]\nK=v\n"));
    }

    // Lines a write does not concern keep every byte, also bytes that are not UTF-8 and a BOM.
    void otherLinesKeptByteForByte_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("latin-1 comment") << QByteArray("; caf\xe9\r\n[S]\r\nK=old\r\nN=\xff\xfe\r\n")
                                         << QByteArray("; caf\xe9\r\n[S]\r\nK=new\r\nN=\xff\xfe\r\n");
        QTest::newRow("bom and lone continuation byte")
            << QByteArray("\xEF\xBB\xBF[S]\nK=old\n[T]\nX=\x80\x80")
            << QByteArray("\xEF\xBB\xBF[S]\nK=new\n[T]\nX=\x80\x80");
        QTest::newRow("key added after bad bytes") << QByteArray("[S]\nZ=\xc3\x28\n") << QByteArray("[S]\nZ=\xc3\x28\nK=new\n");
    }
    void otherLinesKeptByteForByte() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeFile(file(), before);
        QCOMPARE(ProfileFile::WriteString(file(), "S", "K", "new"), 1);
        QCOMPARE(readFile(file()), after);
    }

    // Buffer sizes at the ends of the range never overflow (UBSan stops the test if they do).
    void bufferSizeExtremes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("names");
        QTest::newRow("INT_MIN") << INT_MIN << "" << "";
        QTest::newRow("-1") << -1 << "" << "";
        QTest::newRow("0") << 0 << "" << "";
        QTest::newRow("1") << 1 << "" << "";
        QTest::newRow("3") << 3 << "ab" << QString("K") + QChar(0);
        QTest::newRow("INT_MAX") << INT_MAX << "abcdef" << QString("K") + QChar(0);
    }
    void bufferSizeExtremes() {
        QFETCH(int, size);
        QFETCH(QString, value);
        QFETCH(QString, names);
        writeFile(file(), "[S]\nK=abcdef\n");
        QCOMPARE(ProfileFile::GetString(file(), "S", "K", "", size), value);
        QCOMPARE(ProfileFile::GetString(file(), "S", "missing", "abcdef", size), value);
        QCOMPARE(ProfileFile::GetKeyNames(file(), "S", "", size), names);
        QCOMPARE(ProfileFile::GetSectionNames(file(), size), names.isEmpty() ? QString() : QString("S") + QChar(0));
    }
};

QTEST_MAIN(ProfileFileTest)
#include "ProfileFile_test.moc"
