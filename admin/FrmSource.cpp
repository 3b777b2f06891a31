/*
 * Builds and drives the document-type window, which keeps TabSource's names and descriptions.
 * Opening the "New Data" menu shows TxtType for a new name. Opening "Manipulate Data" shows
 * CmbType, whose pick moves the hidden LstId to the same index so RetData can load the description
 * by its SourceId. Save, Update and Delete each check moderator rights, write TabSource, report,
 * then clear the boxes and refill both lists. Delete refuses a type that TabMain still uses,
 * testing and deleting inside one transaction.
 */
#include "admin/FrmSource.h"

#include "admin/AdminWindow.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/Rights.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/system/Twips.h"
#include "records/Keys.h"

using namespace AdminWindow;

namespace {

// Design size in twips; Shape1 is drawn 120 inside each edge, so it is 6480 by 1440.
constexpr int DesignWidth = 6720;
constexpr int DesignHeight = 1680;
constexpr quint32 LabelBlack = 0x000000;

const QString TagSetCombo = QStringLiteral("SetCombo: FrmSource");
const QString TagRetData = QStringLiteral("RetData: FrmSource");
const QString TagSave = QStringLiteral("Save: FrmSource");
const QString TagUpdateData = QStringLiteral("UpdateData: FrmSource");
const QString TagDeleteData = QStringLiteral("DeleteData: FrmSource");
const QString TagChkDependency = QStringLiteral("ChkDependency: FrmSource");

const QString MsgInsertData = QStringLiteral("Please Insert Data !");
const QString MsgNoType = QStringLiteral("Please Select A Document Type From The List !");
const QString MsgInUse = QStringLiteral("Data Being Used by Other Modules. Operation Denied !");
const QString MsgSaved = QStringLiteral("Data Saved !");

}  // namespace

FrmSource::FrmSource() {
    setObjectName("FrmSource");
    setWindowTitle(QStringLiteral("Documents Source"));
    Client = Build(this, MenuBar, DesignWidth, DesignHeight);
    mnuData = MenuBar->addMenu(QStringLiteral("New Data"));
    mnuData->setObjectName("mnuData");
    MnuSave = mnuData->addAction(QStringLiteral("Save"));
    MnuSave->setObjectName("MnuSave");
    MnuMani = MenuBar->addMenu(QStringLiteral("Manipulate Data"));
    MnuMani->setObjectName("MnuMani");
    MnuUpdate = MnuMani->addAction(QStringLiteral("Update"));
    MnuUpdate->setObjectName("MnuUpdate");
    MnuHapus = MnuMani->addAction(QStringLiteral("Delete"));
    MnuHapus->setObjectName("MnuHapus");
    QWidget* c = Client;

    Shape1 = make<QFrame>(c, "Shape1");
    Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Twips::Place(Shape1, 120, 120, DesignWidth - 240, DesignHeight - 240);

    constexpr int LabelX = 360, FieldX = 2280, FieldW = 4080, H = 315;
    LblTitle = make<QLabel>(c, "LblTitle");
    LblTitle->setText(QStringLiteral("Documents Source"));
    Twips::Place(LblTitle, LabelX, 435, 1800, 225);
    Label1 = make<QLabel>(c, "Label1");
    Label1->setText(QStringLiteral("Description"));
    Twips::Place(Label1, LabelX, 975, 1800, 225);
    for (QLabel* l : {LblTitle, Label1}) Colors::SetForeColor(l, LabelBlack);

    // TxtType, CmbType and LstId share one rectangle; the menus show either TxtType or CmbType,
    // and LstId stays hidden.
    TxtType = make<QLineEdit>(c, "TxtType");
    Twips::Place(TxtType, FieldX, 390, FieldW, H);
    CmbType = make<QvComboBox>(c, "CmbType");
    CmbType->setEditable(true);
    Twips::Place(CmbType, FieldX, 390, FieldW, H);
    LstId = make<QvListBox>(c, "LstId");
    Twips::Place(LstId, FieldX, 390, FieldW, H);
    LstId->hide();
    TxtDesc = make<QLineEdit>(c, "TxtDesc");
    Twips::Place(TxtDesc, FieldX, 930, FieldW, H);

    // The tab chain runs TxtType, TxtDesc, CmbType; whichever of the two name controls is hidden
    // gets skipped.
    setTabOrder(TxtType, TxtDesc);
    setTabOrder(TxtDesc, CmbType);

    connect(CmbType, &QvComboBox::Click, this, &FrmSource::CmbType_Click);
    connect(LstId, &QvListBox::Click, this, &FrmSource::LstId_Click);
    // A bar menu's click is its opening, before any of its items can be clicked.
    connect(mnuData, &QMenu::aboutToShow, this, &FrmSource::mnuData_Click);
    connect(MnuMani, &QMenu::aboutToShow, this, &FrmSource::MnuMani_Click);
    connect(MnuSave, &QAction::triggered, this, &FrmSource::MnuSave_Click);
    connect(MnuUpdate, &QAction::triggered, this, &FrmSource::MnuUpdate_Click);
    connect(MnuHapus, &QAction::triggered, this, &FrmSource::MnuHapus_Click);
}

// Opens in the manipulate view with the list filled; the commands stay in the menus and test
// rights when run.
void FrmSource::Form_Load() {
    CmbType->show();
    TxtType->hide();
    SetCombo();
}

// ---------------------------------------------------------------- the lists

void FrmSource::SetCombo() {
    // Names sort first and rowid breaks ties, giving equal names a fixed order.
    FillLists(CmbType, LstId, QStringLiteral("SELECT Source, SourceId FROM TabSource ORDER BY Source, rowid"),
              QStringLiteral("Source"), QStringLiteral("SourceId"), TagSetCombo);
}

void FrmSource::CmbType_Click() {
    // LstId must move before RetData, which looks the row up by LstId's text.
    LstId->setListIndex(CmbType->ListIndex());
    if (CmbType->ListIndex() >= 0) RetData();
}

void FrmSource::LstId_Click() { CmbType->setListIndex(LstId->ListIndex()); }

void FrmSource::RetData() {
    // Emptied first, so a lookup that yields no row leaves no description from an earlier pick.
    TxtDesc->clear();
    const auto row = LoggedRow("SELECT tDesc FROM TabSource WHERE SourceId = ?", {LstId->Text()}, TagRetData);
    if (!row) return;
    TxtDesc->setText(row->text("tDesc"));
}

// ---------------------------------------------------------------- modes

void FrmSource::mnuData_Click() {
    // Showing TxtType does not clear the boxes; Save reads TxtType and TxtDesc as they stand.
    CmbType->hide();
    TxtType->show();
    TxtType->setFocus();
}

void FrmSource::MnuMani_Click() {
    CmbType->show();
    TxtType->hide();
    CmbType->setFocus();
}

void FrmSource::ClearData() {
    TxtType->clear();
    TxtDesc->clear();
    // The selection goes with the boxes, so Update and Delete never act on a type not shown.
    ClearPick(CmbType, LstId);
}

bool FrmSource::typePicked() {
    if (LstId->ListIndex() >= 0) return true;
    Info(MsgNoType);
    return false;
}

// ---------------------------------------------------------------- commands

void FrmSource::MnuSave_Click() {
    if (!Rights::IsModerator()) {
        Info(MsgNoPermission);
        return;
    }
    if (TxtType->text().isEmpty() || TxtDesc->text().isEmpty()) {
        Info(MsgInsertData);
        return;
    }
    if (!Save()) {
        Info(MsgNotSaved);
        return;
    }
    Info(MsgSaved);
    ClearData();
    SetCombo();
}

void FrmSource::MnuUpdate_Click() {
    if (!Rights::IsModerator()) {
        Info(MsgNoPermission);
        return;
    }
    // A type must be picked from the list first, since its key comes from LstId.
    if (!typePicked()) return;
    if (!UpdateData()) {
        Info(MsgNotUpdated);
        return;
    }
    Info(MsgUpdated);
    ClearData();
    SetCombo();
}

void FrmSource::MnuHapus_Click() {
    if (!Rights::IsModerator()) {
        Info(MsgNoPermission);
        return;
    }
    if (!typePicked()) return;
    switch (DeleteData()) {
    case Removal::InUse: Info(MsgInUse); return;
    case Removal::Failed: Info(MsgNotDeleted); return;
    case Removal::Deleted: break;
    }
    Info(MsgDeleted);
    ClearData();
    SetCombo();
}

// ---------------------------------------------------------------- writes

bool FrmSource::Save() {
    // A key that another type already has (same first letter, any case, same second of any
    // day) fails at the unique index: the save fails rather than sharing a key.
    Db::Session s;
    // Save upper-cases both texts. An empty result from exec is a failure, logged with the
    // session.
    if (!s.exec("INSERT INTO TabSource (SourceId, Source, tDesc) VALUES (?, ?, ?)",
                {Keys::SourceId(TxtType->text()), TxtType->text().toUpper(), TxtDesc->text().toUpper()})) {
        ModErrLog::CheckDatabase(s, TagSave);
        return false;
    }
    return true;
}

bool FrmSource::UpdateData() {
    Db::Session s;
    // Rewrites the name and description by SourceId, so the key stays as it was; the texts are
    // written as typed.
    const auto n = s.exec("UPDATE TabSource SET Source = ?, tDesc = ? WHERE SourceId = ?",
                          {CmbType->Text(), TxtDesc->text(), LstId->Text()});
    if (!n) {
        ModErrLog::CheckDatabase(s, TagUpdateData);
        return false;
    }
    // Zero rows means no type has this key any more, which is logged apart from database errors.
    if (*n == 0) {
        NoCurrentRow::Log(TagUpdateData);
        return false;
    }
    return true;
}

std::optional<bool> FrmSource::ChkDependency(Db::Session& s, const QString& key) {
    // LIMIT 1 is enough, because one document using the key answers the question. An empty result
    // means the query itself failed.
    const auto used = s.query("SELECT SerialNo FROM TabMain WHERE SourceId = ? LIMIT 1", {key});
    if (!used) return std::nullopt;
    return !used->empty();
}

FrmSource::Removal FrmSource::DeleteData() {
    const QString key = LstId->Text();
    // step records how far the transaction got, so the failure can be classified afterwards.
    // Checking means the dependency query failed, InUse that a document uses the type, Deleting
    // that the delete failed, and Missing that no row had the key.
    enum { Checking, InUse, Deleting, Missing } step = Checking;
    Db::Session s;
    const bool deleted = s.transaction([&] {
        const std::optional<bool> used = ChkDependency(s, key);
        if (!used) return false;
        if (*used) {
            step = InUse;
            return false;
        }
        step = Deleting;
        const auto n = s.exec("DELETE FROM TabSource WHERE SourceId = ?", {key});
        // A delete of zero rows returns false just as an error does, and Missing keeps the two
        // apart.
        if (n && *n == 0) step = Missing;
        return n && *n > 0;
    });
    if (deleted) return Removal::Deleted;
    if (step == InUse) return Removal::InUse;
    // Logged once the transaction has ended: the log's own write needs the database free.
    if (step == Missing)
        NoCurrentRow::Log(TagDeleteData);
    else
        ModErrLog::CheckDatabase(s, step == Checking ? TagChkDependency : TagDeleteData);
    return Removal::Failed;
}
