#pragma once
// The document search window, "Search Document": a keyword, a category picked in the window's
// own tree, a document type, the owner limit and a date interval on one of two date kinds. Its
// button resets the catalogue window, checks the inputs, turns them into a case number and runs
// the query of ModSearch, which lists the hits in the catalogue window's tree.
//
// Shown modally by its openers; they set nothing before and read nothing after. The date picker
// writes the four date boxes (and their date variables) by name.
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "platform/widgets/Forms.h"
#include "platform/widgets/ListControls.h"
#include "platform/widgets/TreeView.h"

class FrmSearch : public QvForm {
    Q_OBJECT
public:
    FrmSearch();

    QvTreeView* TreeView = nullptr;     // the window's own category tree
    QFrame* Frame1 = nullptr;           // holds the owner options
    QRadioButton* OptOwn = nullptr;     // "Owned Doc"
    QRadioButton* OptAll = nullptr;     // "All"
    QLabel* LblKey = nullptr;
    QLineEdit* TxtKey = nullptr;        // the keyword
    QLabel* LblType = nullptr;
    QLineEdit* CmbType = nullptr;       // read-only: the category path picked in the tree
    QLabel* Label1 = nullptr;
    QvComboBox* CmbSource = nullptr;    // document type names, editable
    QvListBox* LstSourceId = nullptr;   // hidden: the SourceId of each CmbSource entry
    QLabel* Label2 = nullptr;
    QRadioButton* OptCatalog = nullptr; // "Catalog Date"
    QRadioButton* OptKeratan = nullptr; // "Document Date"
    QGroupBox* FrameDate = nullptr;     // "Catalog Date Interval"
    QPushButton* CmdCatStart = nullptr;
    QLineEdit* TxtCatStart = nullptr;   // read-only
    QPushButton* CmdCatEnd = nullptr;
    QLineEdit* TxtCatEnd = nullptr;     // read-only
    QGroupBox* FrameDateInsert = nullptr;   // "Document Date Interval"
    QPushButton* CmdDateStart = nullptr;
    QLineEdit* TxtDateStart = nullptr;  // accepts typing
    QPushButton* CmdDateEnd = nullptr;
    QLineEdit* TxtDateEnd = nullptr;    // accepts typing
    QToolButton* CmdSearch = nullptr;   // "Search Doc"
    QFrame* Shape1 = nullptr;           // decoration only
    QFrame* Shape2 = nullptr;
    QFrame* Shape3 = nullptr;

    // The key of the node last clicked in this window's tree ("" before any click). The
    // catalogue window's CurNodeKey is left alone: its own tree keeps its selection.
    QString SearchNodeKey;

    // The category texts the checks and the queries give a meaning: the box as opened, and
    // after a click on the tree's root. Both stand for every category.
    static inline const QString AllCategoriesOpened = QStringLiteral("[SEMUA KATEGORI]");
    static inline const QString AllCategoriesClicked = QStringLiteral("[ALL CATEGORY]");

    void Form_Load() override;
    // Fills CmbSource with the type names and LstSourceId with their ids, in name order. A
    // failure (logged as "SetComboSource: FrmSearch") keeps the entries read so far.
    void SetComboSource();
    // The root "R" and one node per category of TabTV (no document rows). A row whose parent has
    // no node stops the tree there (logged as "FormTreeSearch: FrmSearch").
    void FormTreeSearch();
    // Appends the window's four pictures to the catalogue window's ilSmallIcons and gives the
    // list to this tree, also as its state image list.
    void SetImageTVSearch();

    void CmbSource_Click();
    void LstSourceId_Click();
    void OptCatalog_Click();
    void OptKeratan_Click();
    void CmdCatStart_Click();
    void CmdCatEnd_Click();
    void CmdDateStart_Click();
    void CmdDateEnd_Click();
    // Writes the node's category path into CmbType ("[ALL CATEGORY]" for the root).
    void TreeView_NodeClick(QvNode Node);
    // Resets the catalogue window (tree rebuilt, form and strip emptied, commands off), then
    // runs the checks of the selected date kind, which run the query.
    void CmdSearch_Click();

    // The checks of each date kind: messages for incomplete or wrong input, the end date
    // defaulted to today, the case number, the query for all users or the user's own, and
    // SearchOwned after it.
    void ChkSearchKeratan();
    void ChkSearchCatalog();

    // The case number of a search's inputs as the chain of conditions gives it, or 0 when no
    // row of the chain matches. Texts count as given when not empty, exactly as they stand.
    static int SearchCaseOf(const QString& keyword, const QString& category, const QString& type,
                            const QString& start, const QString& end);

private:
    void buildControls();
    void showCalendar(bool forCatalog, bool start);
    void checkAndSearch(bool catalog);
};
