/*
 * Checks the sealing layer from the outside. Memory and file encryption must give blobs of a
 * predictable size that each form can open. Damaged, cut, reordered, foreign or plain blobs must
 * be refused, and a refusal must leave no file behind. Key files are created private, are never
 * overwritten and are not followed through links, and an opened file replaces whatever held its
 * name. The fixture installs the settings and the key file once, and init points Cipher back at
 * that key before each test because several tests repoint it.
 */
#include <QFileInfo>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "Fixture.h"
#include "app/FirstRun.h"
#include "platform/system/Cipher.h"

namespace {

// The chunk size the expected blob sizes and damage offsets assume Cipher cuts plain bytes into.
constexpr int Chunk = 64 * 1024;
// The damage rows and the header comparison use this split: bytes 0 to 3 are the magic and bytes 4
// to 27 the stream header.
constexpr int Prefix = 4 + 24;   // magic and stream header
// Each chunk adds this many bytes, so a blob is Prefix + chunks * TagLen + plain size; 5 MiB in 80
// chunks gives 28 + 1360 + 5242880.
constexpr int TagLen = 17;       // per chunk

// A fixed seed makes every data row's input the same from run to run; each byte is the low 8 bits
// of one generated word.
QByteArray randomBytes(qsizetype n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(g.generate() & 0xff);
    return b;
}

// lstat reports a link itself rather than its target, and the 07777 mask keeps the permission,
// setuid and sticky bits; a missing path gives -1.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The array is taken by value, so the caller's copy stays intact; only the lowest bit of one byte
// changes.
QByteArray flip(QByteArray b, qsizetype at) {
    b[at] = char(b[at] ^ 0x01);
    return b;
}

// qFail only records the failure, so an unread Key is still returned and the test goes on with it.
Cipher::Key keyOf(const QString& file) {
    Cipher::Key k;
    if (!k.read(file)) QTest::qFail(qPrintable("cannot read the key " + file), __FILE__, __LINE__);
    return k;
}

}  // namespace

class CipherTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> fx;
    // Taken once from Cipher::KeyFile in initTestCase.
    QString key;   // the key file the installed settings name

private slots:
    void initTestCase() {
        fx = std::make_unique<Fixture>(false);
        key = Cipher::KeyFile();
        QVERIFY(QFileInfo(key).size() == 32);   // the fixture made it
    }
    // keyProblems and aKeyReadOnceSealsAndTells call SetKeyFile with other paths; without this
    // reset, later tests would run under those keys.
    void init() { Cipher::SetKeyFile(key); }
    void cleanupTestCase() { fx.reset(); }

    void settingsNameTheKeyFileInTheProgramFolder() { QCOMPARE(key, fx->home + "/quorvane.key"); }

    void roundTrip_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunks");
        // Even empty input costs one chunk: 0 bytes seal to 28 + 17 = 45.
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("one chunk exactly") << Chunk << 1;
        // 65537 bytes spill one byte into a second chunk, while exactly 65536 fit in one, so no
        // empty extra chunk follows a full one.
        QTest::newRow("one chunk and a byte") << Chunk + 1 << 2;
        QTest::newRow("5 MiB") << 5 * 1024 * 1024 << 80;
    }
    // Memory and file forms make the same blobs, so either opens the other's.
    void roundTrip() {
        QFETCH(int, size);
        QFETCH(int, chunks);
        // Seeding with the size gives each row different bytes.
        const QByteArray plain = randomBytes(size, quint32(size));
        const std::optional<QByteArray> sealed = Cipher::Encrypt(plain);
        QVERIFY(sealed);
        QVERIFY(Cipher::IsSealed(*sealed));
        QCOMPARE(sealed->size(), Prefix + chunks * TagLen + size);
        QCOMPARE(Cipher::Decrypt(*sealed), plain);

        QTemporaryDir dir;
        writeFile(dir.filePath("in.bin"), plain);
        // Encrypt takes the key file named in the settings, while EncryptFile takes a Key read
        // here; equal sizes and mutual opening show one format.
        const std::optional<QByteArray> fromFile = Cipher::EncryptFile(dir.filePath("in.bin"), keyOf(key));
        QVERIFY(fromFile);
        QCOMPARE(fromFile->size(), sealed->size());
        QCOMPARE(Cipher::Decrypt(*fromFile), plain);
        // The blob sealed in memory is opened to a file, which crosses the two forms the other
        // way.
        QVERIFY(Cipher::DecryptToFile(*sealed, dir.filePath("out.bin")));
        QCOMPARE(readFile(dir.filePath("out.bin")), plain);
    }

    void damagedBlobIsRefused_data() {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<bool>("opens");
        // Three chunks: two full ones and a short final one.
        const QByteArray sealed = *Cipher::Encrypt(randomBytes(2 * Chunk + 100, 7));
        // full is the stored length of one full chunk; the third chunk holds 100 bytes plus its
        // tag.
        const int full = Chunk + TagLen;
        QTest::newRow("intact") << sealed << true;
        QTest::newRow("magic") << flip(sealed, 0) << false;
        // Offset 10 lies inside the stream header, which spans bytes 4 to 27.
        QTest::newRow("stream header") << flip(sealed, 10) << false;
        QTest::newRow("first chunk") << flip(sealed, Prefix + 5) << false;
        // The last byte of the second chunk's stored form.
        QTest::newRow("second chunk's tag") << flip(sealed, Prefix + 2 * full - 1) << false;
        QTest::newRow("last byte") << flip(sealed, sealed.size() - 1) << false;
        // Cutting exactly at a chunk boundary must still be caught, so the final chunk has to be
        // told apart from the others.
        QTest::newRow("final chunk dropped") << sealed.left(Prefix + 2 * full) << false;
        QTest::newRow("last byte dropped") << sealed.chopped(1) << false;
        QTest::newRow("header only") << sealed.left(Prefix) << false;
        QTest::newRow("header cut") << sealed.left(Prefix - 1) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("byte appended") << sealed + '\0' << false;
        // The plain bytes fill exactly one chunk, so the appended byte follows a final chunk that
        // is full.
        QTest::newRow("byte after a full final chunk") << *Cipher::Encrypt(randomBytes(Chunk, 8)) + '\0' << false;
        // Chunks one and two trade places with their tags intact; the refusal shows that each
        // chunk is bound to its position.
        QTest::newRow("chunks swapped") << sealed.left(Prefix) + sealed.mid(Prefix + full, full) +
                                               sealed.mid(Prefix, full) + sealed.mid(Prefix + 2 * full)
                                        << false;
        QTest::newRow("plain bytes") << QByteArray("%PDF-1.4 not sealed at all") << false;
    }
    // A refused blob leaves nothing behind in the folder, not even a part of the plain bytes.
    void damagedBlobIsRefused() {
        QFETCH(QByteArray, blob);
        QFETCH(bool, opens);
        QCOMPARE(Cipher::Decrypt(blob).has_value(), opens);
        QTemporaryDir dir;
        QCOMPARE(Cipher::DecryptToFile(blob, dir.filePath("out.pdf")), opens);
        // Hidden files are counted too, so a temporary file left by a refused write fails the
        // test; a success leaves exactly out.pdf.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), opens ? 1 : 0);
    }

    void keyProblems_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QByteArray>("keyBytes");   // null: no file
        QTest::addColumn<bool>("canSeal");
        QTest::newRow("another key") << true << randomBytes(32, 1) << true;
        QTest::newRow("no key file") << true << QByteArray() << false;
        // QByteArray("") is empty but not null, so a zero-byte key file is written; a null array
        // writes no file at all.
        QTest::newRow("empty key file") << true << QByteArray("") << false;
        QTest::newRow("short key file") << true << readFile(key).left(31) << false;
        QTest::newRow("long key file") << true << readFile(key) + 'x' << false;
        // With named false, SetKeyFile gets an empty path, so no key file is named.
        QTest::newRow("no setting") << false << QByteArray() << false;
    }
    // What was sealed under the installation's key opens under no other key file.
    void keyProblems() {
        QFETCH(bool, named);
        QFETCH(QByteArray, keyBytes);
        QFETCH(bool, canSeal);
        const QByteArray plain = randomBytes(Chunk + 3, 3);
        const QByteArray sealed = *Cipher::Encrypt(plain);
        QTemporaryDir dir;
        if (!keyBytes.isNull()) writeFile(dir.filePath("other.key"), keyBytes);
        Cipher::SetKeyFile(named ? dir.filePath("other.key") : QString());
        // The blob was sealed under the installed key, so none of the rows' key files opens it.
        QVERIFY(!Cipher::Decrypt(sealed));
        QVERIFY(!Cipher::DecryptToFile(sealed, dir.filePath("out.bin")));
        QVERIFY(!QFile::exists(dir.filePath("out.bin")));
        const std::optional<QByteArray> resealed = Cipher::Encrypt(plain);
        QCOMPARE(resealed.has_value(), canSeal);
        // A valid 32-byte key of another installation seals and opens its own blobs.
        if (resealed) QCOMPARE(Cipher::Decrypt(*resealed), plain);
    }

    void sealedBytesShowNothingOfThePlainOrTheKey() {
        const QByteArray phrase = "CONFIDENTIAL: board minutes, not for circulation. ";
        // 3 * 65536 / 50 gives 3932 repeats of the 50-byte phrase, 196600 bytes, which spans three
        // chunks.
        const QByteArray plain = phrase.repeated(3 * Chunk / int(phrase.size()));
        const QByteArray a = *Cipher::Encrypt(plain);
        const QByteArray b = *Cipher::Encrypt(plain);
        // Looking in the doubled phrase also covers the 8-byte runs that cross from one repeat
        // into the next.
        for (qsizetype i = 0; i < phrase.size(); ++i) {
            const QByteArray run = (phrase + phrase).mid(i, 8);
            QVERIFY2(!a.contains(run), run.constData());
        }
        QVERIFY(!a.contains(readFile(key)));
        // A fresh stream header each time: equal files do not give equal blobs.
        QVERIFY(a.mid(4, 24) != b.mid(4, 24));
        // Different headers must also change the ciphertext, not only the header bytes.
        QVERIFY(a.mid(Prefix, 64) != b.mid(Prefix, 64));
    }

    void keyFileIsPrivateAndNeverReplaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath("quorvane.key");
        QVERIFY(Cipher::CreateKeyFile(path));
        QCOMPARE(modeOf(path), 0600);
        const QByteArray first = readFile(path);
        QCOMPARE(first.size(), 32);

        // A second create on an existing path fails and leaves the first key unchanged.
        QVERIFY(!Cipher::CreateKeyFile(path));
        QCOMPARE(readFile(path), first);
        QVERIFY(Cipher::CreateKeyFile(dir.filePath("second.key")));
        QVERIFY(readFile(dir.filePath("second.key")) != first);

        // A link planted where the key goes is refused, not followed.
        QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("planted.key")));
        QVERIFY(!Cipher::CreateKeyFile(dir.filePath("planted.key")));
        // The link's target is not created through the link.
        QVERIFY(!QFile::exists(dir.filePath("elsewhere")));
        QVERIFY(!Cipher::CreateKeyFile(dir.filePath("missing/quorvane.key")));
        // The three entries are quorvane.key, second.key and the dangling planted.key;
        // QDir::System is needed to list a broken link.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 3);
    }

    void openedFileIsPrivateAndReplacesWhatWasThere() {
        const QByteArray plain = "sealed minutes";
        const QByteArray sealed = *Cipher::Encrypt(plain);
        QTemporaryDir dir;
        const QString out = dir.filePath("minutes.txt");
        QVERIFY(Cipher::DecryptToFile(sealed, out));
        QCOMPARE(modeOf(out), 0600);

        // A readable file of that name: replaced, and private afterwards.
        QFile::remove(out);
        writeFile(out, "old and longer contents");
        // Mode 0644, so the file is readable by group and others before it is replaced.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        QVERIFY(Cipher::DecryptToFile(sealed, out));
        QCOMPARE(readFile(out), plain);
        QCOMPARE(modeOf(out), 0600);

        // A link of that name: the link is replaced; the file it pointed at is untouched.
        const QString target = dir.filePath("victim");
        writeFile(target, "untouched");
        QFile::remove(out);
        QVERIFY(QFile::link(target, out));
        QVERIFY(Cipher::DecryptToFile(sealed, out));
        QCOMPARE(readFile(target), QByteArray("untouched"));
        QVERIFY(!QFileInfo(out).isSymLink());
        QCOMPARE(readFile(out), plain);
        QCOMPARE(modeOf(out), 0600);

        // Without the parent folder the file cannot be written, and the call fails.
        QVERIFY(!Cipher::DecryptToFile(sealed, dir.filePath("missing/minutes.txt")));
    }

    // What seals is the key as read, whatever the key file holds later; a blob's start tells
    // its key (damage further on does not hide it), and another key's blob is not taken as its.
    void aKeyReadOnceSealsAndTells() {
        QTemporaryDir dir;
        const QString otherFile = dir.filePath("other.key");
        QVERIFY(Cipher::CreateKeyFile(otherFile));
        const Cipher::Key mine = keyOf(key), other = keyOf(otherFile);
        const QByteArray plain = randomBytes(2 * Chunk + 10, 3);
        Cipher::SetKeyFile(otherFile);   // the key file the settings name now holds another key
        // With an explicit Key, Encrypt ignores the key file the settings name.
        const QByteArray sealed = *Cipher::Encrypt(plain, mine);
        QVERIFY(!Cipher::Decrypt(sealed));
        Cipher::SetKeyFile(key);
        QCOMPARE(Cipher::Decrypt(sealed), plain);

        // The probe covers the header plus one full first chunk: 28 + 65536 + 17 = 65581 bytes.
        QCOMPARE(Cipher::KeyProbeLength(), Prefix + Chunk + TagLen);
        const QByteArray start = sealed.left(Cipher::KeyProbeLength());
        QVERIFY(Cipher::SealedUnder(start, mine));
        // Only the first chunk is checked, so damage in the last byte does not stop recognition.
        QVERIFY(Cipher::SealedUnder(flip(sealed, sealed.size() - 1), mine));
        QVERIFY(!Cipher::SealedUnder(start, other));
        // Damage inside the first chunk makes the probe fail.
        QVERIFY(!Cipher::SealedUnder(flip(start, Prefix + 3), mine));
        // A blob of empty plain bytes is shorter than the probe length and is still recognised.
        QVERIFY(Cipher::SealedUnder(*Cipher::Encrypt("", other), other));
        // A default-constructed Key seals nothing, matches no blob and has no check value.
        QVERIFY(!Cipher::SealedUnder(start, Cipher::Key()));
        QVERIFY(!Cipher::Encrypt(plain, Cipher::Key()));
        QVERIFY(!Cipher::KeyCheck(Cipher::Key()));
        // KeyCheck gives the same result for a Key object and for the path it was read from.
        QCOMPARE(Cipher::KeyCheck(mine), Cipher::KeyCheck(key));
    }

    void encryptFileTakesOnlyRegularFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << QString("/nonexistent/file.pdf");
        QTest::newRow("folder") << QDir::tempPath();
        // /dev/zero never ends, so reading it would not finish; it is refused like the folder.
        QTest::newRow("endless device") << QString("/dev/zero");
    }
    void encryptFileTakesOnlyRegularFiles() {
        QFETCH(QString, path);
        QVERIFY(!Cipher::EncryptFile(path, keyOf(key)));
    }

    // A key left by an interrupted set-up may already seal media: the first run keeps it.
    void firstRunKeepsAKeyAlreadyThere() {
        QTemporaryDir dir;
        const QString home = dir.filePath("home");
        const QByteArray existing = randomBytes(32, 11);
        writeFile(home + "/quorvane.key", existing);
        QString password, message;
        // Prepare still reports Created when a key is already there, and it leaves the key's bytes
        // as they were.
        QCOMPARE(FirstRun::Prepare(home, password, message), FirstRun::Result::Created);
        QCOMPARE(readFile(home + "/quorvane.key"), existing);
    }
};

// Generates main(), which runs every private slot in declaration order.
QTEST_MAIN(CipherTest)
#include "Cipher_test.moc"
