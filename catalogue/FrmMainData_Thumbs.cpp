// Thumbnail selection, opening and arranging: what the mouse does with a cell of the strip.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

#include "catalogue/FrmMainData.h"
#include "core/FrmMediaCopy.h"
#include "core/ModHeader.h"
#include "core/SafeName.h"
#include "platform/widgets/CardStrip.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/PlainText.h"
#include "platform/system/Shell.h"
#include "records/ModCUT.h"
#include "search/ModSearch.h"

namespace {

// The answers of the shell's open that the window reports.
constexpr int ShellFileNotFound = 2;
constexpr int ShellNoAssociation = 31;
constexpr int ShellLastError = 32;   // above it, the file was opened

const QString TagOpen = QStringLiteral("OpenThumMedia: FrmMainData");
const QString TagDrop = QStringLiteral("ImageThum_DragDrop: FrmMainData");
const QString MsgNoImage = QStringLiteral("No Image !");
const QString MsgDenied = QStringLiteral("Operation Denied !");

// What a dragged cell carries: its number.
const QString CellMime = QStringLiteral("application/x-quorvane-cell");

// The number of cells the strip shows, as Label3 counts them (only cells that exist and hold a
// media).
int shownCells(const FrmMainData& f) {
    return std::min({f.ShownMediaCount(), f.ThumCells(), int(ModHeader::ThumArr.size()) - 1});
}

// Reads the cell's picture again from its file, keeping the one shown until the new one comes.
// False when it shows none or the file cannot be read now (late is not a failure).
bool reloadPicture(QvImageView* v) {
    const QString file = v->FileName();
    return !file.isEmpty() && v->LoadFile(file);
}

int cellOf(const QObject* view) { return view->property("Index").toInt(); }

// Dragging a cell onto another in arrange mode. One filter of the window watches every cell's
// picture; WireCell installs it as the cell is made.
class CellEvents : public QObject {
public:
    static constexpr const char* Name = "CellEvents";
    explicit CellEvents(FrmMainData* f) : QObject(f), form(f) { setObjectName(QLatin1String(Name)); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Only the event types below touch the window: the views also see events while the
        // window is being destroyed.
        auto* view = qobject_cast<QvImageView*>(o);
        if (!view) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) pressAt = m->position().toPoint();
            pressed = m->button() == Qt::LeftButton;
            return false;
        }
        case QEvent::MouseButtonRelease: pressed = false; return false;
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (!pressed || !(m->buttons() & Qt::LeftButton) || !arranging() || !view->acceptDrops() ||
                (m->position().toPoint() - pressAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            pressed = false;
            startDrag(view);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!acceptable(view, d)) return false;
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!acceptable(view, d)) return false;
            d->acceptProposedAction();
            // After the drag has ended: the drop may rebuild the strip.
            QPointer<QWidget> source = qobject_cast<QWidget*>(d->source());
            const int target = cellOf(view);
            QMetaObject::invokeMethod(
                form, [f = form, target, source] { f->ImageThum_DragDrop(target, source.data()); }, Qt::QueuedConnection);
            return true;
        }
        default: return false;
        }
    }

private:
    // Arrange mode, on the strip of the document it was switched on for.
    bool arranging() const { return form->ArrangeMode && form->LblHeader->text() == form->ArrangeDoc; }

    // A cell of this window's strip, dragged in arrange mode onto a cell that takes drops.
    bool acceptable(const QvImageView* target, const QDropEvent* d) const {
        const auto* source = qobject_cast<const QWidget*>(d->source());
        return arranging() && target->acceptDrops() && d->mimeData()->hasFormat(CellMime) && source &&
               source->window() == form;
    }

    void startDrag(QvImageView* view) {
        auto* drag = new QDrag(view);
        auto* mime = new QMimeData;
        mime->setData(CellMime, QByteArray::number(cellOf(view)));
        drag->setMimeData(mime);
        const QImage shown = view->Shown();
        if (!shown.isNull()) drag->setPixmap(QPixmap::fromImage(shown));
        drag->exec(Qt::MoveAction);
        drag->deleteLater();
    }

    FrmMainData* form;
    QPoint pressAt;
    bool pressed = false;
};

}  // namespace

// The template cell was made before the window's handlers existed: it is wired here. Every later
// cell is wired as LoadThumCtlCUT makes it.
void FrmMainData::SetupThumbs() {
    new CellEvents(this);
    WireCell(1);
}

void FrmMainData::WireCell(int k) {
    // Cells are only added and removed at the end of the strip, so a view keeps its number for
    // as long as it exists.
    QvImageView* v = ImageThum[k];
    v->setMouseTracking(true);
    if (QObject* drag = findChild<QObject*>(QLatin1String(CellEvents::Name), Qt::FindDirectChildrenOnly))
        v->installEventFilter(drag);
    connect(v, &QvImageView::Click, this, [this, k] { ImageThum_Click(k); });
    connect(v, &QvImageView::DblClick, this, [this, k] { ImageThum_DblClick(k); });
    connect(v, &QvImageView::MouseMove, this,
            [this, k](int b, int s, float x, float y) { ImageThum_MouseMove(k, b, s, x, y); });
    connect(v, &QvImageView::MouseDown, this,
            [this, k](int b, int s, float x, float y) { ImageThum_MouseDown(k, b, s, x, y); });
    connect(ImgtUpdate[k], &QvLabelButton::Click, this, [this, k] { ImgtUpdate_Click(k); });
}

void FrmMainData::HighlightThum(int k) {
    if (k < 1 || k > ThumCells()) return;
    CardStrip::Highlight(*this, k, true);
}

void FrmMainData::ImageThum_Click(int Index) {
    using namespace ModHeader;
    if (!IsMediaCell(Index)) {
        Dlg::MsgBox(MsgNoImage);
        return;
    }
    ClearColor();
    HighlightThum(Index);
    if (!reloadPicture(ImageThum[Index])) {
        Dlg::MsgBox(MsgNoImage);
        return;
    }
    CurThumIdx = Index;
    MediaFileName = ThumArr[Index].FileWithExt;
    if (MediaSearchMode) {
        // The form shows the document that holds the media, with its rights.
        CurNodeText = ThumArr[Index].SerialNo;
        LblHeader->setText(CurNodeText);
        ModCUT::RetDataCut();
        ModSearch::CariParents(CurNodeText);
    }
}

void FrmMainData::ImageThum_DblClick(int Index) {
    if (!IsMediaCell(Index)) return;
    ClearColor();
    HighlightThum(Index);
    OpenThumMedia(Index);
}

bool FrmMainData::OpenThumMedia(int Index) {
    using namespace ModHeader;
    if (!IsMediaCell(Index)) return false;
    const ThumRec r = ThumArr[Index];
    // The document that holds the media, as stored: in a media-search result it is not the one
    // whose rights the form last loaded.
    if (!ModCUT::MayViewDocCUT(r.SerialNo, TagOpen) || !MediaUsable(Index, QStringLiteral("Opened"))) return false;
    // Only the cell's look: the media opens whether or not its picture can be shown. A picture
    // the strip shows already is not decoded again.
    if (!ImageThum[Index]->ShowsPicture()) reloadPicture(ImageThum[Index]);
    const QString name = LocalMediaName(Index);
    MediaFileName = r.FileWithExt;
    if (!SafeName::IsBareName(name)) {
        DispErr(ShellFileNotFound);
        return false;
    }
    if (r.Folder) {
        CopyMode = 1;
        MediaPath = ServerMediaPath + name;
        MediaFileName = name;
        // An earlier working copy of the same name is the one opened; any other refusal leaves
        // nothing to open (the copy window has logged why).
        if (!FrmMediaCopy::Run() && FrmMediaCopy::LastOutcome != FrmMediaCopy::Outcome::TargetExists) {
            DispErr(ShellFileNotFound);
            return false;
        }
    }
    const int result = OpenFileResult(TempDir + name);
    DispErr(result);
    return result > ShellLastError;
}

QString FrmMainData::LocalMediaName(int Index) const {
    const ThumRec& r = ModHeader::ThumArr[Index];
    // Stored bytes lie in the copy the load extracted, under the local name it kept.
    return r.Folder || r.DispName.isEmpty() ? lblName[Index]->text() : r.DispName;
}

int FrmMainData::OpenFileResult(const QString& file) {
    if (!QFileInfo(file).isFile()) return ShellFileNotFound;
    return Shell::Open(file) ? ShellOpened : ShellNoAssociation;
}

void FrmMainData::DispErr(int Result) {
    static const std::pair<int, const char*> messages[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {11, "The .exe file is invalid (non-Win32\u00AE .exe or error in .exe image)."},
        {5, "The operating system denied access to the specified file."},
        {27, "The file name association is incomplete or invalid."},
        {30, "The DDE transaction could not be completed because other DDE transactions were being processed."},
        {29, "The DDE transaction failed."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {32, "The specified dynamic-link library was not found."},
        {31, "There is no application associated with the given file name extension."},
        {8, "There was not enough memory to complete the operation."},
        {26, "A sharing violation occurred."},
    };
    for (const auto& [value, text] : messages)
        if (value == Result) {
            Dlg::MsgBox(QString::fromUtf8(text));
            return;
        }
}

void FrmMainData::ImageThum_MouseMove(int Index, int, int, float, float) {
    if (Index < 1 || Index > ThumCells()) return;
    QvText::SetToolTip(ImageThum[Index], lblName[Index]->text());
}

void FrmMainData::SetArrangeMode(bool on) {
    ArrangeMode = on;
    ArrangeDoc = on ? LblHeader->text() : QString();
    const int n = on ? shownCells(*this) : 0;
    for (int k = 1; k <= ThumCells(); ++k) ImageThum[k]->setAcceptDrops(k <= n);
}

void FrmMainData::ImageThum_DragDrop(int Index, QWidget*, float, float) {
    using namespace ModHeader;
    if (!ArrangeMode) return;
    const int n = shownCells(*this);
    const int m = CurThumIdx;
    const int t = Index;
    if (t < 1 || t > n) {
        SetArrangeMode(false);
        return;
    }
    ClearColor();
    HighlightThum(t);
    // Nothing to move: a drop on itself, no selected media of this strip, or a strip that shows
    // another document than the one arranged (the selection may be left from the one before).
    const QString serialNo = LblHeader->text();
    if (m == t || m < 1 || m > n || serialNo != ArrangeDoc) {
        SetArrangeMode(false);
        return;
    }
    if (MediaSearchMode || !ModCUT::MayChangeDocCUT(serialNo, TagDrop)) {
        SetArrangeMode(false);
        Dlg::MsgBox(MsgDenied, Dlg::vbCritical);
        return;
    }

    // The new order of cells lo..hi: from[q] is the cell whose media goes to cell q. Moving
    // towards the start, the media between move one later; towards the end, one earlier.
    const int lo = std::min(m, t);
    const int hi = std::max(m, t);
    std::vector<int> from(hi + 1);
    for (int q = lo; q <= hi; ++q) from[q] = m > t ? q - 1 : q + 1;
    from[t] = m;

    std::vector<std::pair<QString, int>> moves;
    for (int q = lo; q <= hi; ++q) moves.emplace_back(ThumArr[from[q]].FileWithExt, q);
    if (!ModCUT::AlterIndexes(serialNo, moves)) {
        // Nothing was renumbered: the strip shows the document as it is stored.
        SetArrangeMode(false);
        CurThumIdx = 0;
        VScr->setValue(0);
        List1_Click();
        return;
    }

    struct Cell {
        QString picture, name, title, desc, note;
        ThumRec rec;
    };
    std::vector<Cell> before(hi + 1);
    for (int p = lo; p <= hi; ++p)
        before[p] = {ImageThum[p]->FileName(), lblName[p]->text(), LbltTitleThum[p]->text(), LbltDescThum[p]->text(),
                     LbltNoteThum[p]->text(), ThumArr[p]};
    for (int q = lo; q <= hi; ++q) {
        const Cell& c = before[from[q]];
        ImageThum[q]->Clear();
        if (!c.picture.isEmpty()) ImageThum[q]->LoadFile(c.picture);
        lblName[q]->setText(c.name);
        LbltTitleThum[q]->setText(c.title);
        LbltDescThum[q]->setText(c.desc);
        LbltNoteThum[q]->setText(c.note);
        ThumRec r = c.rec;
        r.tIndex = QString::number(q);
        if (from[q] == m) {
            // The moved media takes its name and texts from its cell, as they stood in the boxes.
            r.FileWithExt = r.DispName = c.name;
            r.Title = c.title;
            r.tDesc = c.desc;
            r.Note = c.note;
        }
        ThumArr[q] = r;
    }
    CurThumIdx = 0;
    SetArrangeMode(false);
}
