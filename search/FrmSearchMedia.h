#pragma once
// The media search window, "Search Media": turns the owner, keyword and media type the user picks
// into the search state (SearchCase, MediaTypeCode, MediaKeyword, MediaNodeLabel, SearchOwned),
// runs the search and puts its hits into the catalogue window: a result node in its tree, a
// cell per hit in its strip, the count in its status bar. It shows no results of its own and
// stays open, so the user can search again.
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "platform/widgets/Forms.h"

class FrmSearchMedia : public QvForm {
    Q_OBJECT
public:
    QWidget* Client = nullptr;       // the window's face
    QFrame* Shape1 = nullptr;        // decorative rectangles around the content
    QFrame* Shape2 = nullptr;
    QGroupBox* Frame1 = nullptr;     // the two owner options
    QRadioButton* OptOwn = nullptr;
    QRadioButton* OptAllUser = nullptr;
    QLabel* LblKey = nullptr;
    QLineEdit* TxtKey = nullptr;     // the keyword, as typed; first in the tab order
    QLabel* Label1 = nullptr;        // the hint below the keyword
    QGroupBox* Frame10 = nullptr;    // "Media Type"
    QRadioButton* OptAll = nullptr;
    QRadioButton* OptImage = nullptr;
    QRadioButton* OptVideo = nullptr;
    QRadioButton* OptAudio = nullptr;
    QRadioButton* OptText = nullptr;
    QRadioButton* OptHTML = nullptr;
    QRadioButton* OptOthers = nullptr;
    QLabel* Image1 = nullptr;        // decoration inside Frame10
    QPushButton* CmdSearch = nullptr;

    FrmSearchMedia();
    // MediaSearchMode on, and the catalogue strip's highlight reset.
    void Form_Load() override;
    // Empties the catalogue window and the working folder, runs the search, then shows its
    // hits in the catalogue window, or the category tree alone when there are none.
    void CmdSearch_Click();
    // The case number and type code from the options and the keyword, then the query (own
    // media or everyone's), then SearchOwned.
    void ChkSearchMedia();

    // The result node's text for the type option of code ("00" all, "01".."06") and the
    // keyword as typed.
    static QString NodeLabel(const QString& code, const QString& keyword);

private:
    // The type options with their codes, in the order of the case numbers.
    std::vector<std::pair<QRadioButton*, QString>> typeOptions() const;
};
