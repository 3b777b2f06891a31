#pragma once
// The about window: the archive's logo, two pictures, the product line, the platform line and
// the legal notice. It has no commands; the user closes it with the window's close control.
#include <QLabel>

#include "platform/widgets/Forms.h"

class frmSplash : public QvForm {
    Q_OBJECT
public:
    frmSplash();

    QLabel* imgLogo = nullptr;
    QLabel* Image1 = nullptr;    // the archive's cabinet
    QLabel* Image2 = nullptr;    // the media a document carries
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblWarning = nullptr;
};
