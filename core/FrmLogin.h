#pragma once
// The login window: the first window of the program. It reads the settings, prepares the
// working folder, checks the user and shows the catalogue window for the rest of the session.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "platform/Forms.h"
#include "platform/LabelButton.h"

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
