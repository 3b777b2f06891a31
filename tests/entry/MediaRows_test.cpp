// The media rows the entry window's save writes: positions, the two kinds of storage, and a
// save that fails part-way.
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "EntryKit.h"
#include "core/ArchiveKey.h"
#include "core/FrmLoad.h"
#include "core/ModErrLog.h"
#include "platform/system/Cipher.h"
#include "records/Keys.h"
#include "records/PendingFiles.h"

using namespace EntryKit;

namespace {

const QString NotFiled = QStringLiteral("Data Not Saved ! Nothing has been filed.");
const QString NotSaved = NotFiled + QStringLiteral(" Please try again.");

// A small file system of its own (a tmpfs: only root may mount one), filled up by fill().
struct SmallDisk {
    QTemporaryDir dir;
    bool mounted = false;
    SmallDisk() {
        mounted = ::geteuid() == 0 &&
                  QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", dir.path()}) == 0;
    }
    ~SmallDisk() {
        if (mounted) QProcess::execute("umount", {"-l", dir.path()});
    }
    QString path() const { return dir.path(); }
    // Writes a file until the disk refuses: nothing more fits.
    bool fill() const {
        const int fd = ::open(QFile::encodeName(path() + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
};
const QString Unconfirmed = QStringLiteral(
    "Save Not Confirmed ! The connection to the database was lost while the save was being stored, and whether "
    "it was stored cannot be checked now. Please look for it before saving it again.");

QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// Three media picked for the window: an image, a text and a video, each with its own bytes.
QStringList pickThree(const Fixture& fx, FrmNew& f, TestDialogs& dlg, TestModal& modal) {
    const QStringList sources{sourceFile(fx, "photo.png"), sourceFile(fx, "minutes.pdf", "%PDF-1.4 minutes"),
                              sourceFile(fx, "clip.mp4", "video bytes")};
    pick(f, dlg, modal, sources[0], 1);
    pick(f, dlg, modal, sources[1], 4);
    pick(f, dlg, modal, sources[2], 2);
    return sources;
}

QStringList pendingNames(const FrmNew& f) {
    QStringList names;
    for (int i = 0; i < f.LstImej->ListCount(); ++i) names << f.LstImej->List(i);
    return names;
}

// A new document in C01 with two images picked, a.png and b.png (with these bytes, when given).
FrmNew& newWithTwo(const Fixture& fx, TestDialogs& dlg, TestModal& modal, const QByteArray& a = {},
                   const QByteArray& b = {}) {
    ready();
    Form<FrmMainData>();
    FrmNew& f = openNew();
    pick(f, dlg, modal, sourceFile(fx, "a.png", a));
    pick(f, dlg, modal, sourceFile(fx, "b.png", b));
    return f;
}

// Documents each workstation files in workstationsFileAtOnce, two media each: enough rounds
// for the two to meet between counting a category's positions and inserting.
constexpr int Documents = 50;

// The bytes of media `index` of document `serial`: each file tells whose it is.
QByteArray mediaBytes(const QString& serial, const QString& index) { return (serial + "-" + index).toUtf8(); }

// Files Documents documents A1, A2, ... (prefix A) with two media each into C01. The first
// document's media are picked before anyone saves; then this workstation waits at the barrier
// (a folder where each one leaves its mark) until the other has picked too.
void fileDocuments(const Fixture& fx, const QString& prefix, const QString& barrier,
                   const QString& media = QString()) {
    TestDialogs dlg;
    TestModal modal;
    login();
    fixClock();
    if (!media.isEmpty()) ModHeader::ServerMediaPath = media;
    Form<FrmMainData>();
    for (int k = 1; k <= Documents; ++k) {
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText(prefix + QString::number(k));
        for (int j = 1; j <= 2; ++j)
            pick(f, dlg, modal, sourceFile(fx, QStringLiteral("%1-%2.txt").arg(k).arg(j),
                                           mediaBytes(prefix + QString::number(k), QString::number(j))), 4);
        if (k == 1) {
            writeFile(barrier + "/" + prefix, "picked");
            QTRY_COMPARE_WITH_TIMEOUT(QDir(barrier).entryList(QDir::Files).size(), 2, 60000);
        }
        dlg.expect(Saved);
        f.CmdSave_Click();
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
    }
}

// Workstations filing while another repairs the archive (repairWhileWorkstationsFile): their
// number and the documents each files, one in two sealed into the database.
constexpr int RepairWriters = 3;
constexpr int RepairDocuments = 16;

// Files RepairDocuments documents prefix1, prefix2, ... with two media each into C01, odd ones
// in the media folder and even ones sealed in the database, whatever each save is told; writes
// one line per save to `outcomes`: the serial, then "filed" when it was told "Data Saved !",
// else "refused" and the message.
void fileWhateverHappens(const Fixture& fx, const QString& prefix, const QString& outcomes) {
    TestDialogs dlg;
    TestModal modal;
    login();
    fixClock();
    Form<FrmMainData>();
    QFile out(outcomes);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Append));
    for (int k = 1; k <= RepairDocuments; ++k) {
        const QString serial = prefix + QString::number(k);
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText(serial);
        (k % 2 ? f.OptFolder : f.OptEncrypt)->click();
        for (int j = 1; j <= 2; ++j)
            pick(f, dlg, modal, sourceFile(fx, QStringLiteral("%1-%2.txt").arg(k).arg(j),
                                           mediaBytes(serial, QString::number(j))), 4);
        dlg.answer(Dlg::vbOK);
        f.CmdSave_Click();
        const QString told = dlg.messages().last();
        if (IsLoaded<FrmNew>()) Unload<FrmNew>();
        if (told != Saved) qWarning("%s told: %s", qPrintable(serial), qPrintable(told));
        out.write((serial + (told == Saved ? QStringLiteral(" filed\n") : " refused " + told.simplified() + "\n")).toUtf8());
        out.flush();
    }
}

}  // namespace

class MediaRowsTest : public QObject {
    Q_OBJECT
private slots:
    // A key file replaced once the save has checked it changes nothing of the save: every media
    // is sealed with the key checked.
    void newDocumentRows_data() {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("keyReplaced");
        QTest::newRow("media folder") << true << false;
        QTest::newRow("database, sealed") << false << false;
        QTest::newRow("database, key file replaced after its check") << false << true;
    }
    void newDocumentRows() {
        QFETCH(bool, inFolder);
        QFETCH(bool, keyReplaced);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        const QString checkedKey = fx.home + "/checked.key";
        QVERIFY(QFile::copy(ModHeader::KeyFile, checkedKey));
        if (keyReplaced)
            ArchiveKey::SetAfterCheck([] {
                ArchiveKey::SetAfterCheck({});
                QVERIFY(QFile::remove(ModHeader::KeyFile));
                QVERIFY(Cipher::CreateKeyFile(ModHeader::KeyFile));
            });
        const auto unhook = qScopeGuard([] { ArchiveKey::SetAfterCheck({}); });
        ready();
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.OptManual->click();
        f.TxtNoSiri->setText("new-7");
        (inFolder ? f.OptFolder : f.OptEncrypt)->click();
        const QStringList sources = pickThree(fx, f, dlg, modal);
        const QStringList names = pendingNames(f);
        f.LbltTitleThum[2]->setText("typed title");
        f.LbltNoteThum[3]->setText("typed note");
        FrmLoad::shownTexts.clear();
        dlg.expect(Saved);
        f.CmdSave_Click();
        QVERIFY(!IsLoaded<FrmNew>());

        const Db::Rows rows = sqlRows("SELECT * FROM TabSerialNo ORDER BY rowid");
        QCOMPARE(int(rows.size()), 3);
        const QStringList types{"01", "04", "02"};
        for (int i = 0; i < 3; ++i) {
            const Db::Row& r = rows[size_t(i)];
            QCOMPARE(r.text("tIndex"), QString::number(i + 1));
            QCOMPARE(r.text("FileWithExt"), names[i]);
            QCOMPARE(r.text("SerialNo"), QString("NEW-7"));
            QCOMPARE(r.value("Folder").toInt(), inFolder ? 1 : 0);
            QCOMPARE(r.text("MediaiD"), types[i]);
            QCOMPARE(r.text("Title"), i == 1 ? QString("typed title") : QString("N/A"));
            QCOMPARE(r.text("Note"), i == 2 ? QString("typed note") : QString("N/A"));
            QCOMPARE(r.text("tDesc"), QString("N/A"));
            QCOMPARE(r.text("UserInsert"), Me);
            QCOMPARE(r.value("COPY").toInt(), 0);
            const QByteArray plain = readFile(sources[i]);
            if (inFolder) {
                QVERIFY(r.isNull("FileName"));
                QCOMPARE(readFile(fx.mediaDir + names[i]), plain);
            } else {
                const QByteArray stored = r.value("FileName").toByteArray();
                QVERIFY(Cipher::IsSealed(stored));
                QVERIFY(!stored.contains(plain));
                Cipher::SetKeyFile(checkedKey);
                QCOMPARE(Cipher::Decrypt(stored).value_or(QByteArray("not opened")), plain);
            }
        }
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(filesIn(fx.mediaDir), inFolder ? sorted : QStringList());
        QCOMPARE(filesIn(ModHeader::TempDir), QStringList());   // the working copies are gone
        QCOMPARE(FrmLoad::shownTexts, inFolder ? QStringList() : QStringList{"Registering Image in Database...."});
        QCOMPARE(sqlCount("TabMain"), 1);
    }

    // Five media, the third selected, two added: the positions end 1 to 7 without gaps.
    void positionsOfAddedMedia_data() {
        QTest::addColumn<int>("insertMode");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<QStringList>("order");   // the media by position; A and B are the new ones
        const QStringList append{"m1", "m2", "m3", "m4", "m5", "A", "B"};
        QTest::newRow("append") << 0 << 3 << true << append;
        QTest::newRow("after the third") << 1 << 3 << true << QStringList{"m1", "m2", "m3", "A", "B", "m4", "m5"};
        QTest::newRow("before the third") << 2 << 3 << false << QStringList{"m1", "m2", "A", "B", "m3", "m4", "m5"};
        QTest::newRow("before the first") << 2 << 1 << true << QStringList{"A", "B", "m1", "m2", "m3", "m4", "m5"};
        QTest::newRow("after the last") << 1 << 5 << false << append;
        QTest::newRow("selection no longer there") << 2 << 9 << true << append;
    }
    void positionsOfAddedMedia() {
        QFETCH(int, insertMode);
        QFETCH(int, selected);
        QFETCH(bool, inFolder);
        QFETCH(QStringList, order);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login("3");
        fixClock();
        sql("INSERT INTO TabMain (SerialNo, CatId, TvIdx, UserInsert) VALUES ('OTHER', 'C01', '00000002', 'X')");
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileWithExt, Folder) VALUES ('OTHER', '4', 'o4.jpg', 1)");
        FrmNew& f = openAddMedia("R0001", 5, inFolder, selected, insertMode);
        QCOMPARE(f.OptFolder->isChecked(), inFolder);
        pick(f, dlg, modal, sourceFile(fx, "a.png"));
        pick(f, dlg, modal, sourceFile(fx, "b.png"));
        const QStringList names = pendingNames(f);
        dlg.expect(Saved);
        f.CmdSave_Click();

        QStringList expected;
        for (int p = 1; p <= 7; ++p) {
            const QString& m = order[p - 1];
            expected << QString("%1:%2").arg(p).arg(m == "A" ? names[0] : m == "B" ? names[1] : m + ".jpg");
        }
        QCOMPARE(positions("R0001"), expected);
        QCOMPARE(positions("OTHER"), QStringList{"4:o4.jpg"});   // another document's media stay
        // The catalogue window shows the document again, with its seven media.
        FrmMainData& m = Form<FrmMainData>();
        QCOMPARE(m.List1->ListIndex(), 0);
        QCOMPARE(int(ModHeader::ThumArr.size()) - 1, 7);
        QVERIFY(!IsLoaded<FrmNew>());
    }

    // A failure at the second of three media: no row, no move, no file in the media folder;
    // the working copies stay, so the user can save again.
    void failureAtTheSecondMediaWritesNothing_data() {
        QTest::addColumn<bool>("addMode");
        QTest::addColumn<bool>("inFolder");
        QTest::newRow("new document, media folder") << false << true;
        QTest::newRow("new document, database") << false << false;
        QTest::newRow("inserted before, media folder") << true << true;
        QTest::newRow("inserted after, database") << true << false;
    }
    void failureAtTheSecondMediaWritesNothing() {
        QFETCH(bool, addMode);
        QFETCH(bool, inFolder);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        FrmNew& f = addMode ? openAddMedia("R0001", 3, inFolder, 2, inFolder ? 2 : 1) : openNew();
        if (!addMode) (inFolder ? f.OptFolder : f.OptEncrypt)->click();
        pickThree(fx, f, dlg, modal);
        const QStringList names = pendingNames(f);
        const QStringList before = positions("R0001");
        const int documents = sqlCount("TabMain");
        const int nodes = sqlCount("TabTV");
        QSignalSpy stored(&f, &FrmNew::MediaRowStored);
        const QMetaObject::Connection injector = connect(&f, &FrmNew::MediaRowStored, this, [](int i) {
            if (i == 1) Db::InjectFault({0, "INSERT INTO TabSerialNo"});
        });
        dlg.expect(NotSaved + "\ninjected failure");
        f.CmdSave_Click();
        QVERIFY(Db::FaultFired());
        Db::ClearFault();
        disconnect(injector);
        QCOMPARE(stored.count(), 1);
        QCOMPARE(dlg.shown.last().style, int(Dlg::vbCritical));
        QCOMPARE(errorTags(), QStringList{inFolder ? "SendNewCutFolder: FrmNew" : "SendNewCut_Idx: FrmNew"});
        QCOMPARE(sqlCount("TabMain"), documents);
        QCOMPARE(sqlCount("TabTV"), nodes);
        QCOMPARE(positions("R0001"), before);
        QCOMPARE(sqlCount("TabSerialNo"), before.size());
        QCOMPARE(filesIn(fx.mediaDir), QStringList());
        for (const QString& n : names) QVERIFY(QFileInfo::exists(ModHeader::TempDir + n));
        QVERIFY(IsLoaded<FrmNew>());
        QCOMPARE(pendingNames(f), names);

        // Nothing was left half-done: the same save now goes through.
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(sqlCount("TabSerialNo"), before.size() + 3);
        QCOMPARE(filesIn(fx.mediaDir).size(), inFolder ? 3 : 0);
    }

    // A server connection lost halfway through a new document's filing: the server rolls the
    // transaction back, so nothing is filed; the next save connects afresh and goes through. No
    // statement is run on the lost connection (Qt would say so on standard error).
    void connectionLostMidSave() {
        Fixture fx;
        if (!Fixture::onServer()) QSKIP("a server only");
        QTest::failOnWarning(QRegularExpression("database not open"));
        TestDialogs dlg;
        TestModal modal;
        ready();
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.OptFolder->click();
        pickThree(fx, f, dlg, modal);
        const int documents = sqlCount("TabMain");
        const int nodes = sqlCount("TabTV");
        const QMetaObject::Connection killer = connect(&f, &FrmNew::MediaRowStored, this, [&](int i) {
            if (i != 1) return;
            QVERIFY(Fixture::serverExec("postgres", QString("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                            "WHERE datname = '%1' AND application_name = 'Quorvane'")
                                                        .arg(fx.serverDatabase)));
        });
        dlg.answer(Dlg::vbOK);
        f.CmdSave_Click();
        disconnect(killer);
        QVERIFY2(dlg.messages().last().startsWith(NotSaved), qPrintable(dlg.messages().last()));
        QCOMPARE(sqlCount("TabMain"), documents);
        QCOMPARE(sqlCount("TabTV"), nodes);
        QCOMPARE(sqlCount("TabSerialNo"), 0);
        QCOMPARE(filesIn(fx.mediaDir), QStringList());
        QVERIFY(IsLoaded<FrmNew>());

        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(sqlCount("TabMain"), documents + 1);
        QCOMPARE(sqlCount("TabSerialNo"), 3);
        QCOMPARE(filesIn(fx.mediaDir).size(), 3);
    }

    // A large confidential media is read and sealed before the filing takes the write lock:
    // another workstation writes its access-log row at once while the sealing runs, with no
    // busy wait at all, and the rows are written only once every media is sealed.
    void largeConfidentialMediaLeavesOthersFreeToWrite() {
        Fixture fx;
        TestDialogs dlg;
        ready();
        Form<FrmMainData>();
        FrmNew& f = openNew();
        f.OptEncrypt->click();
        // 200 MB of zeros without writing them: a sparse working copy.
        constexpr qint64 Size = qint64(200) << 20;
        const QString copy = ModHeader::TempDir + "131223140509.mp4";
        {
            QFile big(copy);
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(Size));
        }
        f.AppendPending(NewMediaRec{"131223140509.mp4", copy, "N/A", "N/A", "N/A", "02"});

        QStringList steps;
        bool othersWrote = false;
        connect(&f, &FrmNew::MediaSealed, this, [&](int i) {
            steps << QString("sealed %1").arg(i);
            const int waits = Db::BusyTimeout();
            Db::SetBusyTimeout(0);   // a lock held now would fail the write at once
            {
                Db::Session other;
                othersWrote = other.exec("INSERT INTO TabLog (UserId, Name, UserType, LogInDate, LogInTime, Wks) "
                                         "VALUES ('OT01', 'OTHER', '3', '2023-12-13', '14:05:09', 'WKS2')")
                                  .has_value();
            }
            Db::SetBusyTimeout(waits);
        });
        connect(&f, &FrmNew::MediaRowStored, this, [&](int i) { steps << QString("stored %1").arg(i); });
        dlg.expect(Saved);
        f.CmdSave_Click();
        QVERIFY(othersWrote);
        QCOMPARE(steps, (QStringList{"sealed 1", "stored 1"}));
        QCOMPARE(sqlCount("TabLog"), 1);
        const qint64 stored = sqlValue("SELECT LENGTH(FileName) FROM TabSerialNo").toLongLong();
        QVERIFY2(stored > Size && stored < Size + Size / 100, qPrintable(QString::number(stored)));
        QVERIFY(!QFile::exists(copy));
    }

    // A stored name that appeared in the media folder after the pick (another workstation):
    // that file stays as it was, and the media is filed under the next free name.
    void storedNameTakenAtSaveTime() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        FrmNew& f = newWithTwo(fx, dlg, modal, "a's bytes", "b's bytes");
        const QStringList names = pendingNames(f);
        QCOMPARE(names, (QStringList{"131223140509.png", "131223140509_2.png"}));
        // The first name is taken by another workstation; the next free one is the second
        // media's, which then takes the one after it.
        writeFile(fx.mediaDir + names[0], "another media's file");
        dlg.expect(Saved);
        f.CmdSave_Click();
        QCOMPARE(positions(sqlValue("SELECT SerialNo FROM TabMain").toString()),
                 (QStringList{"1:131223140509_2.png", "2:131223140509_2_2.png"}));
        QCOMPARE(readFile(fx.mediaDir + names[0]), QByteArray("another media's file"));
        QCOMPARE(readFile(fx.mediaDir + "131223140509_2.png"), QByteArray("a's bytes"));
        QCOMPARE(readFile(fx.mediaDir + "131223140509_2_2.png"), QByteArray("b's bytes"));
        QCOMPARE(sqlCount("TabErrLog"), 0);
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
    }

    // A copy that is refused (its working copy is gone) stops the save with one error-log row,
    // under the save's tag, and leaves no file in the media folder.
    void refusedCopyLogsOnce() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        FrmNew& f = newWithTwo(fx, dlg, modal);
        const QString gone = f.LstImejDir->List(1);
        QVERIFY(QFile::remove(gone));
        dlg.expect(NotSaved + "\nFile Not Found: " + gone);
        f.CmdSave_Click();
        QCOMPARE(sqlCount("TabMain"), 0);
        QCOMPARE(errorTags(), QStringList{"SendNewCutFolder: FrmNew"});
        QCOMPARE(filesIn(fx.mediaDir), QStringList());
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
    }

    // A save into a full disk is refused with the folder named, and without "try again": the
    // database's folder or the media folder, each on a small disk filled up.
    void fullDiskNamesTheFolder_data() {
        QTest::addColumn<bool>("databaseThere");
        QTest::newRow("database folder") << true;
        QTest::newRow("media folder") << false;
    }
    void fullDiskNamesTheFolder() {
        QFETCH(bool, databaseThere);
        Fixture fx;
        if (databaseThere && Fixture::onServer()) QSKIP("SQLite only: a server's disk is its own");
        SmallDisk disk;
        if (!disk.mounted) QSKIP("no small disk can be mounted here (not root); the database's full disk is also "
                                 "shown through the fault seam in FrmNew_test");
        TestDialogs dlg;
        TestModal modal;
        const QString db = disk.path() + "/archive.db";
        if (databaseThere) {
            QVERIFY(QFile::copy(fx.dbFile, db));
            Db::SetDatabaseFile(db);
        } else {
            ModHeader::ServerMediaPath = disk.path() + "/";
        }
        FrmNew& f = newWithTwo(fx, dlg, modal);
        QVERIFY(disk.fill());
        dlg.answer(Dlg::vbOK);
        f.CmdSave_Click();
        QCOMPARE(dlg.messages().last(), NotFiled + "\nThe disk holding the " +
                                            (databaseThere ? "database" : "media") + " folder " + disk.path() +
                                            " is full: nothing can be saved until space is made there.");
        QVERIFY(QFile::remove(disk.path() + "/filler"));
        QCOMPARE(sqlCount("TabMain"), 0);
        QCOMPARE(filesIn(ModHeader::ServerMediaPath), QStringList());
        if (databaseThere) Db::SetDatabaseFile(fx.dbFile);
    }

    // Two workstations, each a process with its own program folder, file documents with media
    // into one category of one archive at the same time, under the same clock second: the
    // first documents of both were picked before either saved, so both want the same names.
    // Every save succeeds, every row names a file of its own that holds its own bytes.
    void workstationsFileAtOnce() {
        Fixture fx;
        seed();
        const auto other = startThisProgram("otherWorkstation", {"QV_SHARED_DB=" + fx.shared(),
                                                                 "QV_SHARED_MEDIA=" + fx.mediaDir,
                                                                 "QV_BARRIER=" + fx.home + "/barrier"});
        QVERIFY(other->waitForStarted());
        fileDocuments(fx, "A", fx.home + "/barrier");
        QVERIFY(other->waitForFinished(120000));
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(other->exitCode(), 0);

        QCOMPARE(sqlCount("TabMain"), 2 * Documents);
        // Every document got a position and a tree key of its own, one after another.
        QCOMPARE(sqlValue("SELECT COUNT(DISTINCT TvIdx) FROM TabMain WHERE CatId = 'C01'").toInt(), 2 * Documents);
        QCOMPARE(sqlValue("SELECT MAX(TvIdx) FROM TabMain").toString(), Keys::TvIdx(2 * Documents));
        QCOMPARE(sqlValue("SELECT COUNT(DISTINCT tvid) FROM TabTV WHERE Rec = 1").toInt(), 2 * Documents);
        const auto rows = sqlRows("SELECT SerialNo, tIndex, FileWithExt FROM TabSerialNo");
        QCOMPARE(int(rows.size()), 2 * Documents * 2);
        QStringList named;
        for (const Db::Row& r : rows) {
            named << r.text("FileWithExt");
            QCOMPARE(readFile(fx.mediaDir + r.text("FileWithExt")), mediaBytes(r.text("SerialNo"), r.text("tIndex")));
        }
        named.sort();
        // One file per row, none left over: A1 and B1 both wanted 131223140509.txt and
        // 131223140509_2.txt, and got four files.
        QCOMPARE(filesIn(fx.mediaDir), named);
    }
    // The other workstation of workstationsFileAtOnce.
    void otherWorkstation() {
        if (qEnvironmentVariableIsEmpty("QV_SHARED_DB")) QSKIP("run by workstationsFileAtOnce");
        Fixture fx(false);
        Fixture::connectTo(qEnvironmentVariable("QV_SHARED_DB"));
        fileDocuments(fx, "B", qEnvironmentVariable("QV_BARRIER"), qEnvironmentVariable("QV_SHARED_MEDIA"));
    }

    // Workstations, each a process of its own, file documents (half of them sealed into the
    // database) while this one repairs the archive again and again. Whatever each save was
    // told is true: a filed document is there whole with its own bytes, a refused one left no
    // row and no file, no two rows name one file, and the archive checks clean.
    void repairWhileWorkstationsFile() {
        SQLITE_ONLY("the file repair");
        Fixture fx;
        seed();
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 1; w <= RepairWriters; ++w) {
            writers.push_back(startThisProgram("repairingWorkstation",
                                               {"QV_SHARED_DB=" + fx.shared(), "QV_SHARED_MEDIA=" + fx.mediaDir,
                                                "QV_SHARED_KEY=" + ModHeader::KeyFile,
                                                "QV_OUTCOMES=" + fx.home + QString("/outcomes-%1").arg(w)}));
            QVERIFY(writers.back()->waitForStarted());
        }
        // Every repair rebuilds the file, as it would a damaged one.
        Db::InjectFault({0, "PRAGMA main.integrity_check", 11, "found damaged", 1 << 30});
        int repairs = 0;
        auto running = [&] {
            for (auto& p : writers)
                if (p->state() != QProcess::NotRunning) return true;
            return false;
        };
        while (running()) {
            if (ModErrLog::RepairDatabase()) ++repairs;
            QTest::qWait(250);
        }
        Db::ClearFault();
        for (auto& p : writers) QCOMPARE(p->exitCode(), 0);
        QVERIFY2(repairs >= 3, qPrintable(QString::number(repairs)));
        QCOMPARE(Db::CheckIntegrity(fx.dbFile).has_value(), false);

        QStringList filed, refused;
        for (int w = 1; w <= RepairWriters; ++w)
            for (const QByteArray& line : readFile(fx.home + QString("/outcomes-%1").arg(w)).split('\n'))
                if (!line.isEmpty()) (line.split(' ').value(1) == "filed" ? filed : refused) << QString::fromUtf8(line.split(' ').front());
        QCOMPARE(filed.size() + refused.size(), RepairWriters * RepairDocuments);
        for (const QString& serial : filed) {
            QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {serial}).toInt(), 1);
            const auto rows = sqlRows("SELECT tIndex, FileName, FileWithExt, Folder FROM TabSerialNo WHERE SerialNo = ? "
                                      "ORDER BY CAST(tIndex AS INTEGER)", {serial});
            QCOMPARE(int(rows.size()), 2);
            for (const Db::Row& r : rows) {
                const QByteArray bytes = r.value("Folder").toBool() ? readFile(fx.mediaDir + r.text("FileWithExt"))
                                                                    : Cipher::Decrypt(r.value("FileName").toByteArray()).value_or("");
                QVERIFY2(bytes == mediaBytes(serial, r.text("tIndex")), qPrintable(serial + " " + r.text("FileWithExt")));
            }
        }
        for (const QString& serial : refused) {
            const QString told = sqlValue("SELECT ErrDesc FROM TabErrLog ORDER BY rowid DESC").toString();
            QVERIFY2(sqlValue("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {serial}).toInt() == 0, qPrintable(serial + ": " + told));
            QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = ?", {serial}).toInt(), 0);
        }
        QCOMPARE(sqlCount("TabMain"), int(filed.size()));
        // The files are exactly those the media-folder rows name, each named once.
        QStringList named;
        for (const Db::Row& r : sqlRows("SELECT FileWithExt FROM TabSerialNo WHERE Folder = ?", {true}))
            named << r.text("FileWithExt");
        named.sort();
        QCOMPARE(filesIn(fx.mediaDir), named);
    }
    // One workstation of repairWhileWorkstationsFile.
    void repairingWorkstation() {
        if (qEnvironmentVariableIsEmpty("QV_OUTCOMES")) QSKIP("run by repairWhileWorkstationsFile");
        Fixture fx(false);
        Fixture::connectTo(qEnvironmentVariable("QV_SHARED_DB"));
        ModHeader::ServerMediaPath = qEnvironmentVariable("QV_SHARED_MEDIA");
        Cipher::SetKeyFile(qEnvironmentVariable("QV_SHARED_KEY"));
        fileWhateverHappens(fx, QFileInfo(qEnvironmentVariable("QV_OUTCOMES")).fileName().section('-', 1).prepend("W").append('-'),
                            qEnvironmentVariable("QV_OUTCOMES"));
    }

    // A save killed after its copies and before its commit leaves them noted; the next start
    // removes those and only those: not a file a row names, not another workstation's copy
    // for a save of its own, not what another workstation's list notes.
    void killedSaveLeavesNoOrphans() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        FrmNew& f = newWithTwo(fx, dlg, modal);
        writeFile(fx.mediaDir + "m1.jpg", "filed media");
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, "
            "UserInsert) VALUES ('R1', '1', NULL, 'm1.jpg', ?, '01', 'N/A', 'N/A', 'N/A', 'X')",
            {true});
        writeFile(fx.mediaDir + "131223140510.png", "another workstation's copy, not yet committed");
        writeFile(fx.home + "/other/MediaPending.lst", "131223140510.png\n");
        // The crash: the copies made and noted, the transaction never ended.
        QVERIFY(f.PrepareMediaFiles());
        const QStringList copies = f.StoredNames;
        QCOMPARE(copies, (QStringList{"131223140509.png", "131223140509_2.png"}));
        QCOMPARE(filesIn(fx.mediaDir).size(), 4);
        // A committed save whose list was never emptied names a filed media too.
        PendingFiles::Note(copies + QStringList{"m1.jpg", "../QV.ini"});
        Forms::unloadAll();

        QCOMPARE(PendingFiles::Recover(), 2);
        QCOMPARE(filesIn(fx.mediaDir), (QStringList{"131223140510.png", "m1.jpg"}));
        QVERIFY(QFile::exists(fx.home + "/QV.ini"));
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
        QCOMPARE(readFile(fx.home + "/other/MediaPending.lst"), QByteArray("131223140510.png\n"));
        QCOMPARE(sqlCount("TabErrLog"), 0);
        QCOMPARE(PendingFiles::Recover(), 0);   // nothing listed: nothing to do
    }
    // Confidential media get their stored names by the same clock rule, but no file: a folder
    // save in the same second takes the same names. Killed inside its transaction, it leaves
    // its copies; the next start removes them, and nothing a media-folder row names.
    void killedSaveBesideConfidentialNames() {
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        FrmNew& sealed = newWithTwo(fx, dlg, modal, "secret a", "secret b");
        sealed.OptManual->click();
        sealed.TxtNoSiri->setText("SECRET-1");
        sealed.OptEncrypt->click();
        dlg.expect(Saved);
        sealed.CmdSave_Click();
        Forms::unloadAll();
        const QStringList names{"131223140509.png", "131223140509_2.png"};
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSerialNo WHERE Folder = 0 AND FileWithExt IN (?, ?)",
                          {names[0], names[1]}).toInt(), 2);
        QCOMPARE(filesIn(fx.mediaDir), QStringList());
        writeFile(fx.mediaDir + "m1.jpg", "filed media");
        sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, "
            "UserInsert) VALUES ('R1', '1', NULL, 'm1.jpg', ?, '01', 'N/A', 'N/A', 'N/A', 'X')",
            {true});

        Form<FrmMainData>();
        FrmNew& f = openNew();
        pick(f, dlg, modal, sourceFile(fx, "c.png"));
        pick(f, dlg, modal, sourceFile(fx, "d.png"));
        // The crash: the copies made under the confidential media's names, the transaction never ended.
        QVERIFY(f.PrepareMediaFiles());
        QCOMPARE(f.StoredNames, names);
        PendingFiles::Note(f.StoredNames + QStringList{"m1.jpg"});
        Forms::unloadAll();

        QCOMPARE(PendingFiles::Recover(), 2);
        QCOMPARE(filesIn(fx.mediaDir), QStringList{"m1.jpg"});
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
        QCOMPARE(sqlValue("SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = 'SECRET-1'").toInt(), 2);
        QCOMPARE(sqlCount("TabErrLog"), 0);
    }

    // The connection lost at COMMIT, before the server saw it: a new connection finds no rows, so
    // the user is told nothing was filed and the copies go. When that cannot be asked either,
    // the user is told the save is not confirmed, and the copies stay, listed for the next start,
    // through a later save; that start removes them, as no row names them. Lost after the
    // server committed: the new connection finds this save's rows, so the user is told it was
    // filed and every file a row names stays, through the next start.
    void commitWithoutAnswer_data() {
        QTest::addColumn<int>("failures");   // the save's COMMIT, then the check's
        QTest::addColumn<QString>("landed");  // "": not committed; else what the committed save filed
        QTest::newRow("checked: not filed") << 1 << "";
        QTest::newRow("cannot be checked") << 2 << "";
        QTest::newRow("landed: a new document") << 1 << "new";
        QTest::newRow("landed: files added to a document") << 1 << "added files";
        QTest::newRow("landed: sealed media added to a document") << 1 << "added sealed";
    }
    void commitWithoutAnswer() {
        QFETCH(int, failures);
        QFETCH(QString, landed);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        if (!landed.isEmpty()) {
            const bool added = landed.startsWith("added"), inFolder = landed != "added sealed";
            ready();
            Form<FrmMainData>();
            FrmNew& f = added ? openAddMedia("R0001", 2, inFolder, 2, 0) : openNew();
            pick(f, dlg, modal, sourceFile(fx, "a.png"));
            pick(f, dlg, modal, sourceFile(fx, "b.png"));
            const QStringList names = pendingNames(f);
            QVERIFY(!ArchiveKey::Check());   // the key's check value is noted before, by its own commit
            Db::Fault lost{0, "COMMIT", Db::ServerErrorNumber("08006"), "server closed the connection unexpectedly"};
            lost.afterStep = true;
            Db::InjectFault(lost);
            dlg.expect(Saved);
            f.CmdSave_Click();
            QVERIFY(Db::FaultFired());
            Db::ClearFault();
            QVERIFY(!IsLoaded<FrmNew>());
            // The lost connection, for the administrator (the document shown again after the
            // save may log what this fixture's document lacks).
            QCOMPARE(errorTags().first(), QString("CmdSave: FrmNew"));
            QCOMPARE(errorTags().count("CmdSave: FrmNew"), 1);
            const QString serial = added ? QString("R0001") : sqlValue("SELECT SerialNo FROM TabMain").toString();
            QCOMPARE(positions(serial).mid(added ? 2 : 0),
                     (QStringList{QString("%1:%2").arg(added ? 3 : 1).arg(names[0]),
                                  QString("%1:%2").arg(added ? 4 : 2).arg(names[1])}));
            Forms::unloadAll();
            PendingFiles::Recover();   // the next start
            QCOMPARE(filesIn(fx.mediaDir), inFolder ? names : QStringList());
            QVERIFY(!QFile::exists(PendingFiles::ListPath()));
            return;
        }
        FrmNew& f = newWithTwo(fx, dlg, modal);
        const QStringList working{f.LstImejDir->List(0), f.LstImejDir->List(1)};
        Db::Fault lost{0, "COMMIT", Db::ServerErrorNumber("08006"), "server closed the connection unexpectedly"};
        lost.times = failures;
        Db::InjectFault(lost);
        dlg.expect(failures == 1 ? NotSaved : Unconfirmed);
        f.CmdSave_Click();
        Db::ClearFault();
        QCOMPARE(sqlCount("TabMain"), 0);
        QVERIFY(IsLoaded<FrmNew>());
        for (const QString& w : working) QVERIFY(QFile::exists(w));   // the pending media stay
        const QStringList copies{"131223140509.png", "131223140509_2.png"};
        if (failures == 1) {
            QCOMPARE(filesIn(fx.mediaDir), QStringList());
            QVERIFY(!QFile::exists(PendingFiles::ListPath()));
            QCOMPARE(errorTags(), QStringList{"CmdSave: FrmNew"});
            return;
        }
        QCOMPARE(filesIn(fx.mediaDir), copies);
        QCOMPARE(errorTags(), (QStringList{"CmdSave: FrmNew", "CmdSave: FrmNew"}));
        // A save after it keeps them listed: they are not its own to settle.
        Unload<FrmNew>();
        Clock::SetFixed(QDateTime(QDate(2023, 12, 13), QTime(14, 5, 10)));
        FrmNew& again = openNew();
        pick(again, dlg, modal, sourceFile(fx, "c.png"));
        dlg.expect(Saved);
        again.CmdSave_Click();
        QCOMPARE(readFile(PendingFiles::ListPath()), QByteArray("131223140509.png\n131223140509_2.png\n"));
        const QString filed = sqlValue("SELECT FileWithExt FROM TabSerialNo").toString();
        Forms::unloadAll();
        QCOMPARE(PendingFiles::Recover(), 2);   // the next start
        QCOMPARE(filesIn(fx.mediaDir), QStringList{filed});
        QVERIFY(!QFile::exists(PendingFiles::ListPath()));
    }

    // The media go to the document the window was opened for, and only for its owner or an
    // administrator.
    void addedMediaGoToTheDocumentOpened_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("owner") << "3" << true << true;
        QTest::newRow("administrator") << "1" << false << true;
        QTest::newRow("moderator, another's document") << "2" << false << false;
    }
    void addedMediaGoToTheDocumentOpened() {
        QFETCH(QString, level);
        QFETCH(bool, owner);
        QFETCH(bool, allowed);
        Fixture fx;
        TestDialogs dlg;
        TestModal modal;
        seed();
        login(level);
        fixClock();
        FrmNew& f = openAddMedia("R0001", 1, true, 1, 0);
        if (!owner) sql("UPDATE TabMain SET UserInsert = 'SOMEONE ELSE'");
        pick(f, dlg, modal, sourceFile(fx, "a.png"));
        const QString name = f.LstImej->List(0);
        ModHeader::CurNodeText = "R0002";   // another node clicked since
        dlg.expect(allowed ? Saved : "You are not allowed to add record managed by other user !");
        f.CmdSave_Click();
        QCOMPARE(positions("R0001"), allowed ? QStringList({"1:m1.jpg", "2:" + name}) : QStringList{"1:m1.jpg"});
        QCOMPARE(positions("R0002"), QStringList());
        QCOMPARE(filesIn(fx.mediaDir), allowed ? QStringList{name} : QStringList());
        QCOMPARE(filesIn(ModHeader::TempDir).contains(name), !allowed);
    }
};

QTEST_MAIN(MediaRowsTest)
#include "MediaRows_test.moc"
