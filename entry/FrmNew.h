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
// row, with its position counted inside it. Either all of them are stored or none is. Media
// added to a document are written in one transaction too, with the moves of the later media.
//
// The window's code is split by concern: the fields and the save (FrmNew.cpp), the pending
// media (FrmNew_Media.cpp), the media cards and their events (FrmNew_Cards.cpp, laid out by
// ModNewThum) and the media rows written on saving (FrmNew_Rows.cpp).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/ModHeader.h"
#include "platform/db/Db.h"
#include "platform/widgets/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/widgets/ListControls.h"
#include "platform/widgets/VScrollBar.h"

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
    // Card k is element k of each array below (element 0 unused, null) and shows pending media
    // k. Card 1 is the design template: it always exists, hidden while no media is pending.
    // Cards 2 and up are copies of it made by ModNewThum. All but Media(k) lie inside Media(k).
    std::vector<QFrame*> Media;              // the card
    std::vector<QvImageView*> ImageThum;     // the media itself (an image) or its type's picture
    std::vector<QLabel*> LblIndex;           // "Record No " and the card number
    std::vector<QLabel*> lblName;            // the stored name
    std::vector<QLabel*> LblTitleThum;       // "Title"
    std::vector<QLineEdit*> LbltTitleThum;   // the media's title
    std::vector<QLabel*> LblDescThum;        // "Desc."
    std::vector<QLineEdit*> LbltDescThum;    // its description
    std::vector<QLabel*> LblNoteThum;        // "Note"
    std::vector<QLineEdit*> LbltNoteThum;    // its note
    std::vector<QLabel*> ImgtUpdate;         // icon "Update Record Information"; no action here
    // The number of cards that exist, the template included.
    int ThumCards() const { return int(Media.size()) - 1; }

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
    // the other. A failure is logged and the user told why (a busy archive, a lost server);
    // the lists then hold what was read before it, and it gives false.
    bool SetComboSource();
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

    // ==== Pending media (FrmNew_Media.cpp) ====
    // NewMediaList(k), entry k - 1 of LstImej (its stored name) and entry k - 1 of LstImejDir
    // (its copy in the working folder) describe pending media k; card k shows it. Selecting an
    // entry of either list selects the same entry of the other and highlights its card.
    void LstImej_Click();
    void LstImejDir_Click();
    // The open dialog with FormatFilter: sets MediaPath (empty when cancelled or refused),
    // MediaTypeIdx (the filter part picked, from 1, when the file matches its patterns, else
    // the first part it matches), MediaNewName (the stored name) and CopyMode 3. A file that
    // matches no part, or whose extension is no plain word, is refused with a message.
    void PickMediaFile();
    // Asks, copies the picked file MediaPath into the working folder as MediaNewName and
    // appends it. Nothing is added when the user says No or the copy fails (the user is told).
    void AddMediaToList();
    // Appends one pending media whose copy already lies in the working folder (a picked file,
    // or a scan handed over): list entries, count, selection of the new media, cards, "Save"
    // enabled. The texts typed on the other cards are kept.
    void AppendPending(const NewMediaRec& rec);
    // The card texts as the user left them go into the pending records, so that a rebuild of
    // the cards shows them again.
    void KeepCardTexts();
    // Keeps the typed texts, then builds the cards again from the pending records and
    // highlights the selected one.
    void RebuildCards();

    // The name a picked file is stored under: ddMMyyhhmmss and the extension of the file's own
    // name (dot included, letter case kept; none when the name has no dot). When that name is
    // already pending (exceptPending, any letter case) or a file of that name lies in the
    // working or the media folder, "_2", "_3", ... goes before the extension. "" when the
    // extension is not a plain word (see IsPlainExtension).
    static QString UniqueStoreName(const QString& pickedFile, const QStringList& pending);
    // What a try of a name found: taken by another file (the next name is tried), taken for
    // this media, or a failure that ends the tries.
    enum class NameTry { Taken, Took, Failed };
    // The first name that take() takes: name itself, then "_2", "_3", ... before its extension.
    // "" when take() fails, or every name up to the limit is taken.
    static QString FirstFreeName(const QString& name, const std::function<NameTry(const QString&)>& take);
    // The extension of a file name, from its last dot (dot included); "" when it has none.
    static QString ExtensionOf(const QString& fileName);
    // "" (no extension) or a dot followed by 1 to 10 ASCII letters and digits.
    static bool IsPlainExtension(const QString& extension);
    // The media type code of a filter part: "01" to "06"; "" for any other part.
    static QString MediaTypeOf(int filterIndex);

    // ==== Media cards (FrmNew_Cards.cpp; built and laid out by ModNewThum) ====
    void SetupCards();
    // Connects the events of card k's picture, as the card is made.
    void WireCard(int k);
    // Every card its unselected look.
    void tClearColor();
    // Card Index (1..ThumCards) its selected look.
    void HighlightCard(int Index);
    // The message for a result of opening a file, as the catalogue window shows it (nothing
    // for a success).
    void DispErr(int code);
    // A click selects pending media Index (its card highlighted, its list entries selected); a
    // double-click selects it too and opens its working copy with the associated program.
    void ImageThum_Click(int Index);
    void ImageThum_DblClick(int Index);
    void VScr_Change();
    void VScr_Scroll();
    // The open result of a file that is not there, as the shell has always numbered it.
    static constexpr int ErrFileNotFound = 2;

    // ==== Media rows (FrmNew_Rows.cpp) ====
    // The document the media of add-media mode go to: CurNodeText when the window opened.
    QString DocSerialNo;

    // The steps of filing a new document, each on the session of the filing transaction and
    // false when its statement failed (the session's error() says why).
    // Sets NewTvIdx to the next position in the category: the highest position a document or
    // tree row holds in it plus 1 (the count plus 1 while there are no gaps), eight digits.
    // False too when the category is full (no error number then).
    bool ChkFailHowMany(Db::Session& s, const QString& categoryKey);
    // Whether TabTV still holds the category row (Rec 0) of categoryKey, or TabMain the document
    // serialNo: another workstation may have deleted either since the window opened. False too
    // when the check fails (the session's error() then has a number).
    static bool CategoryExists(Db::Session& s, const QString& categoryKey);
    static bool DocumentExists(Db::Session& s, const QString& serialNo);
    // The TabMain row from the window's fields at position tvIdx.
    bool SendNewCut(Db::Session& s, const QString& tvIdx);
    // The TabTV row: the document's node under its category at position tvIdx.
    bool AddChildTV(Db::Session& s, const QString& tvIdx);
    // The TabSerialNo rows of the pending media, for the document serialNo, inside the
    // caller's transaction: SendNewCutFolder when OptFolder is selected, else SendNewCut_Idx.
    // Writes none while no media are pending. Call PrepareMediaFiles before the transaction and
    // FinishMediaFiles after it.
    bool SendMediaRows(Db::Session& s, const QString& serialNo);
    // Folder storage: rows naming the files that PrepareMediaFiles copied into the media folder.
    bool SendNewCutFolder(Db::Session& s, const QString& serialNo);
    // Database storage: the bytes PrepareMediaFiles sealed, each into its row.
    bool SendNewCut_Idx(Db::Session& s, const QString& serialNo);
    // Before the transaction. Folder storage: copies every pending media into the media folder,
    // each as a new file under its stored name or, when another file has that name by now, the
    // first free one FirstFreeName gives (StoredNames); the files are noted in PendingFiles
    // before they are made. On a failure the copies made are removed again and false is
    // returned (MediaFailure says why). Database storage: shows the please-wait window and seals
    // every working copy (Cipher), so that no other workstation waits on the database while a
    // large file is read and sealed; false when one cannot be read or sealed.
    bool PrepareMediaFiles();
    // After the transaction. Committed: the working copies are deleted. Otherwise the files
    // that PrepareMediaFiles copied into the media folder are removed again. Either way the
    // note of pending files is emptied (it keeps only files that could not be removed).
    void FinishMediaFiles(bool committed);
    // The names PrepareMediaFiles created in the media folder, pending media 1..n in order: the
    // names the rows store.
    QStringList StoredNames;
    // Why the media could not be written: a file step's failure (a database failure is the
    // session's own error). Number 0 when none.
    Db::Error MediaFailure;
    // The position of pending media i and the moves that make room for it, for a document whose
    // media hold positions up to `last`, with media `selected` picked in the catalogue window.
    struct Placement {
        int first = 1;       // position of the first new media; the others follow it
        int moveFrom = 0;    // existing positions moveFrom..last move up by the new media's number
        bool after = false;  // the moves are "insert after" moves (else "insert before")
    };
    static Placement PlaceMedia(bool addMode, int insertMode, int last, int selected);

signals:
    // A media row has been written inside the save's transaction (pending media i).
    void MediaRowStored(int i);
    // Pending media i has been sealed, before the save's transaction began.
    void MediaSealed(int i);
public:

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
    // Tells the user the save wrote nothing and logs why under tag.
    void reportNotSaved(const Db::Error& failure, const QString& tag, bool showReason);
    // After a commit whose answer never came (the connection lost at COMMIT): whether the save
    // is in the archive, asked on a new connection with a count of rows only this save wrote
    // (Db::Landed). Filed: the lost connection is logged. Unconfirmed (that cannot be asked
    // either): the copies in the media folder are left to the next start (PendingFiles::Hold),
    // the working copies stay, and the user is told the save could not be confirmed.
    enum class Landing { Filed, NotFiled, Unconfirmed };
    Landing settleUnknownCommit(const Db::Error& lost, const QString& countSql, const QVariantList& params);
    QString mediaTag() const;
    bool writeMediaRows(Db::Session& s, const QString& serialNo, bool inFolder);
    QStringList m_copiedToMediaFolder;   // files PrepareMediaFiles made for this save
    std::vector<QByteArray> m_sealed;    // the sealed bytes of pending media 1..n, for this save
};
