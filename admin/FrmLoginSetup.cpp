/*
 * Builds and drives the user administration window. The constructor places every control on the
 * client in twips and connects the handlers. Picking a name in CmbLogin moves LstId to the same
 * index, and RetData loads that user's row by LstId's SysId text. The two menu actions switch
 * between a new-user mode, with TxtNama and Save, and a manipulate mode, with CmbLogin, Update and
 * Delete. Each command checks administrator rights and its inputs, writes through SaveData,
 * UpdateData or DeleteData, reports the outcome, then clears the boxes and refills the lists.
 */
#include "admin/FrmLoginSetup.h"

#include <QPainter>
#include <QPainterPath>
#include <iterator>

#include "admin/AdminWindow.h"
#include "core/Conv.h"
#include "core/ErrNo.h"
#include "core/LoggedRow.h"
#include "core/ModErrLog.h"
#include "core/Rights.h"
#include "platform/system/Clock.h"
#include "platform/widgets/Colors.h"
#include "platform/db/Db.h"
#include "platform/system/Password.h"
#include "platform/system/Twips.h"
#include "records/Keys.h"

using namespace AdminWindow;

namespace {

// The client's design size in twips; Build converts it to pixels and holds the window at that
// size.
constexpr int DesignWidth = 9960;
constexpr int DesignHeight = 3720;
constexpr quint32 LabelBlue = 0xA5763D;

const QString TagSetCombo = QStringLiteral("SetCombo: FrmLoginSetup");
const QString TagRetData = QStringLiteral("RetData: FrmLoginSetup");
const QString TagSaveData = QStringLiteral("SaveData: FrmLoginSetup");
const QString TagUpdateData = QStringLiteral("UpdateData: FrmLoginSetup");
const QString TagDeleteData = QStringLiteral("DeleteData: FrmLoginSetup");

const QString MsgIncomplete = QStringLiteral("Data Incomplete. Please Add Data !");
const QString MsgNoLevel = QStringLiteral("Please Select Access Level !");
const QString MsgBadDate = QStringLiteral("Invalid Registration Date ! Please Enter A Date Such As 05-Sep-07 !");
const QString MsgLoginTaken = QStringLiteral("Duplication on Login ! Please Change !");
const QString MsgNoUser = QStringLiteral("Please Select A User From The List !");
const QString MsgSaved = QStringLiteral("New Data Saved !");

// The error log's entry for a password that could not be hashed: nothing reached the database.
constexpr qint64 ErrNoHash = 1;
const QString TextNoHash = QStringLiteral("The password hash could not be made.");

// Captions are 225 twips high, while box and the two list controls use 315, so TxtNama and
// CmbLogin cover exactly the same rectangle.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* l = make<QLabel>(parent, name);
    l->setText(text);
    Colors::SetForeColor(l, LabelBlue);
    Twips::Place(l, left, top, width, 225);
    return l;
}

QLineEdit* box(QWidget* parent, const char* name, int left, int top, int width) {
    auto* t = make<QLineEdit>(parent, name);
    Twips::Place(t, left, top, width, 315);
    return t;
}

QString today() { return Conv::DateText(Clock::Today(), Conv::DateForm::DdMmmYy); }

// The window's picture: a staff card with its holder and a key, the users' door to the archive.
QPixmap userPicture(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All sizes are pixels inside w by h: the card is inset 4 at each side and 10 above and below,
    // so the picture fits the label it is drawn for.
    const QRectF card(4, 10, w - 8, h - 20);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3D, 0x76, 0xA5));
    // A 16-pixel strip with rounded corners, then a plain rectangle over its lower half (top+9 to
    // top+17), so only the strip's upper corners stay rounded.
    p.drawRoundedRect(QRectF(card.left() + 1, card.top() + 1, card.width() - 2, 16), 7, 7);
    p.drawRect(QRectF(card.left() + 1, card.top() + 9, card.width() - 2, 8));
    // The holder.
    const QRectF photo(card.left() + 10, card.top() + 26, 38, 46);
    p.setBrush(QColor(0xDD, 0xE8, 0xF6));
    p.drawRect(photo);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.drawEllipse(QPointF(photo.center().x(), photo.top() + 16), 9, 9);
    QPainterPath shoulders;
    shoulders.moveTo(photo.left() + 4, photo.bottom());
    shoulders.cubicTo(photo.left() + 6, photo.top() + 26, photo.right() - 6, photo.top() + 26, photo.right() - 4,
                      photo.bottom());
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    // The card's lines.
    p.setPen(QPen(QColor(0x9A, 0xB4, 0xD6), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(photo.right() + 8, photo.top() + 8 + i * 12), QPointF(card.right() - 10, photo.top() + 8 + i * 12));
    // The key.
    p.setPen(QPen(QColor(0xC8, 0x96, 0x1E), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The key's ring sits 22 pixels in from the card's right edge and 14 up from its bottom; the
    // shaft runs from 6 to 30 pixels left of the ring's centre.
    const QPointF ring(card.right() - 22, card.bottom() - 14);
    p.drawEllipse(ring, 6, 6);
    p.drawLine(ring - QPointF(6, 0), ring - QPointF(30, 0));
    // Subtracting a negative y moves down, so the two teeth hang 6 and 5 pixels below the shaft,
    // at 24 and 18 pixels left of the ring's centre.
    p.drawLine(ring - QPointF(24, 0), ring - QPointF(24, -6));
    p.drawLine(ring - QPointF(18, 0), ring - QPointF(18, -5));
    return pm;
}

}  // namespace

FrmLoginSetup::FrmLoginSetup() {
    setObjectName("FrmLoginSetup");
    setWindowTitle(QStringLiteral("Systems User"));
    Client = Build(this, MenuBar, DesignWidth, DesignHeight);
    // Both are plain actions on the bar, so clicking the bar item itself runs the handler.
    MnuNew = MenuBar->addAction(QStringLiteral("New Data"));
    MnuNew->setObjectName("MnuNew");
    MnuMani = MenuBar->addAction(QStringLiteral("Manipulate Data"));
    MnuMani->setObjectName("MnuMani");
    QWidget* c = Client;

    // Two columns of labelled boxes, each label above its box.
    constexpr int X1 = 240, X2 = 4080, W = 3600;
    // Rows are 660 twips apart, and each box starts 240 below its label. In the second row, for
    // example, the label spans 900 to 1125 and the box spans 1140 to 1455.
    constexpr int Rows[] = {240, 900, 1560, 2220};
    constexpr int Below = 240;

    LblTitle = caption(c, "LblTitle", QStringLiteral("Name                          "), X1, Rows[0], W);
    TxtNama = box(c, "TxtNama", X1, Rows[0] + Below, W);
    // CmbLogin and LstId take TxtNama's rectangle. The mode handlers show only one of TxtNama and
    // CmbLogin, and LstId is never shown.
    CmbLogin = make<QvComboBox>(c, "CmbLogin");
    CmbLogin->setEditable(true);
    Twips::Place(CmbLogin, X1, Rows[0] + Below, W, 315);
    LstId = make<QvListBox>(c, "LstId");
    Twips::Place(LstId, X1, Rows[0] + Below, W, 315);
    LstId->hide();
    Label4 = caption(c, "Label4", QStringLiteral("IC Number"), X1, Rows[1], W);
    TxtIC = box(c, "TxtIC", X1, Rows[1] + Below, W);
    Label5 = caption(c, "Label5", QStringLiteral("Employee Number"), X1, Rows[2], W);
    TxtEmpNo = box(c, "TxtEmpNo", X1, Rows[2] + Below, W);
    Label6 = caption(c, "Label6", QStringLiteral("Branch/Dept/Unit      "), X1, Rows[3], W);
    TxtDept = box(c, "TxtDept", X1, Rows[3] + Below, W);

    Label7 = caption(c, "Label7", QStringLiteral("Designation                   :"), X2, Rows[0], W);
    TxtPos = box(c, "TxtPos", X2, Rows[0] + Below, W);
    Label8 = caption(c, "Label8", QStringLiteral("Registration Date"), X2, Rows[1], W);
    TxtDate = box(c, "TxtDate", X2, Rows[1] + Below, W);
    Label3 = caption(c, "Label3", QStringLiteral("Login                                 :"), X2, Rows[2], W);
    TxtLogin = box(c, "TxtLogin", X2, Rows[2] + Below, W);
    Label1 = caption(c, "Label1", QStringLiteral("Password"), X2, Rows[3], W);
    TxtPassword = box(c, "TxtPassword", X2, Rows[3] + Below, W);
    TxtPassword->setEchoMode(QLineEdit::Password);

    Label2 = caption(c, "Label2", QStringLiteral("Access Level                           :"), X1, 3120, 1560);
    Frame1 = make<QFrame>(c, "Frame1");
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The frame starts at 1920 and is 4080 + 3600 - 1920 = 5760 twips wide, so its right edge at
    // 7680 lines up with the second column's boxes.
    Twips::Place(Frame1, 1920, 2940, X2 + W - 1920, 540);
    // The options share Frame1 as their parent, which makes them one group.
    OptAdmin = make<QRadioButton>(Frame1, "OptAdmin");
    OptAdmin->setText(QStringLiteral("Administrator"));
    Twips::Place(OptAdmin, 240, 150, 1680, 255);
    OptMod = make<QRadioButton>(Frame1, "OptMod");
    OptMod->setText(QStringLiteral("Moderator "));
    Twips::Place(OptMod, 2160, 150, 1560, 255);
    OptEndUser = make<QRadioButton>(Frame1, "OptEndUser");
    OptEndUser->setText(QStringLiteral("End User"));
    Twips::Place(OptEndUser, 3960, 150, 1560, 255);

    constexpr int X3 = 7920, W3 = 1800;
    Image1 = make<QLabel>(c, "Image1");
    Twips::Place(Image1, X3, 240, W3, 1560);
    // The label is placed first, so its pixel size is known when the picture is drawn to fit it.
    Image1->setPixmap(userPicture(Image1->width(), Image1->height()));
    CmdDel = make<QPushButton>(c, "CmdDel");
    CmdDel->setText(QStringLiteral("Delete Data"));
    Twips::Place(CmdDel, X3, 2040, W3, 405);
    CmdUpdate = make<QPushButton>(c, "CmdUpdate");
    CmdUpdate->setText(QStringLiteral("Update Data"));
    Twips::Place(CmdUpdate, X3, 2520, W3, 405);
    CmdSave = make<QPushButton>(c, "CmdSave");
    CmdSave->setText(QStringLiteral("Save  Data"));
    Twips::Place(CmdSave, X3, 3000, W3, 405);
    // No command can be used until a menu action picks a mode and enables its buttons.
    for (QPushButton* b : {CmdSave, CmdUpdate, CmdDel}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
    }

    // Tab order follows this array pairwise; CmbLogin comes first and TxtNama next, since only one
    // of the two is visible at a time.
    QWidget* order[] = {CmbLogin, TxtNama, TxtIC,  TxtEmpNo,   TxtDept, TxtPos,    TxtDate,
                        TxtLogin, TxtPassword, OptAdmin, OptMod, OptEndUser, CmdSave, CmdUpdate, CmdDel};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(CmbLogin, &QvComboBox::Click, this, &FrmLoginSetup::CmbLogin_Click);
    connect(LstId, &QvListBox::Click, this, &FrmLoginSetup::LstId_Click);
    connect(CmdSave, &QPushButton::clicked, this, &FrmLoginSetup::CmdSave_Click);
    connect(CmdUpdate, &QPushButton::clicked, this, &FrmLoginSetup::CmdUpdate_Click);
    connect(CmdDel, &QPushButton::clicked, this, &FrmLoginSetup::CmdDel_Click);
    connect(MnuNew, &QAction::triggered, this, &FrmLoginSetup::MnuNew_Click);
    connect(MnuMani, &QAction::triggered, this, &FrmLoginSetup::MnuMani_Click);
}

// Opens in the manipulate view with the list filled, but all three buttons stay disabled until a
// menu action is chosen.
void FrmLoginSetup::Form_Load() {
    CmbLogin->show();
    TxtNama->hide();
    SetCombo();
}

// ---------------------------------------------------------------- the lists

void FrmLoginSetup::SetCombo() {
    // The rowid tie-break keeps users with the same name in a fixed order between refills.
    FillLists(CmbLogin, LstId, QStringLiteral("SELECT Name, SysId FROM TabLogin ORDER BY Name, rowid"),
              QStringLiteral("Name"), QStringLiteral("SysId"), TagSetCombo);
}

void FrmLoginSetup::CmbLogin_Click() {
    // LstId must follow before RetData runs, because RetData looks the row up by LstId's text;
    // only a picked entry, index 0 or above, loads a row.
    LstId->setListIndex(CmbLogin->ListIndex());
    if (CmbLogin->ListIndex() >= 0) RetData();
}

void FrmLoginSetup::LstId_Click() { CmbLogin->setListIndex(LstId->ListIndex()); }

void FrmLoginSetup::RetData() {
    // Nothing of the user shown before may stay in a box.
    for (QLineEdit* t : {TxtIC, TxtEmpNo, TxtDept, TxtPos, TxtDate, TxtLogin, TxtPassword}) t->clear();
    clearLevel();
    // When LoggedRow yields no row, the method stops with the boxes left as they were just
    // cleared.
    const auto row = LoggedRow("SELECT ic, EmpNo, Dept, Position, DateReg, login, Level FROM TabLogin WHERE SysId = ?",
                               {LstId->Text()}, TagRetData);
    if (!row) return;
    const Db::Row& r = *row;
    TxtIC->setText(r.text("ic"));
    TxtEmpNo->setText(r.text("EmpNo"));
    TxtDept->setText(r.text("Dept"));
    TxtPos->setText(r.text("Position"));
    TxtDate->setText(Conv::DateShown(r.value("DateReg"), Conv::DateForm::DdMmmYy));
    TxtLogin->setText(r.text("login"));
    // The stored password is a hash: it is never shown, and an update keeps it unless one is typed.
    const QString level = r.text("Level");
    // Levels "1", "2" and "3" check Administrator, Moderator and End User; any other stored value
    // leaves all three unchecked.
    if (level == QLatin1String("1"))
        OptAdmin->setChecked(true);
    else if (level == QLatin1String("2"))
        OptMod->setChecked(true);
    else if (level == QLatin1String("3"))
        OptEndUser->setChecked(true);
}

// ---------------------------------------------------------------- modes

void FrmLoginSetup::MnuNew_Click() {
    // New-user mode: only Save is enabled, and the new name is typed into TxtNama rather than the
    // list.
    CmdSave->setEnabled(true);
    CmdUpdate->setEnabled(false);
    CmdDel->setEnabled(false);
    ClearData();
    CmbLogin->hide();
    TxtNama->show();
    // The date is set after ClearData, which would otherwise empty it again.
    TxtDate->setText(today());
    TxtNama->setFocus();
}

void FrmLoginSetup::MnuMani_Click() {
    ClearData();
    CmdSave->setEnabled(false);
    CmdUpdate->setEnabled(true);
    CmdDel->setEnabled(true);
    CmbLogin->show();
    TxtNama->hide();
    CmbLogin->setFocus();
}

void FrmLoginSetup::ClearData() {
    for (QLineEdit* t : {TxtNama, TxtIC, TxtEmpNo, TxtDept, TxtPos, TxtDate, TxtLogin, TxtPassword}) t->clear();
    // The selection goes with the boxes, so Update and Delete never act on a user not shown.
    ClearPick(CmbLogin, LstId);
    clearLevel();
}

void FrmLoginSetup::clearLevel() {
    // A checked button with auto-exclusivity on cannot be unchecked by setChecked(false).
    // Switching exclusivity off for that call lets all three end unchecked, and switching it back
    // on keeps clicks exclusive.
    for (QRadioButton* o : {OptAdmin, OptMod, OptEndUser}) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

// Returns the level code that RetData maps back to the options. It is empty when none is checked:
// CmdSave_Click refuses that, and UpdateData keeps the stored level instead.
QString FrmLoginSetup::pickedLevel() const {
    if (OptAdmin->isChecked()) return QStringLiteral("1");
    if (OptEndUser->isChecked()) return QStringLiteral("3");
    if (OptMod->isChecked()) return QStringLiteral("2");
    return QString();
}

bool FrmLoginSetup::registrationDateOk() {
    // An empty date passes; any other text must be a valid date for Conv::ToDate, such as the
    // 05-Sep-07 the message offers.
    if (TxtDate->text().trimmed().isEmpty() || Conv::ToDate(TxtDate->text()).isValid()) return true;
    Info(MsgBadDate);
    TxtDate->setFocus();
    return false;
}

bool FrmLoginSetup::userPicked() {
    // The pick is judged by LstId's index, which CmbLogin_Click keeps in step, not by the combo's
    // text.
    if (LstId->ListIndex() >= 0) return true;
    Info(MsgNoUser);
    return false;
}

// ---------------------------------------------------------------- commands

void FrmLoginSetup::CmdSave_Click() {
    if (!Rights::IsAdmin()) {
        Info(MsgNoPermission);
        return;
    }
    // Seven boxes are required, the password among them. TxtDate is not in the list, so an empty
    // date reaches registrationDateOk, which lets it pass.
    for (QLineEdit* t : {TxtNama, TxtLogin, TxtIC, TxtEmpNo, TxtPos, TxtDept, TxtPassword})
        if (t->text().isEmpty()) {
            Info(MsgIncomplete);
            return;
        }
    if (pickedLevel().isEmpty()) {
        Info(MsgNoLevel);
        return;
    }
    if (!registrationDateOk()) return;
    switch (SaveData()) {
    case Write::LoginTaken: Info(MsgLoginTaken); return;
    case Write::Failed: Info(MsgNotSaved); return;
    case Write::Done: break;
    }
    Info(MsgSaved);
    // ClearData empties TxtDate, so today's date is put back for the next user; the window stays
    // in new-user mode.
    ClearData();
    SetCombo();
    TxtDate->setText(today());
}

void FrmLoginSetup::CmdUpdate_Click() {
    if (!Rights::IsAdmin()) {
        Info(MsgNoPermission);
        return;
    }
    // The date is checked only once a user is picked; unlike a save, an update needs no box to be
    // filled.
    if (!userPicked() || !registrationDateOk()) return;
    switch (UpdateData()) {
    case Write::LoginTaken: Info(MsgLoginTaken); return;
    case Write::Failed: Info(MsgNotUpdated); return;
    case Write::Done: break;
    }
    Info(MsgUpdated);
    ClearData();
    SetCombo();
}

void FrmLoginSetup::CmdDel_Click() {
    if (!Rights::IsAdmin()) {
        Info(MsgNoPermission);
        return;
    }
    if (!userPicked()) return;
    if (!DeleteData()) {
        Info(MsgNotDeleted);
        return;
    }
    Info(MsgDeleted);
    ClearData();
    SetCombo();
}

// ---------------------------------------------------------------- writes

FrmLoginSetup::Write FrmLoginSetup::SaveData() {
    // The hash is made before any database work. An empty result is logged under ErrNoHash, and
    // nothing is written.
    const QString hash = Password::Hash(TxtPassword->text());
    if (hash.isEmpty()) {
        ModErrLog::CheckDatabase(ErrNoHash, TextNoHash, TagSaveData);
        return Write::Failed;
    }
    const QString login = TxtLogin->text();
    bool taken = false;
    Db::Session s;
    // The duplicate-login test and the insert run in one transaction; any false from the lambda
    // leaves saved false.
    const bool saved = s.transaction([&] {
        const auto holders = s.query("SELECT SysId FROM TabLogin WHERE login = ?", {login});
        if (!holders) return false;
        // taken is set only when the test query ran, so a failed query leads to the logged Failed
        // path, not to the duplicate message.
        taken = !holders->empty();
        // The key comes from Keys::SysId of the name. The text fields are stored upper-cased, so
        // "ali" is saved as "ALI", while login and hash keep their case.
        return !taken && s.exec("INSERT INTO TabLogin (SysId, Name, ic, EmpNo, Dept, Position, DateReg, login, "
                                "Password, Level) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                {Keys::SysId(TxtNama->text()), TxtNama->text().toUpper(), TxtIC->text().toUpper(),
                                 TxtEmpNo->text().toUpper(), TxtDept->text().toUpper(), TxtPos->text().toUpper(),
                                 Conv::DateParam(TxtDate->text()), login, hash, pickedLevel()})
                                 .has_value();
    });
    if (saved) return Write::Done;
    if (taken) return Write::LoginTaken;
    ModErrLog::CheckDatabase(s, TagSaveData);
    return Write::Failed;
}

FrmLoginSetup::Write FrmLoginSetup::UpdateData() {
    // An empty password box keeps the stored hash; so does an unset level keep the level.
    QVariant hash = Conv::NullText();
    if (!TxtPassword->text().isEmpty()) {
        const QString made = Password::Hash(TxtPassword->text());
        if (made.isEmpty()) {
            ModErrLog::CheckDatabase(ErrNoHash, TextNoHash, TagUpdateData);
            return Write::Failed;
        }
        hash = made;
    }
    const QString level = pickedLevel();
    const QString key = LstId->Text();
    const QString login = TxtLogin->text();
    bool taken = false, missing = false;
    Db::Session s;
    const bool updated = s.transaction([&] {
        // The user's own row is excluded, so keeping the same login does not count as a duplicate.
        const auto holders = s.query("SELECT SysId FROM TabLogin WHERE login = ? AND SysId <> ?", {login, key});
        if (!holders) return false;
        taken = !holders->empty();
        if (taken) return false;
        const auto n = s.exec("UPDATE TabLogin SET Name = ?, ic = ?, EmpNo = ?, Dept = ?, Position = ?, DateReg = ?, "
                              "login = ?, Password = COALESCE(?, Password), Level = COALESCE(?, Level) "
                              "WHERE SysId = ?",
                              {CmbLogin->Text().toUpper(), TxtIC->text().toUpper(), TxtEmpNo->text().toUpper(),
                               TxtDept->text().toUpper(), TxtPos->text().toUpper(), Conv::DateParam(TxtDate->text()),
                               login, hash, level.isEmpty() ? Conv::NullText() : QVariant(level), key});
        // An empty n is a database error. Zero rows means no row has this SysId any more, and that
        // also ends the transaction with false.
        missing = n && *n == 0;
        return n && !missing;
    });
    if (updated) return Write::Done;
    if (taken) return Write::LoginTaken;
    if (missing)
        NoCurrentRow::Log(TagUpdateData);
    else
        ModErrLog::CheckDatabase(s, TagUpdateData);
    return Write::Failed;
}

bool FrmLoginSetup::DeleteData() {
    Db::Session s;
    // Deletes by the SysId in LstId. An empty n is a database error, and zero rows means the user
    // was already gone; the two are logged differently.
    const auto n = s.exec("DELETE FROM TabLogin WHERE SysId = ?", {LstId->Text()});
    if (!n) {
        ModErrLog::CheckDatabase(s, TagDeleteData);
        return false;
    }
    if (*n == 0) {
        NoCurrentRow::Log(TagDeleteData);
        return false;
    }
    return true;
}
