#pragma once
// The catalogue window: the main window of a session. The record operations, the entry and
// search windows and the administration read and write its controls by name, so every control
// is a public member under its designed name, placed in twips inside Client.
//
// The window's code is split by concern. FrmMainData.cpp holds the frame: the controls, menus,
// toolbar and status bar, the life cycle, the looks and the hover rule of the command panel.
// The strip, the navigation, the commands, the menus and the pop-up menus each keep their
// members and handlers in their own section below, which names the file of its code
// (FrmMainData_Strip.cpp, FrmMainData_Nav.cpp, ...); a section's Setup function runs at the end
// of construction and connects that section's handlers.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <map>
#include <vector>

#include "platform/widgets/Forms.h"
#include "platform/picture/ImageList.h"
#include "platform/picture/ImageView.h"
#include "platform/widgets/LabelButton.h"
#include "platform/widgets/ListControls.h"
#include "platform/widgets/StatusBar.h"
#include "platform/widgets/Toolbar.h"
#include "platform/widgets/TreeView.h"
#include "platform/widgets/VScrollBar.h"

class QvThumbLoader;

class FrmMainData : public QvForm {
    Q_OBJECT
public:
    FrmMainData();

    // The client area below the menu bar: the container every position below is relative to.
    QWidget* Client = nullptr;
    QMenuBar* MenuBar = nullptr;

    // ---- toolbar and side column
    QvToolbar* Tool = nullptr;            // docked at the top; buttons 1 to 11
    QvImageList* ImageList1 = nullptr;    // the toolbar's pictures
    QLabel* Label12 = nullptr;            // "Quick Search"
    QLineEdit* TxtSearch = nullptr;       // quick search of a node by its text
    QvTreeView* TreeView = nullptr;       // the category tree
    QvImageList* ilSmallIcons = nullptr;  // the tree's icons, filled by ModTV::SetImageTV

    // ---- header row
    QvImageView* ImgMode = nullptr;   // the window's look: normal or search
    QLabel* LblHeader = nullptr;      // SerialNo of the shown document
    QLabel* Label3 = nullptr;         // number of thumbnails (or media) shown
    QLabel* Image1 = nullptr;         // decoration; hidden in the enlarged strip layout

    // ---- document form
    QFrame* FrameSTB = nullptr;
    QLineEdit* TxtNoRuj = nullptr;
    QLineEdit* TxtBil = nullptr;
    QLineEdit* TxtTitle = nullptr;
    QPlainTextEdit* TxtDesc = nullptr;
    QLineEdit* TxtTindakan = nullptr;
    QvComboBox* CmbSource = nullptr;    // document type names
    QvListBox* LstSourceId = nullptr;   // hidden: the SourceId of each CmbSource entry
    QLineEdit* LstType = nullptr;       // read-only: the category path
    QLineEdit* TxtDrpd = nullptr;
    QLineEdit* TxtKpd = nullptr;
    QLineEdit* TxtTarikhTerima = nullptr;   // the three date boxes stay disabled
    QLineEdit* TxtDateCatalog = nullptr;
    QLineEdit* TxtDate = nullptr;
    QLineEdit* TxtUserCatalog = nullptr;    // read-only
    QCheckBox* ChkPublic = nullptr;
    QLabel* Label11 = nullptr;   // caption labels of the boxes above
    QLabel* Label10 = nullptr;
    QLabel* LblTitle = nullptr;
    QLabel* LblDesc = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* LblType = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LblDate = nullptr;
    QLabel* Label7 = nullptr;

    // ---- hidden lists: the SerialNo of the document to show, and its CatId
    QvListBox* List1 = nullptr;
    QvListBox* List2 = nullptr;

    // ---- command panel (disabled until a document is shown)
    QFrame* Frame1 = nullptr;
    QvLabelButton* LblSave = nullptr;
    QvLabelButton* LblAddRec = nullptr;
    QvLabelButton* LblUpdate = nullptr;
    QvLabelButton* LblHapus = nullptr;
    QvLabelButton* LblPrint = nullptr;
    QvLabelButton* ImgSave = nullptr;
    QvLabelButton* ImgAdd = nullptr;
    QvLabelButton* ImgUpdate = nullptr;
    QvLabelButton* ImgDel = nullptr;
    QvLabelButton* ImgPrint = nullptr;

    // ---- the strip's frames: Picture2 > ThumArea (viewport) > ThumRow (the moving row);
    // VScr lies over Picture2's right edge
    QFrame* Picture2 = nullptr;
    QWidget* ThumArea = nullptr;
    QWidget* ThumRow = nullptr;
    QvVScrollBar* VScr = nullptr;

    // ---- list frame (shown for documents with very many media)
    QFrame* FrameList = nullptr;
    QFrame* Shape2 = nullptr;
    QLabel* Label6 = nullptr;
    QvListBox* LstItem = nullptr;

    QProgressBar* ProgBar = nullptr;
    QvStatusBar* Bar = nullptr;   // panels: 1 user, 2 counts, 3 date, 4 time
    // The save dialog of one media (ComDlgSav) is the Dlg::SaveFile seam; no control here.

    // ---- menus: the menu bar, then the two hidden menus used as pop-ups. An item with a
    // submenu is that submenu's action; its menu() is the submenu.
    QAction* MnuAdmin = nullptr;
    QAction* MnuUser = nullptr;
    QAction* MnuLog = nullptr;
    QAction* MnuView = nullptr;
    QAction* MnuDelLog = nullptr;
    QAction* MnuErr = nullptr;
    QAction* MnuErrView = nullptr;
    QAction* MnuDelErr = nullptr;
    QAction* MnuCat = nullptr;
    QAction* MnuSource = nullptr;
    QAction* MnuSummary = nullptr;
    QAction* MnuSearch = nullptr;
    QAction* MnuSrcDoc = nullptr;
    QAction* MnuSrcMedia = nullptr;
    QAction* MnuSistem = nullptr;
    QAction* MnuHelp = nullptr;
    QAction* MnuQV = nullptr;
    QAction* Mnuedit = nullptr;   // the thumbnail pop-up
    QAction* MnuPreview = nullptr;
    QAction* MnuSave = nullptr;
    QAction* MnuDel = nullptr;
    QAction* MnuInfo = nullptr;
    QAction* MnuDrag = nullptr;
    QAction* MnuInstB = nullptr;
    QAction* MnuInstA = nullptr;
    QAction* MnuTV = nullptr;     // the tree pop-up
    QAction* MnuDelCat = nullptr;
    QAction* MnuAddSubCat = nullptr;
    QAction* MnuRename = nullptr;
    QAction* MnuAddFail = nullptr;

    // ---- life cycle, looks, command state
    void Form_Load() override;
    void Form_Unload(bool& Cancel) override;
    void EnableCmd();
    void DisableCmd();
    // The search look and the normal look. A look picture that cannot be read leaves the
    // picture shown as it was; the colours and the pop-up items still change.
    void SrcMode();
    void NormalMode();

    // ---- hover rule of the command panel: over a label, that label alone is marked; over
    // the panel's background, none is
    void Frame1_MouseMove(int Button = 0, int Shift = 0, float X = 0, float Y = 0);
    void LblSave_MouseMove();
    void LblAddRec_MouseMove();
    void LblUpdate_MouseMove();
    void LblHapus_MouseMove();
    void LblPrint_MouseMove();

    // ==== Thumbnail strip: cells, layouts, scroll bar, ClearColor (FrmMainData_Strip.cpp) ====
    void SetupStrip();
    // Cell k is element k of each array below (element 0 is unused and null). Cell 1 is the
    // design template: it always exists and is hidden until the strip is first filled. Cells 2
    // and up are copies of it, made by LoadThumCtlCUT and removed by ClearThumCUT. All but
    // Media(k) lie inside Media(k), which lies inside ThumRow.
    std::vector<QFrame*> Media;              // the cell's frame
    std::vector<QvImageView*> ImageThum;     // the cell's picture
    std::vector<QLabel*> LblIndex;           // "Media No " and the cell number
    std::vector<QLabel*> lblName;            // the media's stored file name
    std::vector<QLabel*> LblTitleThum;       // "Title"
    std::vector<QLineEdit*> LbltTitleThum;   // the media's title, editable
    std::vector<QLabel*> LblDescThum;        // "Desc"
    std::vector<QLineEdit*> LbltDescThum;    // the media's description, editable
    std::vector<QLabel*> LblNoteThum;        // "Note"
    std::vector<QLineEdit*> LbltNoteThum;    // the media's note, editable
    std::vector<QvLabelButton*> ImgtUpdate;  // saves the cell's three boxes
    // The number of cells that exist (the template included).
    int ThumCells() const { return int(Media.size()) - 1; }

    // Empties the strip: removes cells MediaCount down to 2 (only those that exist), hides the
    // template and makes ThumRow one row high. MediaCount is left as it is.
    void ClearThumCUT();
    // Builds and fills one cell per element 1.. of ThumArr, lays them out and fits the bar.
    // Call it on an emptied strip, with at least one media.
    // The cells in view (and those that exist already) are built before it returns, the row
    // already as tall as all cells make it; the others follow a few at a time from the event
    // loop, so the window answers its events meanwhile. The pictures are made off the window's
    // thread, those in view first; StripLoaded tells when every cell exists and shows its own.
    void DisplayThumCUT();
    // Creates cell k (k >= 2, not existing yet) as a hidden copy of the template.
    void LoadThumCtlCUT(int k);
    // Lays the MediaCount cells out two to a row (those that exist), shows them, makes the row
    // as tall as MediaCount cells make it, then fits the bar.
    void SusunThumCUT();
    // Fits the scroll bar to the row and the viewport; the row goes back to its top.
    void SetScrollThumCUT();
    // Empties the document form.
    void ClearDataCUT();
    // Gives every cell the number in Label3 counts (those that exist) its normal look.
    void ClearColor();
    // The number Label3 shows (the media the strip counts); 0 when it holds none.
    int ShownMediaCount() const;
    // The two layouts of the strip's frames (normal: true), recorded in ThumNormalLayout;
    // the bar is fitted again afterwards.
    void SetThumLayout(bool normal);
    // The scroll bar's events: the row follows the bar's value.
    void VScr_Change();
    void VScr_Scroll();
    // Makes the cells' pictures off the window's thread: those in view first, the others as they
    // come; emptying or refilling the strip drops what is pending.
    QvThumbLoader* StripPictures = nullptr;
    // Some cell is still to be built or waits for its picture.
    bool StripLoading() const;
    // The picture made for cell k from file at size box (null: it could not be decoded); kept
    // until the cell is built when it comes first.
    void StripPictureReady(int k, const QString& file, const QSize& box, const QImage& image);
    // Builds the next few cells of the strip being shown (StripCells' timeout).
    void StripMoreCells();
    // The cells beyond those in view are built one batch per run of this timer (0 ms, single
    // shot); it runs while some are still to be built.
    QTimer* StripCells = nullptr;
signals:
    // Every cell of the strip shows its picture.
    void StripLoaded();

public:

    // ==== Tree navigation and document selection: node clicks, quick search, List1/List2
    // (FrmMainData_Nav.cpp) ====
    void SetupNavigation();
    // A node was selected (clicked, or found by the quick search): the root, a category or a
    // document of the tree, or the search root, a document hit or the media hit below "S".
    // Sets CurNodeKey, CurNodeText and ChildCount, loads or empties the document shown, and
    // sets the commands, the tree pop-up items, the toolbar, the look, DocViewFlag and panel 2
    // by the node's kind. A document without its TabMain row empties the window instead.
    void TreeView_NodeClick(QvNode Node);
    // Loads the document of List1's selected entry (nothing for -1): fields, media and strip,
    // category path. Another window reloads the shown document by setting List1 to -1, then 0.
    void List1_Click();
    void List2_Click();       // List1 follows List2's index
    void CmbSource_Click();   // LstSourceId follows CmbSource's index
    void LstSourceId_Click(); // CmbSource follows LstSourceId's index
    // Enter (13) with text in the box finds the node whose text is the box's text upper-cased.
    void TxtSearch_KeyPress(int KeyAscii);
    // Selects and shows the first node, in the order added, whose text is Text exactly, and
    // handles it as a click; otherwise says "<Text> Was Not Found.".
    void FindNode(QvTreeView* Tree, const QString& Text);

    // ==== Thumbnail selection, opening and arranging: clicks on the cells, opening a media with
    // its program, arrange mode and drops (FrmMainData_Thumbs.cpp) ====
    void SetupThumbs();
    // Selects cell Index (highlight, CurThumIdx, MediaFileName); in media-search mode it also
    // shows the document that holds the media. A picture that cannot be read again says
    // "No Image !" and selects nothing.
    void ImageThum_Click(int Index);
    // Highlights cell Index and opens its media when the user may view its document.
    void ImageThum_DblClick(int Index);
    // In arrange mode: moves the selected media (CurThumIdx) to cell Index, in the database in
    // one transaction, then in ThumArr and the strip; a renumbering that fails reloads the
    // document instead. Any drop ends arrange mode. Source and the position are not used.
    void ImageThum_DragDrop(int Index, QWidget* Source = nullptr, float X = 0, float Y = 0);
    // The cell's tooltip is its file name.
    void ImageThum_MouseMove(int Index, int Button = 0, int Shift = 0, float X = 0, float Y = 0);
    // The message for a result of opening a file (the numbers ShellExecute returns); a value
    // without a message (every success, above 32) shows nothing.
    void DispErr(int Result);
    // The selection look of cell k; call ClearColor first.
    void HighlightThum(int k);
    // Connects the events of cell k's picture, as the cell is made (template and copies).
    void WireCell(int k);
    // Opens the media of cell Index with its program, when the user may view the document that
    // holds it (from its stored row; otherwise nothing happens, without a message): a file of
    // the media folder through its working copy, a media stored in the database through the copy
    // extracted at load. Failures reach the user through DispErr; a media whose stored name no
    // file can have is refused with MediaUsable's message. True when it was handed to the
    // program.
    bool OpenThumMedia(int Index);
    // The name cell Index's media has in its working copy: the cell's name for a file of the
    // media folder, the name the load extracted it under for a media stored in the database
    // (two hits of one stored name get distinct ones).
    QString LocalMediaName(int Index) const;
    // Opens a file with the program the desktop associates with it, as ShellExecute answers:
    // ShellOpened on success, 2 for a missing file, 31 when no program took it.
    static int OpenFileResult(const QString& file);
    static constexpr int ShellOpened = 42;
    // Arrange mode: on, the cells 1 to the count in Label3 can be dragged onto each other, for
    // the document ArrangeDoc (LblHeader when it was switched on; a drop on another document's
    // strip moves nothing). Set them through SetArrangeMode.
    bool ArrangeMode = false;
    QString ArrangeDoc;
    void SetArrangeMode(bool on);

    // ==== "Add Document" (FrmMainData_Cmd.cpp) ====
    void SetupCommands();
    // "Add Document": opens the entry window for a new document in the selected category
    // (moderator rights).
    void MnuAddFail_Click();

    // ==== Category commands: the tree pop-up and "Folder Mgmt." (FrmMainData_Cat.cpp) ====
    void SetupCategoryCommands();
    // A mouse button released over the tree: the right button pops MnuTV up at the pointer for
    // the node last selected (not the one under the pointer), when that is the root or a
    // category; nothing for a document, a search node or no selection.
    void TreeView_MouseUp(int Button, int Shift, float X, float Y);
    // "Add Sub Category": asks for a name and adds the category under the selected node with
    // the next free number, as a node of the tree (root: every user; a category: administrator
    // or its creator).
    void MnuAddSubCat_Click();
    // "Delete Category": after a confirmation, deletes the selected category with its subtree,
    // documents and media, closes its siblings' numbering up and builds the tree again
    // (administrator; never the root).
    void MnuDelCat_Click();
    // "Rename Category": asks for the new name, stores it and relabels the node (administrator;
    // never the root).
    void MnuRename_Click();
    // An entry of the "Folder Mgmt." button: 1 add, 2 delete, 3 rename; any other does nothing.
    void Tool_ButtonMenuClick(int Index);


    // ==== Document commands: the command panel, each cell's update picture and the folder
    // chooser's caller (FrmMainData_Doc.cpp) ====
    void SetupDocumentCommands();
    // Each command tests the user's rights again from the stored row of the document it acts on
    // (CurNodeText), never from the form. Add Media: administrator or owner; opens the entry
    // window to append media (InsertMode 0, AddMediaMode True while it is open).
    void LblAddRec_Click();
    void ImgAdd_Click();
    // Update Data: administrator or owner; saves the document form.
    void LblUpdate_Click();
    void ImgUpdate_Click();
    // Delete All: administrator or owner; refused while another document's copy names one of
    // its files; after the confirmation the document goes whole or not at all, then the tree is
    // rebuilt and the window emptied.
    void LblHapus_Click();
    void ImgDel_Click();
    // Printed List: the summary report of the document in LblHeader.
    void LblPrint_Click();
    void ImgPrint_Click();
    // Save All Media: administrator, or a document stored as public; copies every loaded media
    // into the folder picked in FrmDir under its stored name; one that MediaUsable refuses is
    // told of and left out, the others are still saved.
    void LblSave_Click();
    void ImgSave_Click();
    // Update Record Information of cell Index: saves its title, description and note boxes (not
    // in search mode; administrator or owner of the media's document).
    void ImgtUpdate_Click(int Index);
    // What Printed List runs with the serial; tests put a recorder here. Null: the report.
    static inline void (*PrintFileSummary)(const QString& SerialNo) = nullptr;


    // ==== Menu bar, toolbar, log views and the about window (FrmMainData_Menus.cpp) ====
    void SetupMenus();
    // A toolbar button by its index: ToolBtnIdx is set and the button shown pressed (Value 1)
    // while its command runs, a window it opened included. 1 "Insert Doc." (only with a
    // category node selected), 4 System User, 5 Document Type, 6 and 7 the searches, 9 Media
    // Summary, 11 the other strip layout; 2 and the separators run nothing.
    void Tool_ButtonClick(int Index);
    // The administrator's and moderators' commands: anyone else is told "No Permission
    // Granted !" and nothing opens.
    void MnuUser_Click();
    void MnuSource_Click();
    void MnuSummary_Click();
    void MnuSrcDoc_Click();
    void MnuSrcMedia_Click();
    // The access log and the error log, newest first, in their reports (administrator); an
    // empty log says so instead.
    void MnuView_Click();
    void MnuErrView_Click();
    // Empty the access log or the error log, after a Yes (administrator).
    void MnuDelLog_Click();
    void MnuDelErr_Click();
    void MnuQV_Click();          // the about window
    void TxtUserCatalog_Click(); // the read-only "Catalog By" box


    // ==== The media pop-up menu of the strip (FrmMainData_Popup.cpp) ====
    void SetupMediaPopup();
    // Cell k exists and shows element k of ThumArr.
    bool IsMediaCell(int k) const;
    // Whether media k of ThumArr may be opened, saved or sent: not when its stored name can be
    // given to no file (its NameFault), and the user is then told which media it is and why
    // ("Media No k Cannot Be <done> !" and the fault); done is "Opened", "Saved" or "Sent".
    bool MediaUsable(int k, const QString& done);
    // The right button on cell Index (Button 2; any other does nothing): selects it, sets
    // MediaFileName and CurThumIdx, enables the seven items of Mnuedit by the rights the user has
    // on the media's own document (from its stored row) and what the window shows, and pops the
    // menu up at the pointer (X, Y in twips inside the cell).
    void ImageThum_MouseDown(int Index, int Button, int Shift = 0, float X = 0, float Y = 0);
    // Each item works on CurThumIdx and tests the user's rights again, from the stored row of the
    // document it acts on: Preview and Save need view rights on the media's document; Delete,
    // Copy To.., Arrange and the inserts need administrator or owner (Delete: moderator rights
    // too) on the shown document, and refuse in media-search results.
    void MnuPreview_Click();
    void MnuSave_Click();
    // Asks where to save a copy of the selected media (its name and FormatFilter offered) and
    // copies it there; an existing file is never replaced.
    void SaveMedia();
    // Deletes the selected media: its row and the gap in one transaction, then its file when the
    // row was its own and no other row names the file; the strip is reloaded.
    void MnuDel_Click();
    // Shows the send-media dialog for the selected media.
    void MnuInfo_Click();
    void MnuDrag_Click();
    // The entry window, adding media before (InstB) or after (InstA) the selected one;
    // InsertMode and AddMediaMode are set only while it is shown.
    void MnuInstB_Click();
    void MnuInstA_Click();


protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void buildMenus();
    void buildToolbar();
    void layoutDocked();
    // Marks one command label (none when nullptr) and unmarks the others.
    void hoverCommand(QvLabelButton* on);
    // Applies a look: its picture, the header colours and the pop-up items it allows.
    void applyLook(bool search);
    // The strip being shown: the next cell to build, and pictures made before their cell was.
    void fillCell(int k);
    void stripStepDone();
    struct EarlyPicture {
        QString file;
        QSize box;
        QImage image;
    };
    int m_nextCell = 0;
    std::map<int, EarlyPicture> m_earlyPictures;
};

// The strip procedures of the catalogue window, under the module's names (FrmMainData_Strip.cpp).
namespace ModCUT {
void ClearThumCUT();
void DisplayThumCUT();
void LoadThumCtlCUT(int k);
void SusunThumCUT();
void SetScrollThumCUT();
void ClearDataCUT();
}  // namespace ModCUT
