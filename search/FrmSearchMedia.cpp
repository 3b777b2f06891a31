/*
 * Builds and runs the media search window: a keyword, an owner scope and one of seven media type
 * options. Its button builds the result node's label, resets the catalogue window, empties the
 * temporary folder and calls ChkSearchMedia. That method turns the checked option and the keyword
 * into ModHeader::SearchCase and MediaTypeCode, then runs the owned or all-users media query of
 * ModSearch. When SearchCount is nonzero, the click adds a search root with one labelled child to
 * the catalogue tree and shows the strip. ModHeader::MediaSearchMode is set on load and afterwards
 * records which search filled the strip.
 */
#include "search/FrmSearchMedia.h"

#include <QPainter>

#include "platform/widgets/Forms.h"
#include "assets/Pictures.h"
#include "catalogue/FrmMainData.h"
#include "catalogue/FrmMainData_Pictures.h"
#include "catalogue/ModTV.h"
#include "core/ModErrLog.h"
#include "core/ModGUID.h"
#include "core/ModHeader.h"
#include "platform/widgets/Colors.h"
#include "platform/system/Twips.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace {

// The window's size in twips.
constexpr int DesignWidth = 5400;
constexpr int DesignHeight = 6060;
constexpr quint32 FaceBlue = 0xF2DDBD;    // light blue
constexpr quint32 LineBlue = 0xD98E4A;
constexpr quint32 HintGrey = 0x606060;

const QString TagSearch = QStringLiteral("CmdSearch: FrmSearchMedia");
const QString ResultText = QStringLiteral("SEARCHED MEDIA");

// The frame's picture: four of the media-type pictures, two by two.
QPixmap typeMosaic(int size) {
    // The picture is size pixels square; each quadrant holds one picture inset by 2 pixels on
    // every side.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int half = size / 2;
    const char* types[] = {"02", "03", "04", "05"};
    for (int i = 0; i < 4; ++i) {
        const QImage img = Pictures::Draw(Pictures::TypePicture(QString::fromLatin1(types[i]), false));
        // Column i%2, row i/2. Example: with size 140, half is 70 and the fourth picture fills 66
        // by 66 pixels at 72,72.
        p.drawImage(QRect((i % 2) * half + 2, (i / 2) * half + 2, half - 4, half - 4), img);
    }
    return pm;
}

}  // namespace

using Forms::make;

FrmSearchMedia::FrmSearchMedia() {
    setObjectName("FrmSearchMedia");
    setWindowTitle(QStringLiteral("Search Media"));
    setFont(DesignFont("Verdana", 8.25));
    setFixedSize(Twips::toPixels(DesignWidth), Twips::toPixels(DesignHeight));
    // One client widget paints the background over the whole window, and every control is placed
    // on it.
    Client = make<QWidget>(this, "Client");
    Client->setAutoFillBackground(true);
    Colors::SetBackColor(Client, FaceBlue);
    Twips::Place(Client, 0, 0, DesignWidth, DesignHeight);
    QWidget* c = Client;

    Shape1 = make<QFrame>(c, "Shape1");
    Shape1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Twips::Place(Shape1, 120, 120, DesignWidth - 240, 4980);
    Shape2 = make<QFrame>(c, "Shape2");
    Shape2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Twips::Place(Shape2, 120, 5220, DesignWidth - 240, 720);
    // A plain box frame draws its line in the WindowText colour, so this colours both outlines.
    for (QFrame* s : {Shape1, Shape2}) {
        QPalette pal = s->palette();
        pal.setColor(QPalette::WindowText, Colors::FromBGR(LineBlue));
        s->setPalette(pal);
    }

    Frame1 = make<QGroupBox>(c, "Frame1");
    Twips::Place(Frame1, 240, 210, DesignWidth - 480, 480);
    OptOwn = make<QRadioButton>(Frame1, "OptOwn");
    OptOwn->setText(QStringLiteral("Own Inserted Media"));
    Twips::Place(OptOwn, 120, 105, 2280, 300);
    OptAllUser = make<QRadioButton>(Frame1, "OptAllUser");
    OptAllUser->setText(QStringLiteral("All Users Insert"));
    Twips::Place(OptAllUser, 2580, 105, 2160, 300);
    OptOwn->setChecked(true);

    LblKey = make<QLabel>(c, "LblKey");
    LblKey->setText(QStringLiteral("Key word/s"));
    Twips::Place(LblKey, 240, 870, 1200, 255);
    TxtKey = make<QLineEdit>(c, "TxtKey");
    TxtKey->setToolTip(QStringLiteral("No Rujukan, Tajuk atau Deskripsi Rekod"));
    Twips::Place(TxtKey, 1440, 825, DesignWidth - 1680, 315);
    Label1 = make<QLabel>(c, "Label1");
    Label1->setText(QStringLiteral("Any characters on 'Title', 'Description', 'Note' or File Name"));
    Label1->setWordWrap(true);
    Colors::SetForeColor(Label1, HintGrey);
    Twips::Place(Label1, 1440, 1200, DesignWidth - 1680, 450);

    Frame10 = make<QGroupBox>(c, "Frame10");
    Frame10->setTitle(QStringLiteral("Media Type"));
    Twips::Place(Frame10, 240, 1755, DesignWidth - 480, 3225);
    // Each entry names the member to fill, its object name and its caption, in display order.
    const std::pair<QRadioButton**, std::pair<const char*, const char*>> options[] = {
        {&OptAll, {"OptAll", "All Media Type"}}, {&OptImage, {"OptImage", "Image"}},
        {&OptVideo, {"OptVideo", "Video"}},      {&OptAudio, {"OptAudio", "Audio"}},
        {&OptText, {"OptText", "Text"}},         {&OptHTML, {"OptHTML", "HTML"}},
        {&OptOthers, {"OptOthers", "Others"}},
    };
    int top = 330;
    // Seven options 390 twips apart, starting at 330: the last starts at 2670 and ends at 2970,
    // inside the frame's 3225.
    for (const auto& [member, names] : options) {
        *member = make<QRadioButton>(Frame10, names.first);
        (*member)->setText(QString::fromLatin1(names.second));
        Twips::Place(*member, 240, top, 2040, 300);
        top += 390;
    }
    // Radio buttons with one parent exclude each other, so the seven type options form one group;
    // All starts checked.
    OptAll->setChecked(true);
    Image1 = make<QLabel>(Frame10, "Image1");
    Image1->setPixmap(typeMosaic(Twips::toPixels(2100)));
    Twips::Place(Image1, 2520, 540, 2160, 2160);

    CmdSearch = make<QPushButton>(c, "CmdSearch");
    CmdSearch->setText(QStringLiteral("Search Media"));
    CmdSearch->setIcon(QPixmap::fromImage(MainPictures::ToolPicture(6)));
    Twips::Place(CmdSearch, DesignWidth - 2160, 5340, 1920, 480);

    // The keyword first, so it has the focus when the window opens.
    QWidget* chain[] = {TxtKey, OptOwn, OptAllUser, OptAll, OptImage, OptVideo, OptAudio,
                        OptText, OptHTML, OptOthers, CmdSearch};
    // Links each control to the next, giving the tab order of the array.
    for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    TxtKey->setFocus();

    connect(CmdSearch, &QPushButton::clicked, this, &FrmSearchMedia::CmdSearch_Click);
}

void FrmSearchMedia::Form_Load() {
    // Sets media search mode as soon as the window loads, before any search runs.
    ModHeader::MediaSearchMode = true;
    Form<FrmMainData>().ClearColor();
}

// The position in this list decides the case number in ChkSearchMedia; the code is the type code
// passed to the query.
std::vector<std::pair<QRadioButton*, QString>> FrmSearchMedia::typeOptions() const {
    return {{OptAll, "00"},  {OptImage, "01"}, {OptVideo, "02"}, {OptAudio, "03"},
            {OptText, "04"}, {OptHTML, "05"},  {OptOthers, "06"}};
}

QString FrmSearchMedia::NodeLabel(const QString& code, const QString& keyword) {
    static const std::pair<const char*, const char*> labels[] = {
        {"00", "[All Media]"}, {"01", "[Image]"}, {"02", "[Video]"}, {"03", "[Audio]"},
        {"04", "[Text]"},      {"05", "[html]"},  {"06", "[Others]"},
    };
    // An unknown code leaves the name empty.
    QString name;
    for (const auto& [c, text] : labels)
        if (code == QLatin1String(c)) name = QString::fromLatin1(text);
    // Without a keyword the label is the bare bracket name. Example: code 03 with keyword cat
    // gives SRC QUERY: 'cat' followed by two blanks and [Audio]; code 00 has one blank before [All
    // Media].
    if (keyword.isEmpty()) return name;
    // All and HTML have always had one blank before the bracket, the others two.
    const bool oneBlank = code == QLatin1String("00") || code == QLatin1String("05");
    return QStringLiteral("SRC QUERY: '") + keyword + QLatin1Char('\'') +
           QString(oneBlank ? 1 : 2, QLatin1Char(' ')) + name;
}

void FrmSearchMedia::CmdSearch_Click() {
    using namespace ModHeader;
    QString code;
    // Takes the code of the checked option; the options share one parent, so at most one is
    // checked.
    for (const auto& [option, c] : typeOptions())
        if (option->isChecked()) code = c;
    // The label is fixed before the reset; it serves as the child node's text and, after
    // SearchKey, as its key.
    MediaNodeLabel = NodeLabel(code, TxtKey->text());

    FrmMainData& f = Form<FrmMainData>();
    f.TreeView->Nodes.Clear();
    ModTV::FormTree();
    f.DisableCmd();
    ModCUT::ClearDataCUT();
    ModCUT::ClearThumCUT();
    f.Label3->clear();
    f.LblHeader->clear();
    // Every hit gets a cell: the list shown for a document of very many media has no place here.
    f.FrameList->hide();
    MediaCount = 0;

    // Empties the temporary folder, whose path is passed without a trailing slash.
    ModGUID::ClearFolder(TempDir.endsWith(QLatin1Char('/')) ? TempDir.chopped(1) : TempDir);

    ChkSearchMedia();

    // SearchCount as the query leaves it: zero keeps the rebuilt tree without a search node and
    // returns to document view.
    if (SearchCount == 0) {
        f.TreeView->update();
        DocViewFlag = true;
        MediaSearchMode = false;
        return;
    }
    // The child is added only under a root that was created; either failure is logged under
    // CmdSearch: FrmSearchMedia.
    if (!f.TreeView->Nodes.Add(QString(), ModTV::SearchKey, ResultText, ModTV::ImgSearchRoot)) {
        const QvTreeError e = f.TreeView->Nodes.LastError();
        ModErrLog::CheckDatabase(e.number, e.description, TagSearch);
    } else if (const QvTreeError e = ModTV::AddChildTVSearchMedia(MediaNodeLabel, ModTV::SearchKey + MediaNodeLabel);
               e.number != 0) {
        ModErrLog::CheckDatabase(e.number, e.description, TagSearch);
    }
    // Thumbnails are shown only after a search with hits; with no hits the strip stays as cleared
    // above.
    ModCUT::DisplayThumCUT();
    f.ProgBar->hide();
    DocViewFlag = false;
    // The strip shows this search's hits, whatever an earlier search of this window found.
    MediaSearchMode = true;
}

void FrmSearchMedia::ChkSearchMedia() {
    using namespace ModHeader;
    // The keyword is stored exactly as typed.
    MediaKeyword = TxtKey->text();
    // Odd cases have no keyword, even ones have one; a keyword of blanks is a keyword.
    const bool keyword = !MediaKeyword.isEmpty();
    const auto options = typeOptions();
    // The checked option sets the case: 2i+1 without a keyword, one more with one. Example: Audio,
    // at index 3, gives 7, or 8 with a keyword; the cases run from 1 to 14.
    for (size_t i = 0; i < options.size(); ++i) {
        if (!options[i].first->isChecked()) continue;
        SearchCase = int(2 * i + 1) + (keyword ? 1 : 0);
        MediaTypeCode = options[i].second;
    }
    // Own Inserted Media runs the owned query; SearchOwned records which query ran.
    if (OptOwn->isChecked()) {
        ModSearch::SetSearchMedia_Owned(MediaTypeCode);
        SearchOwned = true;
    } else {
        ModSearch::SetSearchMedia(MediaTypeCode);
        SearchOwned = false;
    }
}
