#pragma once
// Records the pop-up menus a test makes pop up, with the state of each visible item at that
// moment (the handlers change the items' states before popping up).
#include <QList>
#include <QMap>
#include <QString>

#include "platform/widgets/Popup.h"

class TestPopup final : public Popup::Provider {
public:
    struct Shown {
        QString menu;                  // the menu's objectName
        QPoint pos;
        QMap<QString, bool> enabled;   // visible items by objectName: enabled or not
        QStringList visible;           // visible items' objectNames, in order
    };
    QList<Shown> shown;

    TestPopup() { Popup::setProvider(this); }
    ~TestPopup() override { Popup::setProvider(nullptr); }
    TestPopup(const TestPopup&) = delete;
    TestPopup& operator=(const TestPopup&) = delete;

    void popup(QMenu& menu, const QPoint& globalPos) override;
};
