/*
 * Checks ModHeader's shared globals. reset must return every string to empty, every flag to false,
 * every counter and handle to zero, and empty both lists. Building the fixture without logging in
 * must leave every user and login value empty.
 */
#include <QTest>

#include "Fixture.h"
#include "core/ModHeader.h"

class ModHeaderTest : public QObject {
    Q_OBJECT
private slots:
    void resetRestoresStartValues() {
        using namespace ModHeader;
        // Every value is first made non-default, so a reset that skipped any one of them fails in
        // the loops below.
        ServerDBPath = DBPwd = FormatFilter = AppPath = "x";
        UserSysId = CurNodeKey = MediaPath = DateInsertEnd = CalDateText = "x";
        ChkAnyDoc = DocPublic = AddMediaMode = MediaSearchMode = CalCatStart = ThumNormalLayout = true;
        ChildCount = TotalDocs = CurThumIdx = CopyMode = InputMechanism = SearchCount = ToolBtnIdx = 5;
        TVhWnd = TVhWndSendTo = 77;
        ThumArr.resize(3);
        NewMediaList.resize(2);

        reset();

        for (const QString* s : {&ServerDBPath, &DBPwd, &FormatFilter, &AppPath, &UserSysId, &CurNodeKey,
                                 &MediaPath, &DateInsertEnd, &CalDateText})
            QCOMPARE(*s, QString());
        for (const bool* b : {&ChkAnyDoc, &DocPublic, &AddMediaMode, &MediaSearchMode, &CalCatStart, &ThumNormalLayout})
            QCOMPARE(*b, false);
        for (const int* n : {&ChildCount, &TotalDocs, &CurThumIdx, &CopyMode, &InputMechanism, &SearchCount, &ToolBtnIdx})
            QCOMPARE(*n, 0);
        QCOMPARE(TVhWnd, qintptr(0));
        QCOMPARE(TVhWndSendTo, qintptr(0));
        QVERIFY(ThumArr.empty());
        QVERIFY(NewMediaList.empty());
    }

    // Start-up reads settings but sets no login value: the close handler relies on an empty
    // login date and time to write no access-log row.
    void noLoginValuesBeforeLogin() {
        using namespace ModHeader;
        // Stale values are set before the fixture, so the check fails unless something during
        // start-up empties them.
        UserLevel = LoginDate = "left over";
        Fixture fx(false);
        // A non-empty database path shows the settings really were read, so the empty login values
        // are not just a start-up that never ran.
        QVERIFY(!ServerDBPath.isEmpty());
        for (const QString* s : {&UserLevel, &UserLevelName, &UserName, &UserSysId, &LoginDate, &LoginTime})
            QVERIFY(s->isEmpty());
        QCOMPARE(ChkAnyDoc, false);
    }
};

QTEST_MAIN(ModHeaderTest)
#include "ModHeader_test.moc"
