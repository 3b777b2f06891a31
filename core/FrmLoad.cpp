#include "core/FrmLoad.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "platform/widgets/PlainText.h"
#include "platform/system/Wait.h"

FrmLoad::FrmLoad() {
    setObjectName("FrmLoad");
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(360, 90);
    Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    Shape1->setGeometry(4, 4, 352, 82);
    Shape1->setStyleSheet("QFrame#Shape1 { border: 2px solid #4A8ED9; background: #F2F7FD; }");
    Label1 = QvText::Label(QStringLiteral("Data Retrieval. Please Wait...."), this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(10, 10, 340, 70);
    Label1->setFont(QFont("Lucida Sans Unicode", 10));
    Label1->setWordWrap(true);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(500);
    Timer2->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &FrmLoad::Timer1_Timer);
    connect(Timer2, &QTimer::timeout, this, &FrmLoad::Timer2_Timer);
    Timer1->start();
    Timer2->start();
}

void FrmLoad::Timer1_Timer() {
    RunWork();   // a window that is never painted (hidden behind another) still starts it
    QCoreApplication::processEvents();
}

void FrmLoad::Timer2_Timer() { UnloadMe(); }

void FrmLoad::paintEvent(QPaintEvent* e) {
    QvForm::paintEvent(e);
    // Once this paint is on the screen, not inside it: the work holds the event loop.
    if (m_work && *m_work) QTimer::singleShot(0, this, &FrmLoad::RunWork);
}

void FrmLoad::RunWork() {
    if (!m_work || !*m_work) return;
    const std::function<void()> work = std::exchange(*m_work, nullptr);
    m_work = nullptr;
    work();
}

void FrmLoad::Display(const std::function<void()>& work) {
    FrmLoad& f = Form<FrmLoad>();
    shownTexts << f.Label1->text();
    std::function<void()> pending = work;
    if (!Wait::enabled()) {
        if (pending) pending();
        f.UnloadMe();
        return;
    }
    f.m_work = &pending;
    const QPointer<FrmLoad> shown(&f);
    f.exec();
    // Unloaded, but deleted only later: no late paint may reach the work once this returns.
    if (shown) shown->m_work = nullptr;
    if (pending) pending();
}
