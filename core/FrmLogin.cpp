/*
 * The sign-in window. It draws its banner, takes a login and password, and checks them against
 * TabLogin. On success it fills the session fields in ModHeader and hands over to whatever
 * AfterLogin produced. Form_Load loads the setup and paths and makes the working folder; if the
 * folder cannot be made, it clears Ready. Enter in either box and a click on [ENTER] take the same
 * path, and the hover handlers keep at most one of the two label buttons lit.
 */
#include "core/FrmLogin.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <future>
#include <memory>

#include "core/Conv.h"
#include "core/ModCopyFolder.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Rights.h"
#include "platform/system/Clock.h"
#include "platform/db/Db.h"
#include "platform/widgets/Dialogs.h"
#include "platform/system/Password.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Process.h"

namespace {

// Paints the banner at the given size: a diagonal blue gradient, three offset sheets, four ruled
// lines over them, and the title and subtitle to the right of x = 100.
QPixmap banner(int w, int h) {
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    g.setColorAt(1, QColor(0x4A, 0x8E, 0xD9));
    p.fillRect(pm.rect(), g);
    // A stack of filed sheets: the archive's mark.
    for (int i = 0; i < 3; ++i) {
        // Each sheet sits 7 px right of and 6 px below the one before, so the last, white one, at
        // 36,28, is drawn on top.
        const QRectF sheet(22 + i * 7, 16 + i * 6, 34, 44);
        p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1.2));
        p.setBrush(i == 2 ? QColor(Qt::white) : QColor(0xDD, 0xE8, 0xF6));
        p.drawRoundedRect(sheet, 3, 3);
    }
    p.setPen(QColor(0x9A, 0xB4, 0xD6));
    for (int y = 0; y < 4; ++y) p.drawLine(QPointF(44, 40 + y * 7), QPointF(78, 40 + y * 7));
    p.setPen(Qt::white);
    QFont title("DejaVu Sans", 20, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(100, 14, w - 110, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quorvane"));
    p.setFont(QFont("DejaVu Sans", 9));
    p.drawText(QRect(100, 46, w - 110, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Document and Media Archive"));
    return pm;
}

}  // namespace

FrmLogin::FrmLogin() {
    setObjectName("FrmLogin");
    setWindowTitle(QStringLiteral("Systems Security"));
    setFixedSize(420, 250);
    setMouseTracking(true);
    setStyleSheet("FrmLogin { background: white; }");

    ImgBanner = new QLabel(this);
    ImgBanner->setObjectName("ImgBanner");
    ImgBanner->setGeometry(0, 0, 420, 84);
    ImgBanner->setPixmap(banner(420, 84));

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(20, 100, 380, 130);
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setMouseTracking(true);
    // Mouse moves over the frame go to the frame rather than the form, so this filter hands them
    // to Frame1_MouseMove to clear both hovers.
    Frame1->installEventFilter(this);

    const QFont labelFont("Lucida Sans Unicode", 10);
    Label1 = QvText::Label(QStringLiteral("Login"), Frame1);
    Label1->setObjectName("Label1");
    Label1->setFont(labelFont);
    Label1->setGeometry(20, 18, 90, 26);
    Label2 = QvText::Label(QStringLiteral("Password"), Frame1);
    Label2->setObjectName("Label2");
    Label2->setFont(labelFont);
    Label2->setGeometry(20, 54, 90, 26);

    // Both boxes start empty: no name or password is built into the program.
    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName("Text1");
    Text1->setGeometry(120, 18, 240, 26);
    Text2 = new QLineEdit(Frame1);
    Text2->setObjectName("Text2");
    Text2->setEchoMode(QLineEdit::Password);
    Text2->setGeometry(120, 54, 240, 26);

    LblEnter = new QvLabelButton(QStringLiteral("[ENTER]"), Frame1);
    LblEnter->setObjectName("LblEnter");
    LblEnter->setFont(labelFont);
    LblEnter->setGeometry(190, 94, 80, 24);
    LblExit = new QvLabelButton(QStringLiteral("[EXIT]"), Frame1);
    LblExit->setObjectName("LblExit");
    LblExit->setFont(labelFont);
    LblExit->setGeometry(290, 94, 70, 24);

    connect(LblEnter, &QvLabelButton::Click, this, &FrmLogin::LblEnter_Click);
    connect(LblExit, &QvLabelButton::Click, this, &FrmLogin::LblExit_Click);
    connect(LblEnter, &QvLabelButton::MouseMove, this, &FrmLogin::LblEnter_MouseMove);
    connect(LblExit, &QvLabelButton::MouseMove, this, &FrmLogin::LblExit_MouseMove);
    // Return in either box is passed as key code 13, the code the KeyPress handlers test for.
    connect(Text1, &QLineEdit::returnPressed, this, [this] { int k = 13; Text1_KeyPress(k); });
    connect(Text2, &QLineEdit::returnPressed, this, [this] { int k = 13; Text2_KeyPress(k); });
}

void FrmLogin::Form_Load() {
    ModSetup::LoadSetup();
    ModSetup::SetPaths();
    setTabOrder(Text1, Text2);
    Text1->setFocus();
    // The failure is marked only by Ready and a message; the window stays open.
    if (!ModCopyFolder::MakeTempFolder()) {
        Ready = false;
        Dlg::MsgBox(QStringLiteral("The working folder %1 cannot be made. Quorvane cannot start.")
                        .arg(ModHeader::TempFolder),
                    Dlg::vbCritical);
    }
}

void FrmLogin::DispMsg(const QString& Msg) {
    Dlg::MsgBox(Msg, Dlg::vbCritical | Dlg::vbOKOnly, Dlg::AppTitle);
    Text1->clear();
    Text2->clear();
    Text1->setFocus();
}

void FrmLogin::LblEnter_Click() {
    using namespace ModHeader;
    const QString typedName = Text1->text();
    const QString typedPassword = Text2->text();
    Db::Row r;
    {
        Db::Session s;
        // If a login appears more than once, the first row by insertion order wins. The typed name
        // is bound as a parameter, not pasted into the SQL.
        const auto rows = s.query("SELECT Password, Level, Name, SysId FROM TabLogin WHERE login = ? "
                                  "ORDER BY rowid LIMIT 1",
                                  {typedName});
        // A missing result is a database failure and is logged under this tag; an empty result
        // means the login is unknown.
        if (!rows) {
            ModErrLog::CheckDatabase(s, "LblEnter: FrmLogin");
            return;
        }
        if (rows->empty()) {
            DispMsg("Login Does Not Exist !");
            return;
        }
        r = rows->front();
    }
    // The password check takes a noticeable while: what follows a good login (the catalogue
    // window's controls) is made meanwhile. It holds nothing of the archive; that is read and
    // shown only once the check has passed, and a refused login discards it unseen. Without a
    // thread to spare, the check runs here when its answer is wanted.
    std::future<bool> passed =
        std::async(std::launch::async | std::launch::deferred,
                   [hash = r.text("Password"), typedPassword] { return Password::Verify(hash, typedPassword); });
    // The next window is built while the check may be running on its own thread; if the deferred
    // policy is chosen, the check runs inside get instead. The lambda holds its own copies of the
    // hash and the typed text.
    std::unique_ptr<Next> next = AfterLogin ? AfterLogin() : nullptr;
    // get waits for the check's answer; on a refusal, next is destroyed unseen when this function
    // returns.
    if (!passed.get()) {
        DispMsg("Incorrect Password !");
        return;
    }
    // Only the three known levels may work in the archive.
    if (!Rights::IsKnownLevel(r.text("Level"))) {
        DispMsg("No Permission Granted !");
        return;
    }
    UserLevel = r.text("Level");
    UserLevelName = Rights::LevelName(UserLevel);
    UserName = r.text("Name");
    UserSysId = r.text("SysId");
    // A single clock reading supplies both the date and the time, so the two cannot straddle
    // midnight.
    const QDateTime now = Clock::Now();
    LoginDate = Conv::DateText(now.date(), Conv::DateForm::DdMmmYy);
    LoginTime = Conv::TimeText(now.time());

    // The window unloads before Proceed runs, so the next window opens after the sign-in is gone.
    UnloadMe();
    if (next) next->Proceed();
}

void FrmLogin::LblExit_Click() {
    // The working folder is removed before the process ends with code 0.
    ModCopyFolder::DelTempFolder();
    UnloadMe();
    Process::End(0);
}

void FrmLogin::Text1_KeyPress(int& KeyAscii) {
    if (KeyAscii == 13) LblEnter_Click();
}

void FrmLogin::Text2_KeyPress(int& KeyAscii) {
    if (KeyAscii == 13) LblEnter_Click();
}

void FrmLogin::LblEnter_MouseMove() {
    LblEnter->setHover(true);
    LblExit->setHover(false);
}

void FrmLogin::LblExit_MouseMove() {
    LblExit->setHover(true);
    LblEnter->setHover(false);
}

void FrmLogin::Form_MouseMove() {
    LblEnter->setHover(false);
    LblExit->setHover(false);
}

void FrmLogin::Frame1_MouseMove() { Form_MouseMove(); }

void FrmLogin::mouseMoveEvent(QMouseEvent* e) {
    Form_MouseMove();
    QvForm::mouseMoveEvent(e);
}

bool FrmLogin::eventFilter(QObject* o, QEvent* e) {
    // The move is only observed here; the event itself is passed on to the base filter.
    if (o == Frame1 && e->type() == QEvent::MouseMove) Frame1_MouseMove();
    return QvForm::eventFilter(o, e);
}
