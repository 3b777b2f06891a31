/*
 * Builds the scanner control's editable view. Free helpers make adjusted and turned copies of a
 * page. ScanView keeps an RGB32 working copy, its settings and its text items, plus a cached view
 * that recompute rebuilds after each change. Reload takes the scanner's shown page. Each change
 * marks the page pending and recomputes, and paintEvent draws the visible part of the cache at the
 * scale the mode gives. WriteToBuffer hands View() to the scanner, whose PageShown signal reloads
 * this view. Texture reads run on a small pool and report back on the application's thread, where
 * a counter keeps only the newest request. Saving, printing and copying all go through View().
 */
#include "platform/scan/ScanView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

#include "assets/GifWriter.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/HatchPatterns.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureHelpers.h"
#include "platform/scan/Scanner.h"

namespace Scan {

QImage Adjusted(const QImage& page, const Adjustments& a) {
    // Neutral settings return the page untouched, without converting its format.
    if (page.isNull() || a.Neutral()) return page;
    // Brightness, contrast and gamma act on each channel alike: one table.
    std::array<float, 256> lut;
    // For example, with brightness 0.1, contrast 2 and gamma 1, entry 128 goes 0.502 → 0.602 →
    // 0.704 and stores 179.5. The clamp comes before pow, so pow never sees a negative value.
    for (int i = 0; i < 256; ++i) {
        double v = i / 255.0 + a.brightness;
        v = (v - 0.5) * a.contrast + 0.5;
        v = std::clamp(v, 0.0, 1.0);
        if (a.gamma > 0) v = std::pow(v, 1.0 / a.gamma);
        lut[size_t(i)] = float(v * 255.0);
    }
    // Hue turns colours around the gray axis, saturation moves them towards or away from their
    // gray (the usual luminance-preserving colour matrices).
    const double lr = 0.213, lg = 0.715, lb = 0.072;
    const double c = std::cos(a.hue * M_PI / 180), s = std::sin(a.hue * M_PI / 180);
    const double h[9] = {lr + c * (1 - lr) - s * lr,       lg - c * lg - s * lg,           lb - c * lb + s * (1 - lb),
                         lr - c * lr + s * 0.143,          lg + c * (1 - lg) + s * 0.140, lb - c * lb - s * 0.283,
                         lr - c * lr - s * (1 - lr),       lg - c * lg + s * lg,          lb + c * (1 - lb) + s * lb};
    const double t = a.saturation;
    const double sat[9] = {lr + (1 - lr) * t, lg - lg * t,       lb - lb * t,
                           lr - lr * t,       lg + (1 - lg) * t, lb - lb * t,
                           lr - lr * t,       lg - lg * t,       lb + (1 - lb) * t};
    float m[9];
    // m = sat × h, so a pixel is turned in hue first and then saturated.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m[r * 3 + k] = float(sat[r * 3] * h[k] + sat[r * 3 + 1] * h[3 + k] + sat[r * 3 + 2] * h[6 + k]);
    // At hue 0 with c=1 and s=0, h is the identity, and at saturation 1 so is sat. Skipping the
    // matrix then changes nothing.
    const bool colour = a.hue != 0 || a.saturation != 1;
    // The output is RGB32 for every input format, gray and mono included.
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            float r = lut[size_t(qRed(row[x]))], g = lut[size_t(qGreen(row[x]))], b = lut[size_t(qBlue(row[x]))];
            if (colour) {
                const float nr = m[0] * r + m[1] * g + m[2] * b;
                const float ng = m[3] * r + m[4] * g + m[5] * b;
                const float nb = m[6] * r + m[7] * g + m[8] * b;
                r = nr, g = ng, b = nb;
            }
            // The matrix can push values outside 0 to 255, so they are clamped before rounding.
            auto q = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 255.0f))); };
            row[x] = qRgb(q(r), q(g), q(b));
        }
    }
    return out;
}

QTransform RotationOf(QSize size, int quarterTurns) {
    const int w = size.width(), h = size.height();
    // The turns are reduced into 0 to 3, so -1 acts as 3.
    switch (((quarterTurns % 4) + 4) % 4) {
        // One turn maps (x, y) to (h - y, x). In a 100 x 50 image, (10, 5) goes to (45, 10).
        case 1: return QTransform(0, 1, -1, 0, h, 0);
        case 2: return QTransform(-1, 0, 0, -1, w, h);
        case 3: return QTransform(0, -1, 1, 0, 0, w);
        default: return QTransform();
    }
}

QImage Rotated(const QImage& page, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (page.isNull() || q == 0) return page;
    return page.transformed(QTransform().rotate(90.0 * q));
}

}  // namespace Scan

namespace {

// View modes 1 to 7: fixed scales.
constexpr double ModeScale[] = {0.25, 1.0 / 3, 0.5, 0.75, 1.0, 1.5, 2.0};

// Maps the extensions Qt names differently; every other extension passes through as the format
// name.
QString formatOf(const QString& ext) {
    const QString e = ext.toLower();
    if (e == QLatin1String("jpg")) return QStringLiteral("jpeg");
    if (e == QLatin1String("tif")) return QStringLiteral("tiff");
    return e;
}

// Writes image as ext into path atomically: an earlier file stays as it was unless the new
// one is complete.
bool writeImage(const QImage& image, const QString& path, const QString& ext, int dpi) {
    if (image.isNull() || path.isEmpty()) return false;
    const QString e = ext.toLower();
    // QSaveFile keeps the target untouched until commit. Any return before commit discards the new
    // file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (e == QLatin1String("gif")) {
        const QByteArray bytes = GifWriter::Encode(image);
        if (bytes.isEmpty() || out.write(bytes) != bytes.size()) return false;
    } else if (e == QLatin1String("pdf")) {
        const int res = dpi > 0 ? dpi : 96;
        QPdfWriter pdf(&out);
        pdf.setResolution(res);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The page size is in points, so the image fills it at res. For example, 960 px at 96 dpi
        // is 720 pt, which is 10 inches.
        pdf.setPageSize(QPageSize(QSizeF(image.width() * 72.0 / res, image.height() * 72.0 / res), QPageSize::Point));
        QPainter p;
        if (!p.begin(&pdf)) return false;
        p.drawImage(QRect(0, 0, image.width(), image.height()), image);
        if (!p.end()) return false;
    } else {
        QImage img = image;
        if (dpi > 0) {
            // 300 dpi becomes 11811 dots per metre.
            img.setDotsPerMeterX(qRound(dpi / 0.0254));
            img.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        // canWrite is false for a format Qt has no writer for.
        QImageWriter w(&out, formatOf(e).toLatin1());
        if (!w.canWrite() || !w.write(img)) return false;
    }
    return out.commit();
}

}  // namespace

ScanView::ScanView(Scanner* scanner) : QWidget(scanner), m_scanner(scanner) {
    setObjectName(QStringLiteral("ScanView"));
    // paintEvent fills its whole rect with the background, so the widget can be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(scanner->rect());
    // The filter lets the view follow the scanner's resizes.
    scanner->installEventFilter(this);
    connect(scanner, &Scanner::PageShown, this, &ScanView::Reload);
    Reload();
}

bool ScanView::eventFilter(QObject* o, QEvent* e) {
    if (o == m_scanner && e->type() == QEvent::Resize) setGeometry(m_scanner->rect());
    // Returning false lets the scanner still handle the event itself.
    return false;
}

void ScanView::Reload() {
    m_page = QImage();
    m_view = QImage();
    // Texts and adjustments belong to the old page, so they are dropped.
    m_texts.clear();
    m_adjust = {};
    m_pending = false;
    m_dpi = m_scanner->ShownDpi();
    if (!m_scanner->ShownImage().isNull()) m_page = m_scanner->ShownImage().convertToFormat(QImage::Format_RGB32);
    recompute();
}

void ScanView::recompute() {
    // The old view is released before the new one is built, so only one full-size view is held.
    m_view = QImage();   // never two views at once
    if (!m_page.isNull()) m_view = View();
    update();
}

QImage ScanView::View() const {
    if (m_page.isNull()) return QImage();
    QImage v = Scan::Adjusted(m_page, m_adjust);
    if (ShowText && !m_texts.empty()) {
        QPainter p(&v);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Text& t : m_texts) {
            p.setTransform(t.turn);
            if (t.style == Scan::Outline) p.strokePath(t.path, t.pen);
            else p.fillPath(t.path, t.fill);
            if (t.style == Scan::FilledOutline) p.strokePath(t.path, t.pen);
        }
    }
    if (Gray) v = v.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    return v;
}

// ---------------------------------------------------------------- zoom and position

void ScanView::SetViewMode(int mode) {
    if (mode < 1 || mode > 10) return;
    m_mode = mode;
    update();
}

double ScanView::ScaleX() const {
    if (m_page.isNull()) return 1;
    // Modes 1–7 use fixed scales and mode 8 the user's factor. Mode 9 stretches each axis to the
    // widget, and mode 10 fits the whole page. For example, a 2550 x 3300 page in an 850 x 660
    // widget gives sx 0.333 and sy 0.2, so mode 10 uses 0.2.
    if (m_mode >= 1 && m_mode <= 7) return ModeScale[m_mode - 1];
    if (m_mode == 8) return m_factor;
    const double sx = double(width()) / m_page.width(), sy = double(height()) / m_page.height();
    return m_mode == 9 ? sx : std::min(sx, sy);
}

double ScanView::ScaleY() const {
    if (m_page.isNull() || m_mode != 9) return ScaleX();
    return double(height()) / m_page.height();
}

QRectF ScanView::PageRect() const {
    if (m_page.isNull()) return QRectF();
    const QSizeF size(m_page.width() * ScaleX(), m_page.height() * ScaleY());
    if (m_mode == 9) return QRectF(QPointF(0, 0), size);
    if (m_mode == 10) return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Other modes place the page by the scroll offsets. These take effect at the next paint, which
    // ApplyPosition asks for.
    return QRectF(QPointF(-m_left, -m_top), size);
}

void ScanView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), m_background);
    if (m_view.isNull()) return;
    const QRectF target = PageRect();
    // Only the visible part, straight from the page at its size: at any zoom nothing large is made.
    const QRectF shown = target.intersected(QRectF(e->rect()));
    if (!shown.isEmpty()) {
        const double sx = ScaleX(), sy = ScaleY();
        // The visible widget rect is mapped back to page pixels. At scale 0.5 with the page at x =
        // -100, shown x 0..400 reads page x 200..1000.
        const QRectF source((shown.left() - target.left()) / sx, (shown.top() - target.top()) / sy,
                            shown.width() / sx, shown.height() / sy);
        p.setRenderHint(QPainter::SmoothPixmapTransform, HighQuality);
        p.drawImage(shown, m_view, source);
    }
    if (Border) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        // The -1 on the left and top keeps the border just outside the page.
        p.drawRect(target.adjusted(-1, -1, 0, 0));
    }
}

// ---------------------------------------------------------------- changes

void ScanView::Rotate(int quarterTurns) {
    if (m_page.isNull()) return;
    // The transform comes from the size before turning, and each text composes its turn with it
    // (old, then new). This way each drawn path follows the page.
    const QTransform turn = Scan::RotationOf(m_page.size(), quarterTurns);
    for (Text& t : m_texts) t.turn = t.turn * turn;
    // The turn is applied to the working copy itself, so adjustments and texts are redrawn on the
    // turned page.
    m_page = Scan::Rotated(m_page, quarterTurns);
    m_pending = true;
    recompute();
}

void ScanView::SetAdjustments(const Scan::Adjustments& a) {
    if (m_page.isNull()) return;
    m_adjust = a;
    m_pending = true;
    recompute();
}

bool ScanView::WriteToBuffer() {
    if (m_page.isNull()) return false;
    // The buffer gets the page as shown: adjusted, with its texts and grayed if set.
    const QImage v = View();
    // The scanner shows the page afresh, which reloads this view from it.
    return m_scanner->ReplaceShownPage(v);
}

void ScanView::SetGray(bool on) {
    Gray = on;
    recompute();
}

void ScanView::SetShowText(bool on) {
    ShowText = on;
    recompute();
}

// ---------------------------------------------------------------- text

namespace {

// The texture's reads: off the window's thread, at its priority (the user waits for them). Never
// destroyed, so the program's end does not wait for a read whose helper is slow; two, so that a
// new pick does not queue behind a read that is stuck until its helper's bound.
QThreadPool& texturePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(10'000);
        return p;
    }();
    return *pool;
}

}  // namespace

Scan::Texture Scan::ReadTexture(const QString& file) {
    using namespace PictureProtocol;
    // A file that is not there to read is the file's fault before any helper is asked.
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || !info.isReadable()) return {{}, TextureRead::Refused};
    const PictureAnswer::Reply r = PictureHelpers::Ask(Read, file, QSize(TextureSide, TextureSide), 0);
    if (r.status == Ok && !r.image.isNull()) return {r.image, TextureRead::Read};
    // The pool says "not now" (no memory for now, a busy or stalled helper, one that could not
    // start, the program ending) as TooLarge, which is never the file's fault; every other answer
    // without a picture is the file's: the helper's own word that it is no picture it can read,
    // or the pool remembering it (its helper crashed, passed a limit or answered garbage on it).
    if (r.status == TooLarge) return {{}, TextureRead::NotNow};
    return {{}, TextureRead::Refused};
}

void ScanView::LoadTexture(const QString& file) {
    // Each request takes a new number, and an answer whose number is no longer current is dropped.
    const quint64 asked = ++m_textureAsked;
    m_textureLoading = true;
    // The QPointer becomes null if the view is destroyed while the read runs.
    QPointer<ScanView> view(this);
    texturePool().start([view, file, asked] {
        const Scan::Texture t = Scan::ReadTexture(file);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        // Queued onto the application object's thread, so the view's members are touched only
        // there.
        QMetaObject::invokeMethod(
            app,
            [view, file, asked, t] {
                if (!view || view->m_textureAsked != asked) return;
                view->m_textureLoading = false;
                // Refused and NotNow keep the current texture.
                if (t.outcome == Scan::TextureRead::Read) view->m_texture = t.image;
                emit view->TextureLoaded(file, t.outcome);
            },
            Qt::QueuedConnection);
    });
}

QFont ScanView::TextFont() const {
    // A family missing here falls back to the nearest installed one (the font matcher's
    // substitutes: a serif for "Times New Roman", a sans for "Arial").
    QFont f(FontName);
    const int dpi = m_dpi > 0 ? m_dpi : 96;
    // Points become pixels at the page's dpi: 12 pt at 300 dpi gives 50 px.
    f.setPixelSize(std::max(1, int(std::lround(FontSize * dpi / 72.0))));
    f.setBold(FontStyle == 1 || FontStyle == 3);
    f.setItalic(FontStyle == 2 || FontStyle == 3);
    f.setUnderline(FontStyle == 4);
    return f;
}

void ScanView::DrawText(int left, int top, const QString& text) {
    if (m_page.isNull()) return;
    const QFont font = TextFont();
    const QFontMetricsF fm(font);
    QPainterPath path;
    // Only "\r\n" separates lines; a lone "\n" stays inside a line.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        // Each baseline is at top + ascent + i line spacings, so the first line's top sits at top.
        const QPointF base(left, top + fm.ascent() + i * fm.lineSpacing());
        path.addText(base, font, lines[i]);
        // The underline is added to the path as a rectangle, so it is filled and stroked like the
        // glyphs.
        if (font.underline() && !lines[i].isEmpty())
            path.addRect(QRectF(base.x(), base.y() + fm.underlinePos(), fm.horizontalAdvance(lines[i]),
                                std::max(1.0, fm.lineWidth())));
    }
    Text t;
    t.path = path;
    t.style = Style;
    // The outline width is 1/24 of the font size with a minimum of 1: about 2.1 px for a 50 px
    // font.
    t.pen = QPen(OutlineBorder, std::max(1.0, font.pixelSize() / 24.0));
    switch (Style) {
        case Scan::FilledOutline: t.fill = QBrush(OutlineBack); break;
        case Scan::HashBrush: t.fill = QBrush(Hatch::Cell(HatchIndex, HatchFore, HatchBack)); break;
        // Without a loaded texture, the text falls back to its colour.
        case Scan::TextureBrush: t.fill = m_texture.isNull() ? QBrush(TextColor) : QBrush(m_texture); break;
        default: t.fill = QBrush(TextColor); break;
    }
    m_texts.push_back(t);
    m_pending = true;
    recompute();
}

// ---------------------------------------------------------------- the view as a picture

bool ScanView::Save(const QString& path, const QString& ext) const {
    return writeImage(View(), path, ext, m_dpi);
}

bool ScanView::SaveBySize(const QString& path, const QString& ext, int width, int height) const {
    if (m_page.isNull() || width <= 0 || height <= 0) return false;
    // Rejected when the RGB32 result (4 bytes per pixel) would pass the allocation limit.
    if (qint64(width) * height * 4 > qint64(QvPicture::AllocationLimitMB) * 1024 * 1024) return false;
    const QImage sized = View().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // No dpi is written, because the resized picture is no longer at the page's resolution.
    return writeImage(sized, path, ext, 0);
}

bool ScanView::Print() const {
    if (m_page.isNull()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Scan"));
    if (!Dlg::PrintSetup(printer)) return false;
    const QImage v = View();
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The view is scaled into the paint rect keeping its aspect, at the rect's top left.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize fit = v.size().scaled(page.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), fit), v);
    return p.end();
}

bool ScanView::CopyToClipboard() const {
    if (m_page.isNull()) return false;
    // The view goes to the clipboard at the page's own size.
    QGuiApplication::clipboard()->setImage(View());
    return true;
}
