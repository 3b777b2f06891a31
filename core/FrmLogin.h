#pragma once
// The login window: the first window of the program. It reads the settings, prepares the
// working folder and checks the user; what follows a good login is the start-up's
// (app/Startup.cpp), which the window hands on to.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "platform/widgets/Forms.h"
#include "platform/widgets/LabelButton.h"

class FrmLogin : public QvForm {
    Q_OBJECT
public:
    QLineEdit* Text1 = nullptr;   // login name
    QLineEdit* Text2 = nullptr;   // password
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QvLabelButton* LblEnter = nullptr;
    QvLabelButton* LblExit = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* ImgBanner = nullptr;

    // False when start-up could not prepare the working folder; the program then stops.
    bool Ready = true;

    // What follows a good login, set by the start-up. The window asks AfterLogin for it while
    // the password is checked, so what the session shows next can make its controls meanwhile
    // (reading nothing of the archive), and calls its Proceed once the user is known and this
    // window is unloaded. A refused login drops it unrun.
    class Next {
    public:
        virtual ~Next() = default;
        virtual void Proceed() = 0;
    };
    static inline std::function<std::unique_ptr<Next>()> AfterLogin;

    FrmLogin();
    void Form_Load() override;

    void LblEnter_Click();
    void LblExit_Click();
    void Text1_KeyPress(int& KeyAscii);
    void Text2_KeyPress(int& KeyAscii);
    void LblEnter_MouseMove();
    void LblExit_MouseMove();
    void Form_MouseMove();
    void Frame1_MouseMove();
    void DispMsg(const QString& Msg);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
};
