/*
 * Tests for FrmMediaCopy::Run, which copies one file according to ModHeader's CopyMode, MediaPath,
 * MediaFileName and MediaNewName. Each test builds a Place with the media folder, the working
 * folder and a user folder, sets the request fields, runs one copy, and then checks LastOutcome,
 * the files present under all three folders, the bytes written, the recorded progress values and
 * the rows in TabErrLog. Modes 4 and up also expect a "File Not Saved !" message on refusal. Mode
 * 2 failures are never logged.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "TestDialogs.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"

using Outcome = FrmMediaCopy::Outcome;
// Lets Outcome pass through QTest's data columns and comparisons.
Q_DECLARE_METATYPE(FrmMediaCopy::Outcome)

namespace {

// The same size and seed always give the same bytes, so a failing row can be reproduced.
QByteArray noise(qint64 size, quint32 seed) {
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qint64 i = 0; i < size; ++i) b[i] = char(g.generate() & 0xFF);
    return b;
}

// Both ends are included, so range(1, 100) has 100 values.
QList<int> range(int from, int to) {
    QList<int> l;
    for (int v = from; v <= to; ++v) l << v;
    return l;
}

// The three folders a copy reaches, ready for one test: the media folder, the working folder
// and a folder the user picked. Paths in test data use "M/", "T/" and "O/" for them.
struct Place {
    // The Fixture is declared first, so it is built before the constructor reads
    // ModHeader::TempDir and fx.home.
    Fixture fx;
    TestDialogs dialogs;
    QString out;
    Place() {
        QDir().mkpath(ModHeader::TempDir);
        out = fx.home + "/out/";
        QDir().mkpath(out);
        // Progress values from an earlier test are cleared so each test sees only its own bar
        // movements.
        FrmMediaCopy::ProgressValues.clear();
    }
    // Paths without a known prefix are returned unchanged. An empty path stays empty, which the
    // no-file-picked row relies on.
    QString path(const QString& p) const {
        if (p.startsWith("M/")) return ModHeader::ServerMediaPath + p.mid(2);
        if (p.startsWith("T/")) return ModHeader::TempDir + p.mid(2);
        if (p.startsWith("O/")) return out + p.mid(2);
        return p;
    }
    // Every file under the three folders, as "M/x" etc.
    QStringList files() const {
        QStringList all;
        const QList<QPair<QString, QString>> roots{
            {"M/", ModHeader::ServerMediaPath}, {"T/", ModHeader::TempDir}, {"O/", out}};
        for (const auto& [tag, root] : roots) {
            // Hidden and system entries are listed too, so a stray or dot-named file written by a
            // copy can't go unseen.
            QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) all << tag + QDir(root).relativeFilePath(it.next());
        }
        all.sort();
        return all;
    }
    QVariantList errLog() const {
        QVariantList l;
        // Rows come back in insertion order, and each is turned into an error number, detail and
        // handler name triple.
        for (const Db::Row& r : sqlRows("SELECT ErrNo, ErrDesc, SubName FROM TabErrLog ORDER BY rowid"))
            l << QVariant(QStringList{r.text("ErrNo"), r.text("ErrDesc"), r.text("SubName")});
        return l;
    }
};

// These are the four fields Run reads. An omitted new name is passed as a null string.
void request(int mode, const QString& mediaPath, const QString& fileName, const QString& newName = QString()) {
    ModHeader::CopyMode = mode;
    ModHeader::MediaPath = mediaPath;
    ModHeader::MediaFileName = fileName;
    ModHeader::MediaNewName = newName;
}

// Every logged copy error carries this handler name.
const QString Tag = "SubNewMedia: FrmMediaCopy";

}  // namespace

class FrmMediaCopyTest : public QObject {
    Q_OBJECT
private slots:
    void copiesEveryByteAndMovesTheBar_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<int>>("bar");
        QTest::addColumn<bool>("kernelCopy");
        // The size spans several blocks plus a tail that is not a whole number of blocks, so the
        // last partial read is exercised.
        const qint64 large = 16777216 + 3 * FrmMediaCopy::BlockSize / 2 + 7;   // several blocks, odd tail
        // Each size is run through both the kernel copy and the read-and-write loop, and both must
        // give the same bar.
        for (bool kernel : {true, false}) {
            const char* how = kernel ? "kernel copy" : "read and write";
            auto row = [&](const char* name, qint64 size, const QList<int>& bar) {
                QTest::addRow("%s, %s", name, how) << size << bar << kernel;
            };
            // An empty file is copied without any progress value being recorded.
            row("empty", 0, {});
            row("1 byte", 1, {100, 0});
            row("1024 bytes, one chunk", 1024, {100, 0});
            row("2049 bytes, full before the last chunk", 2049, {50, 100, 0});
            // The bar follows 1024-byte steps as rounded whole percents: 1024 of 2500 is 41 and
            // 2048 is 82, then 100. The closing 0 is the bar reset after the copy.
            row("2500 bytes", 2500, {41, 82, 100, 0});
            row("over 16 MiB", large, range(1, 100) + QList<int>{0});   // every whole percent once
        }
    }
    void copiesEveryByteAndMovesTheBar() {
        QFETCH(qint64, size);
        QFETCH(QList<int>, bar);
        QFETCH(bool, kernelCopy);
        Place p;
        // Mode 3 copies the picked file into the working folder under the new name.
        FrmMediaCopy::KernelCopy = kernelCopy;
        const QByteArray bytes = noise(size, quint32(size) + 1);
        writeFile(p.path("O/picked.bin"), bytes);
        request(3, p.path("O/picked.bin"), QString(), "NEW.bin");
        const bool copied = FrmMediaCopy::Run();
        // KernelCopy is restored before any check, because a failing QVERIFY returns early and
        // would otherwise leave it off for later tests.
        FrmMediaCopy::KernelCopy = true;
        QVERIFY(copied);
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::Copied);
        QVERIFY(readFile(p.path("T/NEW.bin")) == bytes);   // not QCOMPARE: no 16 MiB dumps
        QCOMPARE(QFileInfo(p.path("T/NEW.bin")).size(), size);
        // The bar must move exactly through these values, with no repeated percent.
        QCOMPARE(FrmMediaCopy::ProgressValues, bar);
        QVERIFY(!IsLoaded<FrmMediaCopy>());
    }

    void eachModePicksItsSourceAndTarget_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("mediaPath");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        // MediaPath is the source for modes 1 to 3 and the target for modes 4 to 7. Where the
        // media or working folder is the other end, the file name comes from MediaFileName, or
        // from MediaNewName for mode 3.
        QTest::newRow("1 open stored file") << 1 << "M/A1.jpg" << "A1.jpg" << "" << "M/A1.jpg" << "T/A1.jpg";
        QTest::newRow("2 file pending media") << 2 << "T/P.jpg" << "S.jpg" << "" << "T/P.jpg" << "M/S.jpg";
        QTest::newRow("3 take picked file") << 3 << "O/pick.jpg" << "X.jpg" << "N.jpg" << "O/pick.jpg" << "T/N.jpg";
        QTest::newRow("4 save stored file") << 4 << "O/mine.jpg" << "A1.jpg" << "" << "M/A1.jpg" << "O/mine.jpg";
        QTest::newRow("5 save extracted copy") << 5 << "O/mine.jpg" << "A1.jpg" << "" << "T/A1.jpg" << "O/mine.jpg";
        QTest::newRow("6 save all, stored file") << 6 << "O/A1.jpg" << "A1.jpg" << "" << "M/A1.jpg" << "O/A1.jpg";
        QTest::newRow("7 save all, extracted") << 7 << "O/A1.jpg" << "A1.jpg" << "" << "T/A1.jpg" << "O/A1.jpg";
    }
    void eachModePicksItsSourceAndTarget() {
        QFETCH(int, mode);
        QFETCH(QString, mediaPath);
        QFETCH(QString, fileName);
        QFETCH(QString, newName);
        QFETCH(QString, source);
        QFETCH(QString, target);
        Place p;
        writeFile(p.path(source), "media bytes");
        request(mode, p.path(mediaPath), fileName, newName);
        QVERIFY(FrmMediaCopy::Run());
        QCOMPARE(readFile(p.path(target)), QByteArray("media bytes"));
        QStringList expected{source, target};
        expected.sort();
        // Only the source and the one target may exist afterwards.
        QCOMPARE(p.files(), expected);   // nothing written anywhere else
        QCOMPARE(p.errLog(), QVariantList());
    }

    void modesOutsideOneToSevenCopyNothing_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0") << 0;
        QTest::newRow("8") << 8;
        QTest::newRow("-1") << -1;
    }
    void modesOutsideOneToSevenCopyNothing() {
        QFETCH(int, mode);
        Place p;
        writeFile(p.path("M/A1.jpg"), "media bytes");
        request(mode, p.path("M/A1.jpg"), "A1.jpg", "A1.jpg");
        // Outside modes 1 to 7, Run returns false without opening the window or logging anything.
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::None);
        QCOMPARE(p.files(), QStringList{"M/A1.jpg"});
        QVERIFY(!IsLoaded<FrmMediaCopy>());
        QCOMPARE(p.errLog(), QVariantList());
    }

    // An existing target is never touched. Modes 1 and 3 go on with the working copy already
    // there; filing into the media folder is refused and left to the save to report; a save to
    // a path the user picked is refused, logged and told.
    void existingTargetStaysAsItWas_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("reported");
        QTest::newRow("1 earlier working copy") << 1 << "M/A1.jpg" << "T/A1.jpg" << false;
        QTest::newRow("3 earlier working copy") << 3 << "O/pick.jpg" << "T/A1.jpg" << false;
        QTest::newRow("2 another media's file") << 2 << "T/P.jpg" << "M/A1.jpg" << false;
        QTest::newRow("4 picked path") << 4 << "M/A1.jpg" << "O/A1.jpg" << true;
        QTest::newRow("7 save all") << 7 << "T/A1.jpg" << "O/A1.jpg" << true;
    }
    void existingTargetStaysAsItWas() {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, reported);
        Place p;
        writeFile(p.path(source), "new bytes");
        writeFile(p.path(target), "old");
        // MediaPath is the source for modes up to 3 and the target from mode 4 on, matching how
        // each mode reads it.
        request(mode, mode <= 3 ? p.path(source) : p.path(target), "A1.jpg", "A1.jpg");
        const QString detail = "File Already Exists: " + p.path(target);
        // Only saves to a user path show a message. For mode 4 and above, the detail names the
        // target that already exists.
        if (mode >= 4) p.dialogs.expect("File Not Saved !\n" + detail);
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::TargetExists);
        QCOMPARE(readFile(p.path(target)), QByteArray("old"));
        const QVariantList logged = reported ? QVariantList{QStringList{"58", detail, Tag}} : QVariantList();
        QCOMPARE(p.errLog(), logged);
        QVERIFY(!IsLoaded<FrmMediaCopy>());
    }

    // A link at the target counts as a file there: the copy never writes through it.
    void linkAtTargetIsNotFollowed() {
        // Two links are tested: one pointing to an existing file and one dangling. Both must block
        // the copy.
        Place p;
        writeFile(p.path("T/P.jpg"), "new bytes");
        writeFile(p.path("O/elsewhere.txt"), "keep");
        QVERIFY(QFile::link(p.path("O/elsewhere.txt"), p.path("M/A1.jpg")));
        QVERIFY(QFile::link(p.path("O/none.txt"), p.path("M/A2.jpg")));   // dangling
        request(2, p.path("T/P.jpg"), "A1.jpg");
        QVERIFY(!FrmMediaCopy::Run());
        request(2, p.path("T/P.jpg"), "A2.jpg");
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::TargetExists);
        QCOMPARE(readFile(p.path("O/elsewhere.txt")), QByteArray("keep"));
        // The dangling link's target is not created, so nothing was written through the link.
        QVERIFY(!QFileInfo::exists(p.path("O/none.txt")));
    }

    void missingSourceCreatesNothing_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("1 stored file gone") << 1 << "M/A1.jpg" << "T/A1.jpg";
        QTest::newRow("2 pending copy gone") << 2 << "T/P.jpg" << "M/A1.jpg";
        QTest::newRow("5 extracted copy gone") << 5 << "T/A1.jpg" << "O/A1.jpg";
        // With no file picked, MediaPath is empty and the message names an empty path.
        QTest::newRow("3 no file picked") << 3 << "" << "T/A1.jpg";
    }
    void missingSourceCreatesNothing() {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, target);
        Place p;
        request(mode, mode <= 3 ? p.path(source) : p.path(target), "A1.jpg", "A1.jpg");
        // The detail names the missing source path as path() maps it.
        const QString detail = "File Not Found: " + p.path(source);
        if (mode >= 4) p.dialogs.expect("File Not Saved !\n" + detail);
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::SourceMissing);
        QCOMPARE(p.files(), QStringList());
        // Filing into the media folder (mode 2) is reported by the save it is a step of.
        QCOMPARE(p.errLog(), (mode == 2 ? QVariantList() : QVariantList{QStringList{"53", detail, Tag}}));
        QCOMPARE(FrmMediaCopy::ProgressValues, QList<int>());
    }

    // Stored names are joined to a folder only when they are bare names.
    void storedNameMustBeBare_data() {
        // The stored name fed to each mode must not be joined to a folder. Parent steps, dots,
        // sub-folders, absolute paths, backslashes, empty names and embedded NUL are all refused.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::newRow("1 parent") << 1 << "../QV.ini";
        QTest::newRow("1 dot-dot") << 1 << "..";
        QTest::newRow("2 dot") << 2 << ".";
        QTest::newRow("2 sub-folder") << 2 << "sub/A1.jpg";
        QTest::newRow("3 absolute") << 3 << "/etc/passwd";
        QTest::newRow("3 backslash") << 3 << "..\\A1.jpg";
        QTest::newRow("6 empty") << 6 << "";
        QTest::newRow("6 parent") << 6 << "../QV.ini";
        QTest::newRow("7 NUL") << 7 << QString("A1.jpg") + QChar(0) + "x";
    }
    void storedNameMustBeBare() {
        QFETCH(int, mode);
        QFETCH(QString, name);
        Place p;
        writeFile(p.path("O/pick.jpg"), "picked");
        // A real file under a sub-folder exists, so joining "sub/A1.jpg" would have found
        // something to copy.
        writeFile(p.path("M/sub/A1.jpg"), "stored");
        const QStringList before = p.files();
        // The bad name is passed as both file name and new name, so whichever one a mode reads is
        // the bad one.
        request(mode, mode <= 3 ? p.path("O/pick.jpg") : p.path("O/saved.jpg"), name, name);
        // The logged detail shows a NUL character as a backslash followed by zero.
        const QString detail = "Bad File Name: " + QString(name).replace(QChar(0), "\\0");
        if (mode >= 4) p.dialogs.expect("File Not Saved !\n" + detail);
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::BadName);
        QCOMPARE(p.files(), before);
        QCOMPARE(p.errLog(), (mode == 2 ? QVariantList() : QVariantList{QStringList{"52", detail, Tag}}));
    }

    void saveToMissingFolderIsToldNotDone() {
        Place p;
        writeFile(p.path("M/A1.jpg"), "stored");
        // The target's folder does not exist. The save must fail without creating that folder and
        // log one error.
        request(4, p.path("O/gone/A1.jpg"), "A1.jpg");
        p.dialogs.expect("File Not Saved !\nFolder Not Found: " + p.path("O/gone"));
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::Failed);
        QCOMPARE(p.files(), QStringList{"M/A1.jpg"});
        QCOMPARE(p.errLog().size(), 1);
    }

    void folderAsSourceIsNotCopied() {
        Place p;
        // The source is a folder whose name ends like an image file. Run must fail, and no file
        // may appear.
        QDir().mkpath(p.path("O/dir.jpg"));
        request(2, p.path("O/dir.jpg"), "A1.jpg");
        QVERIFY(!FrmMediaCopy::Run());
        QCOMPARE(FrmMediaCopy::LastOutcome, Outcome::Failed);
        QCOMPARE(p.files(), QStringList());
    }

    // The bar runs from 0 to 100 and starts at 0.
    void windowDesign() {
        Place p;
        FrmMediaCopy& f = Form<FrmMediaCopy>();
        QCOMPARE(f.windowTitle(), QString("Copy Image"));
        QCOMPARE(f.findChild<QProgressBar*>("ProgressBar"), f.ProgressBar);
        QCOMPARE(f.ProgressBar->minimum(), 0);
        QCOMPARE(f.ProgressBar->maximum(), 100);
        QCOMPARE(f.ProgressBar->value(), 0);
    }
};

QTEST_MAIN(FrmMediaCopyTest)
#include "FrmMediaCopy_test.moc"
