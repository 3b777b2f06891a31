#include "entry/FrmNew.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "admin/FrmSource.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/ModTV.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/FrmCalendar.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Rights.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Twips.h"
#include "records/Keys.h"
#include "records/ModCUT.h"
#include "records/PendingFiles.h"

namespace {

constexpr int DesignWidth = 13560;
constexpr int DesignHeight = 8040;
constexpr int CardHeight = 1785;

// The highest position a category can give: positions are eight digits.
constexpr qint64 MaxDocumentsPerCategory = 99999999;

const QString TagCount = QStringLiteral("AddChildTV: FrmNew");   // the count logs as the tree row does
const QString TagDocument = QStringLiteral("SendNewCut: FrmNew");
const QString TagTree = QStringLiteral("AddChildTV: FrmNew");
const QString TagSave = QStringLiteral("CmdSave: FrmNew");
const QString TagCategory = QStringLiteral("CategoryExists: FrmNew");

const QString MsgSaved = QStringLiteral("Data Saved !");
const QString MsgIncomplete = QStringLiteral("Data Incomplete !");
const QString MsgDuplicate = QStringLiteral("Duplication on Document Reference Number ! Please Change !");
const QString MsgNotFiled = QStringLiteral("Data Not Saved ! Nothing has been filed.");
const QString MsgNotSaved = MsgNotFiled + QStringLiteral(" Please try again.");
const QString MsgUnknownType = QStringLiteral("Unknown Type of File ! Please Select One From The List !");
const QString MsgBadDocDate = QStringLiteral("Invalid Document Date ! Please Enter A Date Such As 05-Sep-2007 !");
const QString MsgBadRecvDate = QStringLiteral("Invalid Received Date ! Please Enter A Date Such As 05-Sep-2007 !");
const QString MsgCategoryFull = QStringLiteral("Maximum Number of Documents in Category ! Request Denied !");
const QString MsgNotOwner = QStringLiteral("You are not allowed to add record managed by other user !");
const QString MsgCategoryGone = QStringLiteral(
    "The Category No Longer Exists ! Nothing has been filed. Another user may have deleted or renumbered it; "
    "please select the category again.");
const QString MsgDocumentGone = QStringLiteral(
    "The Document No Longer Exists ! No media has been added. Another user may have deleted it.");
const QString MsgUnconfirmed = QStringLiteral(
    "Save Not Confirmed ! The connection to the database was lost while the save was being stored, and whether "
    "it was stored cannot be checked now. Please look for it before saving it again.");

using Forms::make;

QLabel* caption(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* l = make<QLabel>(parent, name);
    l->setText(text);
    Twips::Place(l, left, top, width, 225);
    return l;
}

// The save button's picture: a diskette.
QPixmap savePicture() {
    constexpr int S = 48;
    QPixmap pm(S, S);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(6, 4);
    body.lineTo(36, 4);
    body.lineTo(44, 12);
    body.lineTo(44, 44);
    body.lineTo(6, 44);
    body.closeSubpath();
    p.setPen(QPen(QColor(0x1F, 0x3A, 0x60), 2));
    p.setBrush(QColor(0x2F, 0x5F, 0x9E));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xEC, 0xF2));
    p.drawRect(QRectF(13, 6, 20, 13));   // shutter
    p.setBrush(QColor(0x2F, 0x5F, 0x9E));
    p.drawRect(QRectF(26, 8, 5, 9));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(11, 25, 28, 17), 2, 2);   // label
    p.setPen(QPen(QColor(0x9A, 0xB4, 0xD6), 1.5));
    for (int y : {30, 34, 38}) p.drawLine(QPointF(15, y), QPointF(35, y));
    return pm;
}

// Line breaks of a multi-line box as the stored texts keep them: carriage return and line feed.
QString storedLines(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void info(const QString& text) { Dlg::MsgBox(text, Dlg::vbInformation); }

}  // namespace

FrmNew::FrmNew() {
    setObjectName("FrmNew");
    setWindowTitle(QStringLiteral("Adding Document Interface"));
    buildControls();
}

void FrmNew::buildControls() {
    setFixedSize(Twips::toPixels(DesignWidth), Twips::toPixels(DesignHeight));
    QFont base = font();
    base.setPointSizeF(8.25);
    setFont(base);

    // ---- the strip of pending media cards, on the left
    Picture2 = make<QFrame>(this, "Picture2");
    Picture2->setFrameShape(QFrame::StyledPanel);
    Picture2->setFrameShadow(QFrame::Sunken);
    Twips::Place(Picture2, 120, 120, 6960, 7185);
    ThumArea = make<QWidget>(Picture2, "ThumArea");
    Colors::SetBackColor(ThumArea, 0xFFFFFF);
    Twips::Place(ThumArea, 0, 0, 6915, 7155);
    ThumRow = make<QWidget>(ThumArea, "ThumRow");
    Colors::SetBackColor(ThumRow, 0xFFFFFF);
    Twips::Place(ThumRow, -15, -15, 6870, CardHeight);
    VScr = make<QvVScrollBar>(this, "VScr");
    Twips::Place(VScr, 6825, 105, 255, 7200);
    VScr->setSmallChange(CardHeight - 60);
    VScr->setLargeChange(CardHeight - 60);
    VScr->setEnabled(false);

    CmdAddNew = make<QPushButton>(this, "CmdAddNew");
    CmdAddNew->setText(QStringLiteral("Insert Media"));
    Twips::Place(CmdAddNew, 120, 7425, 1680, 420);
    CmdDel = make<QPushButton>(this, "CmdDel");
    CmdDel->setText(QStringLiteral("Delete Media"));
    Twips::Place(CmdDel, 1920, 7425, 1680, 420);
    Label12 = caption(this, "Label12", QStringLiteral("Total Media :"), 4680, 7530, 1440);
    Label12->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblTotImg = make<QLabel>(this, "LblTotImg");
    LblTotImg->setText(QStringLiteral("0"));
    LblTotImg->setFrameShape(QFrame::StyledPanel);
    LblTotImg->setFrameShadow(QFrame::Sunken);
    LblTotImg->setAlignment(Qt::AlignCenter);
    Twips::Place(LblTotImg, 6240, 7485, 840, 315);

    // ---- the document's fields, on the right
    constexpr int X = 7320;      // left edge of the column
    constexpr int W = 6000;      // its width
    constexpr int Half = 2940;   // two boxes side by side
    constexpr int X2 = X + W - Half;
    constexpr int H = 315;       // a box

    Frame1 = make<QGroupBox>(this, "Frame1");
    Frame1->setTitle(QStringLiteral("File Ref. Id"));
    Twips::Place(Frame1, X, 45, W, 780);
    TxtNoSiri = make<QLineEdit>(Frame1, "TxtNoSiri");
    Twips::Place(TxtNoSiri, 120, 330, 3240, H);
    OptAuto = make<QRadioButton>(Frame1, "OptAuto");
    OptAuto->setText(QStringLiteral("Automatic"));
    Twips::Place(OptAuto, 3480, 360, 1170, 255);
    OptManual = make<QRadioButton>(Frame1, "OptManual");
    OptManual->setText(QStringLiteral("Manual"));
    Twips::Place(OptManual, 4710, 360, 1170, 255);

    Label1 = caption(this, "Label1", QStringLiteral("File Reference No :"), X, 900, 3840);
    Label2 = caption(this, "Label2", QStringLiteral("No"), X + 3960, 900, W - 3960);
    TxtNoRuj = make<QLineEdit>(this, "TxtNoRuj");
    Twips::Place(TxtNoRuj, X, 1125, 3840, H);
    TxtBil = make<QLineEdit>(this, "TxtBil");
    Twips::Place(TxtBil, X + 3960, 1125, W - 3960, H);

    Label3 = caption(this, "Label3", QStringLiteral("Title/File Name"), X, 1515, W);
    TxtTitle = make<QLineEdit>(this, "TxtTitle");
    TxtTitle->setText(QStringLiteral("N/A"));
    Twips::Place(TxtTitle, X, 1740, W, H);

    Label4 = caption(this, "Label4", QStringLiteral("Description"), X, 2130, W);
    TxtDesc = make<QPlainTextEdit>(this, "TxtDesc");
    TxtDesc->setPlainText(QStringLiteral("N/A\n"));
    TxtDesc->setTabChangesFocus(true);
    Twips::Place(TxtDesc, X, 2355, W, 870);

    Label5 = caption(this, "Label5", QStringLiteral("Type of File"), X, 3300, 3840);
    CmbSource = make<QvComboBox>(this, "CmbSource");
    CmbSource->setEditable(true);
    Twips::Place(CmbSource, X, 3525, 3840, H);
    LstSourceId = make<QvListBox>(this, "LstSourceId");
    LstSourceId->hide();
    CmdSource = make<QPushButton>(this, "CmdSource");
    CmdSource->setText(QStringLiteral("Add Document Type"));
    Twips::Place(CmdSource, X + 3960, 3510, W - 3960, 345);

    Label6 = caption(this, "Label6", QStringLiteral("Action"), X, 3930, W);
    TxtTindakan = make<QLineEdit>(this, "TxtTindakan");
    TxtTindakan->setText(QStringLiteral("N/A"));
    Twips::Place(TxtTindakan, X, 4155, W, H);

    Label7 = caption(this, "Label7", QStringLiteral("Category"), X, 4545, W);
    CmbType = make<QLineEdit>(this, "CmbType");
    CmbType->setReadOnly(true);   // only ever written by code
    Twips::Place(CmbType, X, 4770, W, H);

    Label8 = caption(this, "Label8", QStringLiteral("From"), X, 5160, Half);
    Label9 = caption(this, "Label9", QStringLiteral("To"), X2, 5160, Half);
    TxtDrpd = make<QLineEdit>(this, "TxtDrpd");
    TxtDrpd->setText(QStringLiteral("N/A"));
    Twips::Place(TxtDrpd, X, 5385, Half, H);
    TxtKpd = make<QLineEdit>(this, "TxtKpd");
    TxtKpd->setText(QStringLiteral("N/A"));
    Twips::Place(TxtKpd, X2, 5385, Half, H);

    Label10 = caption(this, "Label10", QStringLiteral("Received Date"), X, 5775, Half);
    Label11 = caption(this, "Label11", QStringLiteral("Document Date"), X2, 5775, Half);
    TxtTarikhTerima = make<QLineEdit>(this, "TxtTarikhTerima");
    Twips::Place(TxtTarikhTerima, X, 6000, Half, H);
    TxtDate = make<QLineEdit>(this, "TxtDate");
    Twips::Place(TxtDate, X2, 6000, Half, H);

    ChkPublic = make<QCheckBox>(this, "ChkPublic");
    ChkPublic->setText(QStringLiteral("Allow Public Viewing"));
    Twips::Place(ChkPublic, X, 6420, 3000, 285);

    FraStore = make<QGroupBox>(this, "FraStore");
    FraStore->setTitle(QStringLiteral("Media Storage"));
    Twips::Place(FraStore, X, 6780, 4560, 1140);
    OptFolder = make<QRadioButton>(FraStore, "OptFolder");
    OptFolder->setText(QStringLiteral("Non Confidential  (Domain File)"));
    Twips::Place(OptFolder, 120, 330, 4320, 285);
    OptEncrypt = make<QRadioButton>(FraStore, "OptEncrypt");
    OptEncrypt->setText(QStringLiteral("Confidential (File Encription)"));
    Twips::Place(OptEncrypt, 120, 690, 4320, 285);

    CmdSave = make<QPushButton>(this, "CmdSave");
    CmdSave->setIcon(QIcon(savePicture()));
    CmdSave->setIconSize(QSize(48, 48));
    CmdSave->setToolTip(QStringLiteral("Save"));
    Twips::Place(CmdSave, X + 4680, 6780, W - 4680, 1140);

    LstImej = make<QvListBox>(this, "LstImej");
    LstImej->hide();
    LstImejDir = make<QvListBox>(this, "LstImejDir");
    LstImejDir->hide();

    VScr->raise();   // lies over the strip's right edge

    QWidget* order[] = {TxtNoSiri, TxtNoRuj, TxtBil,     TxtTitle,  TxtDesc, CmbSource, TxtTindakan, TxtDrpd,
                        TxtKpd,    TxtTarikhTerima,      TxtDate,   ChkPublic, CmdSave, OptAuto,     OptManual,
                        CmdSource, CmbType, OptFolder,   OptEncrypt, CmdAddNew, CmdDel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Option buttons run their handler on the user's click; code that selects one runs the
    // handler itself.
    connect(OptAuto, &QRadioButton::clicked, this, &FrmNew::OptAuto_Click);
    connect(OptManual, &QRadioButton::clicked, this, &FrmNew::OptManual_Click);
    connect(OptFolder, &QRadioButton::clicked, this, &FrmNew::OptFolder_Click);
    connect(OptEncrypt, &QRadioButton::clicked, this, &FrmNew::OptEncrypt_Click);
    connect(CmbSource, &QvComboBox::Click, this, &FrmNew::CmbSource_Click);
    connect(LstSourceId, &QvListBox::Click, this, &FrmNew::LstSourceId_Click);
    connect(CmdSource, &QPushButton::clicked, this, &FrmNew::CmdSource_Click);
    connect(CmdAddNew, &QPushButton::clicked, this, &FrmNew::CmdAddNew_Click);
    connect(CmdDel, &QPushButton::clicked, this, &FrmNew::CmdDel_Click);
    connect(CmdSave, &QPushButton::clicked, this, &FrmNew::CmdSave_Click);
    connect(LstImej, &QvListBox::Click, this, &FrmNew::LstImej_Click);
    connect(LstImejDir, &QvListBox::Click, this, &FrmNew::LstImejDir_Click);
    TxtDate->installEventFilter(this);
    TxtTarikhTerima->installEventFilter(this);
    SetupCards();
}

bool FrmNew::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == TxtDate) TxtDate_Click();
        else if (watched == TxtTarikhTerima) TxtTarikhTerima_Click();
    }
    return QvForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------- loading and closing

void FrmNew::Form_Load() {
    using namespace ModHeader;
    NewThumCount = LblTotImg->text().toInt();
    // Every opening starts with no pending media.
    NewMediaList.assign(1, NewMediaRec{});
    NewMediaCount = 0;
    SetComboSource();

    if (!AddMediaMode) {
        const QString today = Conv::DateText(Clock::Today(), Conv::DateForm::DdMmmYyyy);
        TxtDate->setText(today);
        TxtTarikhTerima->setText(today);
        ChkPublic->setChecked(true);
        OptAuto->setChecked(true);
        OptAuto_Click();
        OptFolder->setChecked(true);
        OptFolder_Click();
        NewMediaCount = 0;
        return;
    }

    // Add-media mode shows the catalogue window's document, for display only, and adds the
    // media to the document shown now, whatever is selected by the time of the save.
    DocSerialNo = CurNodeText;
    FrmMainData& m = Form<FrmMainData>();
    TxtNoSiri->setText(m.List1->Text());
    TxtNoRuj->setText(m.TxtNoRuj->text());
    TxtBil->setText(m.TxtBil->text());
    TxtTitle->setText(m.TxtTitle->text());
    TxtDesc->setPlainText(m.TxtDesc->toPlainText());
    CmbSource->setText(m.CmbSource->Text());
    TxtTindakan->setText(m.TxtTindakan->text());
    CmbType->setText(m.LstType->text());
    TxtDrpd->setText(m.TxtDrpd->text());
    TxtKpd->setText(m.TxtKpd->text());
    TxtTarikhTerima->setText(m.TxtTarikhTerima->text());
    TxtDate->setText(m.TxtDate->text());
    ChkPublic->setChecked(m.ChkPublic->isChecked());

    if (m.ShownMediaCount() != 0) {
        // Every media of a document is stored the way its first one is. When the first one
        // is not known, the media go the confidential way.
        const bool inFolder = ThumArr.size() > 1 && ThumArr[1].Folder;
        if (inFolder) {
            OptFolder->setChecked(true);
        } else {
            OptEncrypt->setChecked(true);
            OptEncrypt_Click();
        }
        LockDocFields();
    } else {
        LockDocFields();
        OptFolder->setChecked(true);
        OptFolder_Click();
        ChkPublic->setEnabled(true);
        OptFolder->setEnabled(true);
        OptEncrypt->setEnabled(true);
    }
}

void FrmNew::Form_Unload(bool& cancel) {
    (void)cancel;
    ModHeader::NewMediaList.assign(2, NewMediaRec{});
}

void FrmNew::LockDocFields() {
    for (QLineEdit* box : {TxtNoSiri, TxtNoRuj, TxtBil, TxtTitle, TxtTindakan, CmbType, TxtDrpd, TxtKpd})
        box->setReadOnly(true);
    TxtDesc->setReadOnly(true);
    // A locked type box: its text is shown as it is, not greyed, and nothing can be typed or
    // picked (no focus, no mouse).
    QComboBox* type = CmbSource->widget();
    if (type->lineEdit()) type->lineEdit()->setReadOnly(true);
    type->setFocusPolicy(Qt::NoFocus);
    type->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* w : std::initializer_list<QWidget*>{TxtTarikhTerima, TxtDate, ChkPublic, OptFolder, OptEncrypt,
                                                      CmdSource})
        w->setEnabled(false);
}

bool FrmNew::SetComboSource() {
    CmbSource->Clear();
    LstSourceId->Clear();
    Db::Session s;
    const bool ran = s.ok() && s.each("SELECT SourceId, Source FROM TabSource ORDER BY Source", {},
                                      [&](const Db::Row& r) {
                                          CmbSource->AddItem(r.text("Source"));
                                          LstSourceId->AddItem(r.text("SourceId"));
                                          return true;
                                      });
    if (ran) return true;
    ModErrLog::CheckDatabase(s, "SetComboSource: FrmNew");
    // An empty list would only be taken for a type not picked.
    if (!ModErrLog::TellUnreachable(s.errorNumber(), s.errorText()))
        Dlg::MsgBox(QStringLiteral("The Types of File could not be read: %1 Please try again.").arg(s.errorText().trimmed()),
                    Dlg::vbCritical);
    return false;
}

// ---------------------------------------------------------------- field handlers

void FrmNew::OptAuto_Click() { TxtNoSiri->setText(Keys::AutoSerialNo()); }

void FrmNew::OptManual_Click() {
    TxtNoSiri->clear();
    TxtNoSiri->setFocus();
}

void FrmNew::OptFolder_Click() { ChkPublic->setEnabled(true); }

void FrmNew::OptEncrypt_Click() {
    // Media kept confidential make a document that is not public.
    ChkPublic->setChecked(false);
    ChkPublic->setEnabled(false);
}

void FrmNew::CmbSource_Click() { LstSourceId->setListIndex(CmbSource->ListIndex()); }
void FrmNew::LstSourceId_Click() { CmbSource->setListIndex(LstSourceId->ListIndex()); }

void FrmNew::TxtDate_Click() { pickDate(TxtDate); }
void FrmNew::TxtTarikhTerima_Click() { pickDate(TxtTarikhTerima); }

void FrmNew::pickDate(QLineEdit* box) {
    if (ModHeader::AddMediaMode) return;
    ModHeader::CalDateText.clear();
    ModHeader::CalForRecord = true;
    Modal::Show<FrmCalendar>();
    ModHeader::CalForRecord = false;
    // A picker closed without a date hands nothing over: the box keeps its date.
    if (!ModHeader::CalDateText.isEmpty()) box->setText(ModHeader::CalDateText);
    ModHeader::CalDateText.clear();
}

void FrmNew::CmdSource_Click() {
    if (!Rights::IsModerator()) {
        info(QStringLiteral("No Permission Granted !"));
        return;
    }
    Modal::Show<FrmSource>();
    SetComboSource();
}

bool FrmNew::SourceIdOf(QString& sourceId) const {
    const QString text = CmbSource->Text();
    int i = CmbSource->ListIndex();
    if (i < 0 || CmbSource->List(i) != text) i = CmbSource->FindEntry(text);
    if (i < 0 || i >= LstSourceId->ListCount()) return false;
    sourceId = LstSourceId->List(i);
    return true;
}

// ---------------------------------------------------------------- saving

bool FrmNew::checkRequired() {
    // A text of blanks counts as given.
    for (const QString& t : {TxtNoSiri->text(), TxtNoRuj->text(), TxtTitle->text(), TxtBil->text(), CmbType->text(),
                             CmbSource->Text(), TxtDate->text()}) {
        if (t.isEmpty()) {
            info(MsgIncomplete);
            return false;
        }
    }
    return true;
}

bool FrmNew::checkDates() {
    if (!Conv::ToDate(TxtDate->text()).isValid()) {
        info(MsgBadDocDate);
        TxtDate->setFocus();
        return false;
    }
    // The received date may stay empty; when given it must be a date.
    if (!TxtTarikhTerima->text().trimmed().isEmpty() && !Conv::ToDate(TxtTarikhTerima->text()).isValid()) {
        info(MsgBadRecvDate);
        TxtTarikhTerima->setFocus();
        return false;
    }
    return true;
}

void FrmNew::CmdSave_Click() {
    if (ModHeader::AddMediaMode) saveAddedMedia();
    else saveNewDocument();
}

bool FrmNew::ChkFailHowMany(Db::Session& s, const QString& categoryKey) {
    // The highest position held, by a document row or a tree row, plus one: a gap left by a row
    // removed by hand would make a count + 1 collide with the position above it. Positions are
    // eight digits of equal length, so the highest text is the highest number.
    const QString positions = Db::EscapeLike(categoryKey) + QString(Keys::TvIdx(1).size(), QLatin1Char('_'));
    const auto inMain = s.scalar("SELECT MAX(TvIdx) FROM TabMain WHERE CatId = ?", {categoryKey});
    if (!inMain) return false;
    const auto inTree = s.scalar("SELECT MAX(tvid) FROM TabTV WHERE tvid LIKE ? ESCAPE '\\' AND Rec = 1", {positions});
    if (!inTree) return false;
    const qint64 top = std::max(inMain->toString().toLongLong(), inTree->toString().mid(categoryKey.size()).toLongLong());
    if (top >= MaxDocumentsPerCategory) return false;
    ModHeader::NewTvIdx = Keys::TvIdx(int(top + 1));
    return true;
}

bool FrmNew::CategoryExists(Db::Session& s, const QString& categoryKey) {
    const auto n = s.scalar("SELECT COUNT(*) FROM TabTV WHERE tvid = ? AND Rec = 0", {categoryKey});
    return n && n->toLongLong() > 0;
}

bool FrmNew::DocumentExists(Db::Session& s, const QString& serialNo) {
    const auto n = s.scalar("SELECT COUNT(*) FROM TabMain WHERE SerialNo = ?", {serialNo});
    return n && n->toLongLong() > 0;
}

bool FrmNew::SendNewCut(Db::Session& s, const QString& tvIdx) {
    using namespace ModHeader;
    QString sourceId;
    SourceIdOf(sourceId);
    return s
        .exec("INSERT INTO TabMain (TvIdx, SerialNo, NoRuj, Bil, Tindakan, TarikhTerima, Drpd, Kpd, Title, tDesc, "
              "CatId, SourceId, MaterialDate, DateInsert, UserInsert, Allow2Public) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {tvIdx, TxtNoSiri->text().toUpper(), TxtNoRuj->text(), TxtBil->text(), TxtTindakan->text(),
               Conv::DateParam(TxtTarikhTerima->text()), TxtDrpd->text(), TxtKpd->text(), TxtTitle->text().toUpper(),
               storedLines(TxtDesc->toPlainText()).toUpper(), CurNodeKey, sourceId,
               Conv::DateParam(TxtDate->text()), Conv::DateParam(Clock::Today()), UserSysId, ChkPublic->isChecked()})
        .has_value();
}

bool FrmNew::AddChildTV(Db::Session& s, const QString& tvIdx) {
    using namespace ModHeader;
    return s
        .exec("INSERT INTO TabTV (tvid, tExt, Rec, UserInsert) VALUES (?, ?, 1, ?)",
              {CurNodeKey + tvIdx, TxtNoSiri->text().toUpper(), UserSysId})
        .has_value();
}

void FrmNew::saveNewDocument() {
    using namespace ModHeader;
    if (!Rights::IsModerator()) {
        info(QStringLiteral("Request Denied !"));
        return;
    }
    // A list that could not be read when the window opened (a server restarting) is read again.
    if (LstSourceId->ListCount() == 0 && !SetComboSource()) return;
    if (!checkRequired()) return;
    QString sourceId;
    if (!SourceIdOf(sourceId)) {
        info(MsgUnknownType);
        CmbSource->setFocus();
        return;
    }
    if (!checkDates()) return;

    ChkAnyDoc = false;
    bool unchecked = false;
    if (ModCUT::ChkDataCUT(&unchecked)) {
        // A check that could not run refuses as a duplicate would, but says why.
        if (!unchecked) info(MsgDuplicate);
        TxtNoSiri->setFocus();
        return;
    }

    // Files first: the media's copies in the media folder exist before any row names them.
    if (!PrepareMediaFiles()) {
        reportNotSaved(MediaFailure, mediaTag(), true);
        return;
    }

    // The position is counted and every row written in one transaction: another workstation
    // filing into the same category waits, and a failure at any step files nothing.
    const QString serial = TxtNoSiri->text().toUpper();
    const QString oldTvIdx = NewTvIdx;
    QString failedTag = TagSave;
    bool full = false;
    bool gone = false;
    Db::Error failure;
    bool unknown = false;
    {
        Db::Session s;
        const bool filed = s.ok() && s.transaction([&] {
            // Another workstation may have deleted or renumbered the category since it was
            // picked: rows under a key that is no category would hide the rest of the tree.
            if (!CategoryExists(s, CurNodeKey)) {
                failedTag = TagCategory;
                gone = s.errorNumber() == 0;
                return false;
            }
            if (!ChkFailHowMany(s, CurNodeKey)) {
                failedTag = TagCount;
                full = s.errorNumber() == 0;
                return false;
            }
            if (!SendNewCut(s, NewTvIdx)) {
                failedTag = TagDocument;
                return false;
            }
            if (!SendMediaRows(s, serial)) {
                failedTag = mediaTag();
                return false;
            }
            if (!AddChildTV(s, NewTvIdx)) {
                failedTag = TagTree;
                return false;
            }
            return true;
        });
        if (!filed) failure = s.error();
        else failedTag.clear();
        unknown = !filed && s.commitUnknown();
    }
    if (unknown) {
        // The rows carry the position counted inside the transaction and this user's key.
        switch (settleUnknownCommit(failure, "SELECT COUNT(*) FROM TabMain WHERE SerialNo = ? AND TvIdx = ? AND "
                                             "CatId = ? AND UserInsert = ?",
                                    {serial, NewTvIdx, CurNodeKey, UserSysId})) {
        case Landing::Unconfirmed: NewTvIdx = oldTvIdx; return;
        case Landing::Filed: failedTag.clear(); break;
        case Landing::NotFiled: break;
        }
    }
    const bool mediaFailed = failedTag == mediaTag() && MediaFailure.number != 0;
    if (mediaFailed) failure = MediaFailure;
    // Working copies go once the rows are stored; copies in the media folder go again when not.
    FinishMediaFiles(failedTag.isEmpty());
    // The error log writes on its own connection, so only once the transaction has ended.
    if (!failedTag.isEmpty()) {
        NewTvIdx = oldTvIdx;
        if (full) {
            info(MsgCategoryFull);
            return;
        }
        if (gone) {
            Dlg::MsgBox(MsgCategoryGone, Dlg::vbExclamation);
            return;
        }
        reportNotSaved(failure, failedTag, failedTag == mediaTag());
        return;
    }

    info(MsgSaved);
    FrmMainData& m = Form<FrmMainData>();
    TotalDocs += 1;
    m.Bar->Panels(2).setText(QStringLiteral("Total Document : ") + QString::number(TotalDocs));
    QvNode node = m.TreeView->Nodes.Add(CurNodeKey, CurNodeKey + NewTvIdx, serial, ModTV::ImgOwnDocument);
    if (node) {
        node.EnsureVisible();
    } else {
        // Filed all the same; the node shows when the tree is next built.
        const QvTreeError e = m.TreeView->Nodes.LastError();
        ModErrLog::CheckDatabase(e.number, e.description, TagSave);
    }
    UnloadMe();
}

FrmNew::Landing FrmNew::settleUnknownCommit(const Db::Error& lost, const QString& countSql,
                                            const QVariantList& params) {
    Db::Error why;
    const std::optional<bool> landed = Db::Landed(countSql, params, &why);
    if (landed && !*landed) return Landing::NotFiled;   // told and logged as any refused save
    ModErrLog::CheckDatabase(lost.number, lost.text, TagSave);
    if (landed) return Landing::Filed;
    ModErrLog::CheckDatabase(why.number, why.text, TagSave);
    // The copies may be named by stored rows: only a start that can look may remove them.
    QStringList copies;
    for (const QString& file : m_copiedToMediaFolder) copies << QFileInfo(file).fileName();
    PendingFiles::Hold(copies);
    if (!PendingFiles::Note({}))
        ModErrLog::CheckDatabase(ErrNo::FileAccess, QStringLiteral("Cannot Write: ") + PendingFiles::ListPath(),
                                 mediaTag());
    m_copiedToMediaFolder.clear();
    m_sealed.clear();
    Dlg::MsgBox(MsgUnconfirmed, Dlg::vbExclamation);
    return Landing::Unconfirmed;
}

void FrmNew::reportNotSaved(const Db::Error& failure, const QString& tag, bool showReason) {
    ModErrLog::CheckDatabase(failure.number, failure.text, tag);
    // A busy archive is not the user's fault nor a lasting one: they are told, and may try again.
    // A read-only archive or a full disk is told as such: trying again will not help.
    const Db::Target& db = Db::CurrentTarget();
    QString lasting;
    if (Db::IsReadOnly(failure.number))
        lasting = QStringLiteral("The archive's database %1 is read-only: nothing can be saved.").arg(db.describe());
    else if (Db::IsDiskFull(failure.number) && db.engine == Db::Engine::SQLite)
        lasting = QStringLiteral("The disk holding the database folder %1 is full: nothing can be saved until space "
                                 "is made there.").arg(QFileInfo(db.file).absolutePath());
    else if (Db::IsDiskFull(failure.number))
        lasting = QStringLiteral("The disk of the database server %1 is full: nothing can be saved until space is "
                                 "made there.").arg(db.describe());
    else if (failure.number == ErrNo::DiskFull)
        lasting = QStringLiteral("The disk holding the media folder %1 is full: nothing can be saved until space is "
                                 "made there.").arg(QDir(ModHeader::ServerMediaPath).absolutePath());
    if (!lasting.isEmpty()) {
        Dlg::MsgBox(MsgNotFiled + QStringLiteral("\n") + lasting, Dlg::vbCritical);
        return;
    }
    const bool why = (showReason || Db::IsBusy(failure.number)) && !failure.text.isEmpty();
    Dlg::MsgBox(why ? MsgNotSaved + QStringLiteral("\n") + failure.text : MsgNotSaved, Dlg::vbCritical);
}

void FrmNew::saveAddedMedia() {
    using namespace ModHeader;
    // Media go only to a document the user may change: an administrator's, or the user's own
    // as its stored row says.
    if (!Rights::IsAdmin()) {
        Db::Session s;
        const auto owner = s.scalar("SELECT UserInsert FROM TabMain WHERE SerialNo = ?", {DocSerialNo});
        if (!owner) ModErrLog::CheckDatabase(s, TagSave);
        if (!owner || UserSysId.isEmpty() || owner->toString() != UserSysId) {
            info(MsgNotOwner);
            return;
        }
    }
    if (!checkRequired()) return;
    if (!PrepareMediaFiles()) {
        reportNotSaved(MediaFailure, mediaTag(), true);
        return;
    }

    // The moves of the later media and the new rows, all or nothing.
    Db::Error failure;
    bool written = false;
    bool gone = false;
    bool unknown = false;
    {
        Db::Session s;
        written = s.ok() && s.transaction([&] {
            // The document may have been deleted by another workstation since the window opened.
            if (!DocumentExists(s, DocSerialNo)) {
                gone = s.errorNumber() == 0;
                return false;
            }
            return SendMediaRows(s, DocSerialNo);
        });
        if (!written) failure = MediaFailure.number != 0 ? MediaFailure : s.error();
        unknown = !written && s.commitUnknown();
    }
    if (unknown && (!StoredNames.isEmpty() || !m_sealed.empty())) {
        // A media row only this save wrote: the one naming its first new file, or holding its
        // first sealed bytes (each sealing is unique).
        const Landing landing =
            OptFolder->isChecked()
                ? settleUnknownCommit(failure,
                                      "SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = ? AND Folder = 1 AND FileWithExt = ?",
                                      {DocSerialNo, StoredNames.first()})
                : settleUnknownCommit(failure, "SELECT COUNT(*) FROM TabSerialNo WHERE SerialNo = ? AND FileName = ?",
                                      {DocSerialNo, m_sealed.front()});
        if (landing == Landing::Unconfirmed) return;
        written = landing == Landing::Filed;
    }
    FinishMediaFiles(written);
    if (gone) {
        Dlg::MsgBox(MsgDocumentGone, Dlg::vbExclamation);
        return;
    }
    if (!written) {
        reportNotSaved(failure, mediaTag(), true);
        return;
    }

    info(MsgSaved);
    FrmMainData& m = Form<FrmMainData>();
    m.Bar->Panels(2).setText(QStringLiteral("Total Document : ") + QString::number(TotalDocs));
    MediaCount = m.ShownMediaCount();
    ModCUT::ClearThumCUT();
    MediaCount = 0;
    // Selecting the shown document again reloads it with its new media.
    m.List1->setListIndex(-1);
    m.List1->setListIndex(0);
    UnloadMe();
}
