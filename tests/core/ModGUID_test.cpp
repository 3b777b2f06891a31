/*
 * Checks ModGUID's two helpers. Each generated identifier must be 32 uppercase hex characters and
 * unrepeated. ClearFolder must remove a folder's files but keep its subfolders, and must return
 * false for a missing or empty path or when a file will not go. Every test works inside its own
 * QTemporaryDir.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QSet>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTest>

#include "Fixture.h"
#include "core/ModGUID.h"

class ModGUIDTest : public QObject {
    Q_OBJECT
private slots:
    void guidIsThirtyTwoUpperHexAndFresh() {
        QSet<QString> seen;
        // Anchored at both ends, so lowercase letters, dashes or braces anywhere in the string
        // fail the match.
        const QRegularExpression form("^[0-9A-F]{32}$");
        for (int i = 0; i < 200; ++i) {
            const QString g = ModGUID::NewGUIDString();
            QVERIFY2(form.match(g).hasMatch(), qPrintable(g));
            seen.insert(g);
        }
        // The set drops duplicates, so a count of 200 means no two of the 200 strings were equal.
        QCOMPARE(seen.size(), 200);
    }

    void clearFolderDeletesFilesKeepsSubfolders() {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        writeFile(d + "/a.jpg", "x");
        writeFile(d + "/b.txt", "y");
        QFile ro(d + "/readonly.pdf");
        QVERIFY(ro.open(QIODevice::WriteOnly));
        ro.close();
        // The owner may only read this file, yet the empty list checked below requires ClearFolder
        // to remove it.
        ro.setPermissions(QFile::ReadOwner);
        writeFile(d + "/sub/kept.txt", "z");
        QVERIFY(ModGUID::ClearFolder(d));
        // Hidden is included so a leftover dot-file would show up; sub is not a file, so it never
        // appears in this list.
        QCOMPARE(QDir(d).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFile::exists(d + "/sub/kept.txt"));
    }

    void clearFolderMissingOrStuck() {
        QTemporaryDir tmp;
        const QString missing = tmp.path() + "/nope";
        QVERIFY(!ModGUID::ClearFolder(missing));
        // A failed call must not create the missing folder as a side effect.
        QVERIFY(!QDir(missing).exists());
        QVERIFY(!ModGUID::ClearFolder(""));

        // A file the system refuses to delete: immutable for root, a read-only folder otherwise.
        const QString d = tmp.path() + "/locked";
        writeFile(d + "/stays.jpg", "x");
        writeFile(d + "/goes.jpg", "x");
        const bool root = geteuid() == 0;
        if (root) {
            if (QProcess::execute("chattr", {"+i", d + "/stays.jpg"}) != 0) QSKIP("no immutable files here");
        } else {
            // Without write permission on the folder, no file in it can be unlinked, so a non-root
            // user keeps both files.
            QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner);
        }
        const bool cleared = ModGUID::ClearFolder(d);
        // Permissions are restored before any check, so QTemporaryDir can still remove the tree if
        // a QVERIFY below fails.
        if (root) QProcess::execute("chattr", {"-i", d + "/stays.jpg"});
        else QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!cleared);
        QVERIFY(QFile::exists(d + "/stays.jpg"));
        // Only in the immutable case may the other file go, which shows ClearFolder carries on
        // past one failure.
        if (root) QVERIFY(!QFile::exists(d + "/goes.jpg"));
    }
};

QTEST_MAIN(ModGUIDTest)
#include "ModGUID_test.moc"
