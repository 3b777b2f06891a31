/*
 * Tests how a document's media list is loaded into ModHeader::ThumArr and how media stored in the
 * database are written out as files in the working folder. Each slot first builds a Setup, then
 * inserts TabMain and TabSerialNo rows through the helpers and names the document in
 * ModHeader::CurNodeText. It then calls ModCUT::SetPreThumCUT. The checks read the count in
 * MediaRecCount, the one-based entries of ThumArr, the files left in TempDir and the SubName tags
 * in TabErrLog. DisplayBlob and LoadProgress are also called directly, for a single position and
 * for the progress arithmetic.
 */
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "Fixture.h"
#include "Records.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "core/FrmLoad.h"
#include "core/ModHeader.h"
#include "platform/system/Cipher.h"
#include "platform/db/Db.h"
#include "records/ModCUT.h"

namespace {

// One TabSerialNo row as the tests write it, brace-initialised in field order. So {"DOC", "1",
// "a.txt"} lies in the media folder, has a NULL FileName, type "01" and no copy flag.
struct Media {
    QString serial{};
    QString index{};
    QString name{};
    bool folder = true;
    QByteArray blob{};   // what the FileName column holds (empty: NULL)
    QString type = "01";
    bool copy = false;
};

// Binds every value, so serials with quotes reach the table unchanged. Title, tDesc and Note are
// derived from the index (index "2" gives "TITLE 2", "DESC 2", "NOTE 2"), which the field checks
// rebuild. UserInsert is always 'NO01'.
void addMedia(const Media& m) {
    sql("INSERT INTO TabSerialNo (SerialNo, tIndex, FileName, FileWithExt, Folder, MediaiD, Title, tDesc, Note, COPY, "
        "UserInsert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'NO01')",
        {m.serial, m.index, m.blob.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(m.blob), m.name,
         m.folder, m.type, "TITLE " + m.index, "DESC " + m.index, "NOTE " + m.index, m.copy});
}

// Writes only the columns the rights check reads. The default owner equals login's default sysId,
// so a plain addDocument makes a document the logged-in user owns.
void addDocument(const QString& serial, const QString& owner = "NO01", bool isPublic = false) {
    sql("INSERT INTO TabMain (SerialNo, UserInsert, Allow2Public) VALUES (?, ?, ?)", {serial, owner, isPublic});
}

// Sets the two globals the byte-writing rights depend on. Going by the rights table below, level
// "1" gets any document's bytes, while "2" and "3" get only their own or public ones.
void login(const QString& level, const QString& sysId = "NO01") {
    ModHeader::UserLevel = level;
    ModHeader::UserSysId = sysId;
}

// Plain bytes no other row holds: a run of them found in the database file means they were
// stored in the clear.
QByteArray plainBytes(const char* tag, int size = 200000) {
    // Appends "tag:i;" with a rising i until the size is reached, then cuts to exactly that size.
    // Tag "A" gives "A:0;A:1;A:2;" and so on, so a slice taken from the middle carries counters no
    // other payload has.
    QByteArray b;
    for (int i = 0; b.size() < size; ++i) b += QByteArray(tag) + ":" + QByteArray::number(i) + ";";
    b.truncate(size);
    return b;
}

// Adds the write-ahead log and rollback journal to the main file, so bytes not yet checkpointed
// into the main file are searched too.
QByteArray databaseFileBytes(const Fixture& fx) {
    return readFile(fx.dbFile) + readFile(fx.dbFile + "-wal") + readFile(fx.dbFile + "-journal");
}

// Plain files only, sorted by name, so the expected lists hold names in sorted order and not in
// the order they were written.
QStringList workingFiles() { return QDir(ModHeader::TempDir).entryList(QDir::Files, QDir::Name); }

// Sorted by rowid, so the list keeps the order in which failures were logged; several tests
// compare that order exactly.
QStringList errorTags() {
    QStringList tags;
    for (const Db::Row& r : sqlRows("SELECT SubName FROM TabErrLog ORDER BY rowid")) tags << r.text("SubName");
    return tags;
}

// A fixture with the working folder, the picture folder and the catalogue window's progress bar.
struct Setup {
    // Declared as the first member, so the Fixture exists before the constructor body uses its
    // pictureDir.
    Fixture fx;
    Setup() {
        QDir().mkpath(ModHeader::TempDir);
        Pictures::WriteAll(fx.pictureDir);
        login("1");
        // Creating the catalogue form gives SetPreThumCUT the progress bar it moves while loading.
        Form<FrmMainData>();
    }
};

}  // namespace

// Each slot builds its own Setup, and each data row of a _data table runs its slot again from the
// start.
class ModCUTMediaTest : public QObject {
    Q_OBJECT
private slots:
    // Rows go in out of position order, with "10" sorting before "2" as text. The expected order
    // 1, 2, 10 shows that positions are ordered as numbers. The DOC-2 row must not be listed.
    void positionsLoadInOrderWithEveryField() {
        Setup s;
        addDocument("DOC-1");
        addMedia({"DOC-1", "10", "ten.pdf", true, {}, "04", false});
        addMedia({"DOC-1", "1", "one.jpg", true, {}, "01", false});
        addMedia({"DOC-1", "2", "two.mp4", false, Cipher::Encrypt("video bytes").value(), "02", true});
        addMedia({"DOC-2", "3", "other.jpg"});
        ModHeader::CurNodeText = "DOC-1";
        // Preset to a wrong value so the check below proves the load recounts and does not add to
        // it.
        ModHeader::MediaRecCount = 9;
        // Counts the texts the please-wait window has shown so far; exactly one more must appear
        // after the load.
        const qsizetype waits = FrmLoad::shownTexts.size();

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 3);
        // One more than the item count, because slot 0 is never filled and items start at 1.
        QCOMPARE(int(ModHeader::ThumArr.size()), 4);
        const QStringList indexes{"1", "2", "10"}, names{"one.jpg", "two.mp4", "ten.pdf"}, types{"01", "02", "04"};
        for (int k = 1; k <= 3; ++k) {
            const ThumRec& r = ModHeader::ThumArr[k];
            QCOMPARE(r.tIndex, indexes[k - 1]);
            QCOMPARE(r.FileWithExt, names[k - 1]);
            QCOMPARE(r.DispName, r.FileWithExt);
            QCOMPARE(r.SerialNo, QString("DOC-1"));
            // Only the second item, stored in the database and flagged as a copy, has Folder false
            // and COPY true.
            QCOMPARE(r.Folder, k != 2);
            QCOMPARE(r.MediaiD, types[k - 1]);
            QCOMPARE(r.Title, "TITLE " + indexes[k - 1]);
            QCOMPARE(r.tDesc, "DESC " + indexes[k - 1]);
            QCOMPARE(r.Note, "NOTE " + indexes[k - 1]);
            QCOMPARE(r.COPY, k == 2);
        }
        QCOMPARE(ModHeader::ThumArr[0].FileWithExt, QString());
        QCOMPARE(ModHeader::TempFileName, QString());
        QCOMPARE(FrmLoad::shownTexts.size(), waits + 1);   // the please-wait window came first
    }

    // A stale list of 5 and a count of 4 must shrink to just the empty slot 1. With no items the
    // progress bar keeps its 42, and the other document's stored bytes are not written out.
    void documentWithoutMedia() {
        Setup s;
        addDocument("EMPTY");
        addMedia({"OTHER", "1", "x.jpg", false, "bytes"});
        ModHeader::CurNodeText = "EMPTY";
        ModHeader::MediaRecCount = 4;
        ThumRec old;
        old.FileWithExt = old.DispName = "old.jpg";
        ModHeader::ThumArr.assign(5, old);
        Form<FrmMainData>().ProgBar->setValue(42);

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 0);
        QCOMPARE(int(ModHeader::ThumArr.size()), 2);
        QCOMPARE(ModHeader::ThumArr[1].FileWithExt, QString());
        QCOMPARE(Form<FrmMainData>().ProgBar->value(), 42);
        QVERIFY(workingFiles().isEmpty());
    }

    // Each expected value is k times 100/n rounded to two decimals, capped at 100. 100/6 rounds to
    // 16.67, so 5 of 6 is 83.35, and 6 of 6 is 100.02, capped. 100/600 rounds to 0.17, so 588
    // gives 99.96 and 589 gives 100.13, capped. The last item gives 100 even where 3 × 33.33 =
    // 99.99.
    void progress_data() {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("expected");
        QTest::newRow("one of one") << 1 << 1 << 100.0;
        QTest::newRow("1 of 3") << 1 << 3 << 33.33;
        QTest::newRow("2 of 3") << 2 << 3 << 66.66;
        QTest::newRow("3 of 3: the last is 100") << 3 << 3 << 100.0;
        QTest::newRow("5 of 6") << 5 << 6 << 83.35;
        QTest::newRow("6 of 6: 100.02 capped") << 6 << 6 << 100.0;
        QTest::newRow("6 of 7: 85.74") << 6 << 7 << 85.74;
        QTest::newRow("589 of 600: 100.13 capped") << 589 << 600 << 100.0;
        QTest::newRow("588 of 600") << 588 << 600 << 99.96;
    }
    void progress() {
        QFETCH(int, k);
        QFETCH(int, n);
        // QCOMPARE on doubles compares fuzzily, so a computed 66.66 with binary rounding error
        // still matches.
        QFETCH(double, expected);
        QCOMPARE(ModCUT::LoadProgress(k, n), expected);
    }

    void progressBarFollowsTheLoad() {
        Setup s;
        // The three items lie in the media folder and no document row exists, so only listing and
        // progress happen, and no bytes are written.
        for (int i = 1; i <= 3; ++i) addMedia({"DOC", QString::number(i), QString("m%1.jpg").arg(i)});
        ModHeader::CurNodeText = "DOC";
        QProgressBar* bar = Form<FrmMainData>().ProgBar;
        bar->setValue(0);
        QSignalSpy spy(bar, &QProgressBar::valueChanged);
        ModCUT::SetPreThumCUT();
        QList<int> values;
        for (const QList<QVariant>& v : spy) values << v[0].toInt();
        // Painted at most every few tens of milliseconds: some of the rows' values, always the last.
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        // The whole-number bar can only show 33, 67 and 100 for 33.33, 66.66 and 100.
        for (int v : values) QVERIFY2(QList<int>({33, 67, 100}).contains(v), qPrintable(QString::number(v)));
    }

    // Stored media come out byte for byte into the working folder, private to the user; sealed
    // ones never lie in the database file in the clear; media in the media folder stay there.
    void storedMediaComeOutWhole() {
        // The secret is sealed with Cipher::Encrypt before it is stored. The legacy payload is
        // stored as plain bytes, like a row of an older program. Both must come out as their exact
        // plain bytes.
        Setup s;
        const QByteArray secret = plainBytes("CONFIDENTIAL-MEMO"), legacy = plainBytes("OLDER-PROGRAM-ROW", 70000);
        addDocument("DOC");
        addMedia({"DOC", "1", "in-folder.jpg", true});
        addMedia({"DOC", "2", "memo.pdf", false, Cipher::Encrypt(secret).value(), "04"});
        addMedia({"DOC", "3", "legacy.doc", false, legacy, "06"});
        writeFile(s.fx.mediaDir + "in-folder.jpg", "jpeg bytes");
        ModHeader::CurNodeText = "DOC";

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 3);
        QCOMPARE(workingFiles(), (QStringList{"legacy.doc", "memo.pdf"}));
        QCOMPARE(readFile(ModHeader::TempDir + "memo.pdf"), secret);
        QCOMPARE(readFile(ModHeader::TempDir + "legacy.doc"), legacy);
        // Each written file must carry owner read and write rights and no rights for group or
        // others.
        for (const QString& f : workingFiles())
            QCOMPARE(QFileInfo(ModHeader::TempDir + f).permissions(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QCOMPARE(errorTags(), QStringList());
        // From here the check reads the raw database file, which needs the SQLite backend.
        SQLITE_ONLY("reads the database file");
        const QByteArray raw = databaseFileBytes(s.fx);
        // A 48-byte slice from inside the plain secret must appear nowhere in the database file or
        // its companions.
        QVERIFY(!raw.contains(secret.mid(5000, 48)));
        QVERIFY(raw.contains(legacy.mid(5000, 48)));   // the search does find a run stored in the clear
    }

    // Administrators get any document's bytes. End users get their own and public ones, and
    // moderators are refused another's private document. Without a document row, nobody's bytes
    // are written.
    void onlyUsersWithTheRightGetTheBytes_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("written");
        QTest::newRow("administrator, another's private document") << "1" << "OT02" << false << true;
        QTest::newRow("end user, own document") << "3" << "NO01" << false << true;
        QTest::newRow("end user, another's public document") << "3" << "OT02" << true << true;
        QTest::newRow("end user, another's private document") << "3" << "OT02" << false << false;
        QTest::newRow("moderator, another's private document") << "2" << "OT02" << false << false;
        QTest::newRow("no document row") << "3" << "" << false << false;
    }
    void onlyUsersWithTheRightGetTheBytes() {
        QFETCH(QString, level);
        QFETCH(QString, owner);
        QFETCH(bool, isPublic);
        QFETCH(bool, written);
        Setup s;
        if (!owner.isEmpty()) addDocument("DOC", owner, isPublic);
        addMedia({"DOC", "1", "memo.pdf", false, Cipher::Encrypt("secret").value(), "04"});
        addMedia({"DOC", "2", "photo.jpg", true});
        login(level, "NO01");
        // The window's own idea of the document does not count: only its stored row does.
        ModHeader::DocOwner = "NO01";
        ModHeader::DocPublic = true;
        Form<FrmMainData>().ChkPublic->setChecked(true);
        ModHeader::CurNodeText = "DOC";

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 2);   // the item is listed either way
        QCOMPARE(ModHeader::ThumArr[1].DispName, QString("memo.pdf"));
        QCOMPARE(workingFiles(), written ? QStringList{"memo.pdf"} : QStringList());
        // DisplayBlob takes the position as a number here and as text in
        // displayBlobOfAMissingPosition; both must reach the same row.
        QCOMPARE(ModCUT::DisplayBlob("DOC", 1), written);
        // A .tmp name is chosen whether or not the user has the right; only the file's existence
        // depends on it.
        QCOMPARE(ModHeader::TempFileName.endsWith(".tmp"), true);
        QCOMPARE(QFileInfo::exists(ModHeader::TempDir + ModHeader::TempFileName), written);
        QCOMPARE(errorTags(), QStringList());
    }

    // The serial holds quotes and starts with "R" and "R'1", which other rows use. Only the row
    // whose serial is equal, as a bound value, may load or be written out.
    void quotedSerialLoadsOnlyItsOwnMedia() {
        Setup s;
        const QString serial = "R'1' OR '1'='1";
        addDocument(serial);
        addDocument("R");
        addMedia({serial, "1", "own.jpg", false, Cipher::Encrypt("own").value()});
        addMedia({"R", "1", "other.jpg", false, Cipher::Encrypt("other").value()});
        addMedia({"R'1", "2", "near.jpg"});
        ModHeader::CurNodeText = serial;
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 1);
        QCOMPARE(ModHeader::ThumArr[1].FileWithExt, QString("own.jpg"));
        QCOMPARE(readFile(ModHeader::TempDir + "own.jpg"), QByteArray("own"));
        QCOMPARE(workingFiles(), QStringList{"own.jpg"});
    }

    // Each stored item is read from its own row, not from the place it takes in the list: a gap
    // in the positions does not shift the bytes.
    void positionsWithAGap() {
        // Position 4 is the third item. Reading bytes by list place 3 would find no row, and the
        // checks show d.txt still gets its own bytes.
        Setup s;
        addDocument("DOC");
        addMedia({"DOC", "1", "a.txt", false, Cipher::Encrypt("first").value(), "04"});
        addMedia({"DOC", "2", "b.jpg", true});
        addMedia({"DOC", "4", "d.txt", false, Cipher::Encrypt("fourth").value(), "04"});
        ModHeader::CurNodeText = "DOC";
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 3);
        QCOMPARE(ModHeader::ThumArr[3].tIndex, QString("4"));
        QCOMPARE(readFile(ModHeader::TempDir + "d.txt"), QByteArray("fourth"));
        QCOMPARE(readFile(ModHeader::TempDir + "a.txt"), QByteArray("first"));
    }

    // A row that cannot be loaded ends the list: what is listed and counted are the items before
    // it, complete, and the failure is in the error log.
    void failedLoadKeepsCompleteItems_data() {
        // In each case the second row is the bad one. A duplicate stored name is logged only under
        // the load's tag. A NULL blob, and bytes that look sealed but do not open, are logged
        // first under DisplayBlob and then under the load.
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QByteArray>("secondBlob");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("same stored name twice") << "a.txt" << QByteArray("second")
                                                << QStringList{"ModCut: SetPreThumCUT"} << QStringList{"a.txt"};
        QTest::newRow("no bytes") << "b.txt" << QByteArray()
                                  << QStringList{"ModCut: DisplayBlob", "ModCut: SetPreThumCUT"} << QStringList{"a.txt"};
        QTest::newRow("sealed bytes altered") << "b.txt" << QByteArray("QVC1 not a sealed stream at all")
                                              << QStringList{"ModCut: DisplayBlob", "ModCut: SetPreThumCUT"}
                                              << QStringList{"a.txt"};
    }
    void failedLoadKeepsCompleteItems() {
        QFETCH(QString, secondName);
        QFETCH(QByteArray, secondBlob);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, files);
        Setup s;
        // The altered blob must pass the sealed test, so its failure comes from opening it and not
        // from being written out as plain bytes.
        QVERIFY(Cipher::IsSealed("QVC1 not a sealed stream at all"));
        addDocument("DOC");
        addMedia({"DOC", "1", "a.txt", false, Cipher::Encrypt("first").value(), "04"});
        addMedia({"DOC", "2", secondName, false, secondBlob, "04"});
        addMedia({"DOC", "3", "c.jpg", true});
        ModHeader::CurNodeText = "DOC";
        // A preset of 7 must fall to 1: the list stops at the bad row, and the later c.jpg is
        // never listed.
        ModHeader::MediaRecCount = 7;

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 1);
        QCOMPARE(int(ModHeader::ThumArr.size()), 2);
        QCOMPARE(ModHeader::ThumArr[1].FileWithExt, QString("a.txt"));
        QCOMPARE(errorTags(), tags);
        QCOMPARE(workingFiles(), files);
        // Nothing may be written above the working folder.
        QVERIFY(!QFileInfo::exists(ModHeader::TempDir + "../escape.txt"));
    }

    // A stored name no file can have stops nothing: the item is listed whole with its fault,
    // nothing of it is written out (its sealed bytes are not even opened), the error log has its
    // reason, and the media after it load. A name at the file systems' limit is no fault.
    void storedNameAtTheEdge_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");   // empty: the name loads
        // 251 'n's plus ".txt" is 255 bytes in ASCII, checked on the next line; prefixing one more
        // 'n' makes the 256-byte case.
        const QString longest = QString(251, 'n') + ".txt";
        QCOMPARE(QFile::encodeName(longest).size(), 255);
        // Each name is tried both as a folder item and as a stored item, so the fault does not
        // depend on whether there are bytes to write.
        for (const bool folder : {false, true}) {
            const char* where = folder ? "in the media folder" : "stored in the database";
            QTest::addRow("a path, %s", where) << "../escape.txt" << folder << "Folder Path In The Name";
            QTest::addRow("256 bytes, %s", where) << "n" + longest << folder << "Name Longer Than 255 Bytes";
            QTest::addRow("dot, %s", where) << "." << folder << "The Name Of A Folder";
            QTest::addRow("dot dot, %s", where) << ".." << folder << "The Name Of A Folder";
            QTest::addRow("255 bytes, %s", where) << longest << folder << QString();
        }
    }
    void storedNameAtTheEdge() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        Setup s;
        addDocument("DOC");
        addMedia({"DOC", "1", "a.txt", false, Cipher::Encrypt("first").value(), "04"});
        // A folder item gets no blob; a stored one gets sealed bytes that must stay unopened when
        // its name is refused.
        addMedia({"DOC", "2", name, folder, folder ? QByteArray() : Cipher::Encrypt("second").value(), "04"});
        addMedia({"DOC", "3", "c.txt", false, Cipher::Encrypt("third").value(), "04"});
        ModHeader::CurNodeText = "DOC";

        ModCUT::SetPreThumCUT();

        QCOMPARE(ModHeader::MediaRecCount, 3);
        QCOMPARE(int(ModHeader::ThumArr.size()), 4);
        const ThumRec& item = ModHeader::ThumArr[2];
        QCOMPARE(item.FileWithExt, name);
        QCOMPARE(item.DispName, name);
        QCOMPARE(item.Folder, folder);
        QCOMPARE(item.Title, QString("TITLE 2"));
        QCOMPARE(ModHeader::ThumArr[1].NameFault, QString());
        QCOMPARE(ModHeader::ThumArr[3].NameFault, QString());
        QCOMPARE(ModHeader::ThumArr[3].DispName, QString("c.txt"));
        QVERIFY(!QFileInfo::exists(ModHeader::TempDir + "../escape.txt"));
        if (reason.isEmpty()) {
            QCOMPARE(item.NameFault, QString());
            QCOMPARE(errorTags(), QStringList());
            // The 255-byte name sorts after "c.txt" because it starts with 'n', and it holds the
            // decrypted "second".
            const QStringList written = folder ? QStringList{"a.txt", "c.txt"} : QStringList{"a.txt", "c.txt", name};
            QCOMPARE(workingFiles(), written);
            if (!folder) QCOMPARE(readFile(ModHeader::TempDir + name), QByteArray("second"));
            return;
        }
        // The fault text is "Bad File Name (reason): name", and the same text is the log row's
        // ErrDesc.
        QCOMPARE(item.NameFault, QString("Bad File Name (%1): %2").arg(reason, name));
        QCOMPARE(errorTags(), QStringList{"ModCut: SetPreThumCUT"});
        QCOMPARE(sqlValue("SELECT ErrDesc FROM TabErrLog").toString(), item.NameFault);
        QCOMPARE(workingFiles(), (QStringList{"a.txt", "c.txt"}));
    }

    // The first row has a NULL blob, so the load fails on item 1. The count is 0, and the list
    // still holds slot 0 and an empty slot 1.
    void failureBeforeTheFirstItem() {
        Setup s;
        addDocument("DOC");
        addMedia({"DOC", "1", "a.txt", false, {}, "04"});
        ModHeader::CurNodeText = "DOC";
        ModHeader::MediaRecCount = 7;
        ModCUT::SetPreThumCUT();
        QCOMPARE(ModHeader::MediaRecCount, 0);
        QCOMPARE(int(ModHeader::ThumArr.size()), 2);
        QCOMPARE(ModHeader::ThumArr[1].FileWithExt, QString());

        ModHeader::MediaRecCount = 7;
        // The second run refuses the media query itself, so no DisplayBlob entry is added. The log
        // is not cleared in between, so both runs' entries are expected.
        Db::InjectFault({0, "FROM TabSerialNo", 1, "database is locked"});
        ModCUT::SetPreThumCUT();
        Db::ClearFault();
        QCOMPARE(ModHeader::MediaRecCount, 0);
        QCOMPARE(errorTags(), (QStringList{"ModCut: DisplayBlob", "ModCut: SetPreThumCUT", "ModCut: SetPreThumCUT"}));
    }

    // Position 3 has no row. The call still chooses a .tmp name but creates no file, and it logs
    // error number 3021 under DisplayBlob.
    void displayBlobOfAMissingPosition() {
        Setup s;
        addDocument("DOC");
        addMedia({"DOC", "1", "a.txt", false, Cipher::Encrypt("first").value(), "04"});
        QVERIFY(!ModCUT::DisplayBlob("DOC", 3));
        QVERIFY(ModHeader::TempFileName.endsWith(".tmp"));
        QVERIFY(!QFileInfo::exists(ModHeader::TempDir + ModHeader::TempFileName));
        QCOMPARE(errorTags(), QStringList{"ModCut: DisplayBlob"});
        QCOMPARE(sqlValue("SELECT ErrNo FROM TabErrLog").toInt(), 3021);

        // The position given as text finds row 1, and the decrypted bytes land in the file named
        // by TempFileName.
        QVERIFY(ModCUT::DisplayBlob("DOC", "1"));
        QCOMPARE(readFile(ModHeader::TempDir + ModHeader::TempFileName), QByteArray("first"));
    }
};

// Generates main(), which runs every private slot; the .moc include supplies the meta-object code
// for the class declared in this file.
QTEST_MAIN(ModCUTMediaTest)
#include "ModCUT_Media_test.moc"
