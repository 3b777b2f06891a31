#pragma once
// The entry window, "Adding Document Interface": files a new document into the category the
// catalogue window has selected, or adds media to the document it shows.
//
// The opener sets the mode before the window is first touched: AddMediaMode False (new
// document; CurNodeKey the category, CmbType its path) or True (add media to the shown
// document, InsertMode 0 append, 1 after, 2 before the selected media). The window reads the
// mode when it loads and again when it saves, and closes itself after a save.
//
// A new document is filed in one transaction: the document row, its media rows and its tree
// row, with its position counted inside it. Either all of them are stored or none is.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Forms.h"
#include "platform/ListControls.h"
#include "platform/VScrollBar.h"

namespace Db { class Session; }

class FrmNew : public QvForm {
    Q_OBJECT
public:
    FrmNew();

    // ---- the document's fields, in tab order
    QGroupBox* Frame1 = nullptr;        // "File Ref. Id"
    QLineEdit* TxtNoSiri = nullptr;     // serial number
    QRadioButton* OptAuto = nullptr;    // "Automatic": a serial from the clock
    QRadioButton* OptManual = nullptr;  // "Manual": typed by the user
    QLineEdit* TxtNoRuj = nullptr;
    QLineEdit* TxtBil = nullptr;
    QLineEdit* TxtTitle = nullptr;
    QPlainTextEdit* TxtDesc = nullptr;
    QvComboBox* CmbSource = nullptr;    // document type names; text may be typed too
    QvListBox* LstSourceId = nullptr;   // hidden: the SourceId of each CmbSource entry
    QPushButton* CmdSource = nullptr;   // "Add Document Type"
    QLineEdit* TxtTindakan = nullptr;
    QLineEdit* CmbType = nullptr;       // "Category": the category path, written by the opener
    QLineEdit* TxtDrpd = nullptr;
    QLineEdit* TxtKpd = nullptr;
    QLineEdit* TxtTarikhTerima = nullptr;   // "Received Date" (may stay empty)
    QLineEdit* TxtDate = nullptr;           // "Document Date"
    QCheckBox* ChkPublic = nullptr;

    // ---- how the media are stored, the pending media and the save
    QGroupBox* FraStore = nullptr;
    QRadioButton* OptFolder = nullptr;    // files in the server media folder
    QRadioButton* OptEncrypt = nullptr;   // sealed and stored in the database
    QPushButton* CmdAddNew = nullptr;     // "Insert Media"
    QPushButton* CmdDel = nullptr;        // "Delete Media"
    QPushButton* CmdSave = nullptr;       // picture only
    QLabel* LblTotImg = nullptr;          // number of pending media
    QvListBox* LstImej = nullptr;         // hidden: stored names of the pending media
    QvListBox* LstImejDir = nullptr;      // hidden: their copies in the working folder

    // ---- the strip of pending media cards: Picture2 > ThumArea (viewport) > ThumRow
    QFrame* Picture2 = nullptr;
    QWidget* ThumArea = nullptr;
    QWidget* ThumRow = nullptr;
    QvVScrollBar* VScr = nullptr;

    // Caption labels of the boxes, top to bottom.
    QLabel* Label1 = nullptr;   // "File Reference No :"
    QLabel* Label2 = nullptr;   // "No"
    QLabel* Label3 = nullptr;   // "Title/File Name"
    QLabel* Label4 = nullptr;   // "Description"
    QLabel* Label5 = nullptr;   // "Type of File"
    QLabel* Label6 = nullptr;   // "Action"
    QLabel* Label7 = nullptr;   // "Category"
    QLabel* Label8 = nullptr;   // "From"
    QLabel* Label9 = nullptr;   // "To"
    QLabel* Label10 = nullptr;  // "Received Date"
    QLabel* Label11 = nullptr;  // "Document Date"
    QLabel* Label12 = nullptr;  // "Total Media :"

    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

    // Fills CmbSource and LstSourceId from TabSource, entry i of one belonging to entry i of
    // the other. A failure is logged; the lists then hold what was read before it.
    void SetComboSource();
    // Add-media mode: the document's fields become read-only, its dates, public box, storage
    // options and "Add Document Type" unavailable.
    void LockDocFields();

    void OptAuto_Click();
    void OptManual_Click();
    void OptFolder_Click();
    void OptEncrypt_Click();
    void CmbSource_Click();
    void LstSourceId_Click();
    void TxtDate_Click();
    void TxtTarikhTerima_Click();
    void CmdSource_Click();
    void CmdAddNew_Click();
    void CmdDel_Click();
    void CmdSave_Click();

    // The steps of filing a new document, each on the session of the filing transaction and
    // false when its statement failed (the session's error() says why).
    // Sets NewTvIdx to the next position in the category: the documents already in it plus 1,
    // eight digits. False too when the category is full (no error number then).
    bool ChkFailHowMany(Db::Session& s, const QString& categoryKey);
    // The TabMain row from the window's fields at position tvIdx.
    bool SendNewCut(Db::Session& s, const QString& tvIdx);
    // The TabTV row: the document's node under its category at position tvIdx.
    bool AddChildTV(Db::Session& s, const QString& tvIdx);
    // The TabSerialNo rows of the pending media, for the document serialNo, inside the
    // caller's transaction. Writes none while no media are pending.
    bool SendMediaRows(Db::Session& s, const QString& serialNo);

    // The document type the save files: the SourceId of the entry whose name the type box
    // holds (the selected entry when its name is the box's text). False when the box names no
    // entry of the list.
    bool SourceIdOf(QString& sourceId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    // The date picker for a date box; the box keeps its text unless a date is picked.
    void pickDate(QLineEdit* box);
    // Checks before filing; false (after telling the user) when the save must stop.
    bool checkRequired();
    bool checkDates();
    void saveNewDocument();
    void saveAddedMedia();
};
