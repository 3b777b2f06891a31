/*
 * Tests for making and removing the program's working folder and for the please-wait window. The
 * folder tests check that MakeTempFolder empties what an earlier run left, creates the folder
 * owner-only even under a umask of 0, and refuses a plain file at its path; they also check that
 * DelTempFolder tolerates a missing folder. The window tests use FrmLoad::shownTexts to see what
 * each Display call showed and IsLoaded to see when the window is up.
 */
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "Fixture.h"
#include "core/FrmLoad.h"
#include "core/ModCopyFolder.h"
#include "core/ModHeader.h"

class ModCopyFolderTest : public QObject {
    Q_OBJECT
private slots:
    void makeEmptiesWhatAnEarlierRunLeft() {
        Fixture fx(false);
        writeFile(ModHeader::TempDir + "old.jpg", "left over");
        writeFile(ModHeader::TempDir + "sub/deeper.txt", "left over");
        QVERIFY(ModCopyFolder::MakeTempFolder());
        QVERIFY(QDir(ModHeader::TempFolder).exists());
        QCOMPARE(QDir(ModHeader::TempFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // 0x0077 covers the group and other bits of QFile::Permissions, so the folder must grant
        // nothing beyond its owner.
        QCOMPARE(QFileInfo(ModHeader::TempFolder).permissions() & 0x0077, QFile::Permissions());
    }

    // Watched from the program folder: the working folder appears with mode 0700 and its mode
    // never changes afterwards, so there is no moment at which it was open to others. A umask
    // of 0 would make any folder created with the default mode world-readable.
    void folderIsBornOwnerOnly() {
        Fixture fx(false);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // IN_ATTRIB is watched as well as IN_CREATE, so a chmod after creation would show up as a
        // second event.
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(fx.home).constData(), IN_CREATE | IN_ATTRIB) >= 0);
        // The mask is dropped only around the call and restored at once, so the rest of the test
        // process keeps its own.
        const mode_t oldMask = ::umask(0);
        const bool made = ModCopyFolder::MakeTempFolder();
        ::umask(oldMask);
        QVERIFY(made);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(ModHeader::TempFolder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));

        QStringList seen;
        alignas(inotify_event) char buf[4096];
        // The descriptor is non-blocking, so read drains the queued events and then fails instead
        // of waiting, which ends the loop.
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(p);
                if (ev->len && QString::fromLocal8Bit(ev->name) == QLatin1String("Temp"))
                    seen << ((ev->mask & IN_CREATE) ? QStringLiteral("created") : QStringLiteral("changed"));
                // Events vary in length: the fixed header is followed by len bytes of padded name.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        ::close(watch);
        // Exactly one event for Temp: it was created and its mode never changed afterwards.
        QCOMPARE(seen, QStringList{"created"});
    }

    void deleteRemovesFolderAndToleratesMissing() {
        Fixture fx(false);
        QVERIFY(ModCopyFolder::MakeTempFolder());
        writeFile(ModHeader::TempDir + "x.bin", "x");
        ModCopyFolder::DelTempFolder();
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
        ModCopyFolder::DelTempFolder();   // nothing there: still nothing, no error
        QVERIFY(!QFileInfo::exists(ModHeader::TempFolder));
    }

    void plainFileNamedTempStopsWithoutLooping() {
        Fixture fx(false);
        // A plain file where the folder belongs: making fails rather than retrying, and deleting
        // leaves the file's bytes as they were.
        writeFile(ModHeader::TempFolder, "not a folder");
        QVERIFY(!ModCopyFolder::MakeTempFolder());
        ModCopyFolder::DelTempFolder();
        QCOMPARE(readFile(ModHeader::TempFolder), QByteArray("not a folder"));
    }

    void pleaseWaitTextDoesNotCarryOver() {
        Fixture fx(false);
        FrmLoad::shownTexts.clear();
        Form<FrmLoad>().Label1->setText("Deleting Category. Please Wait...");
        FrmLoad::Display();
        FrmLoad::Display();
        // The label text set before the first Display is shown once; the second Display shows the
        // default text again.
        QCOMPARE(FrmLoad::shownTexts,
                 (QStringList{"Deleting Category. Please Wait...", "Data Retrieval. Please Wait...."}));
        QVERIFY(!IsLoaded<FrmLoad>());
        QCOMPARE(Form<FrmLoad>().Timer2->interval(), 500);
        QCOMPARE(Form<FrmLoad>().Timer1->interval(), 100);
    }

    // Work handed to the please-wait window runs once, while the window is up.
    void pleaseWaitRunsItsWorkWhileShown() {
        Fixture fx(false);
        int runs = 0;
        bool shown = false;
        FrmLoad::Display([&] {
            ++runs;
            shown = IsLoaded<FrmLoad>();
        });
        QCOMPARE(runs, 1);
        QVERIFY(shown);
        QVERIFY(!IsLoaded<FrmLoad>());
    }
};

QTEST_MAIN(ModCopyFolderTest)
#include "ModCopyFolder_test.moc"
