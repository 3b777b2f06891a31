#pragma once
// The scanner control's view: a working copy of the shown page that can be zoomed, moved,
// rotated, adjusted (gamma, hue, contrast, brightness, saturation) and written on, saved as a
// picture file, printed and copied. The page in the buffer stays as scanned until WriteToBuffer;
// showing another page drops whatever is pending.
//
// Adjustments are settings computed from the working copy each time, never stacked on the last
// result, so setting one back to its neutral value restores the page. Drawn texts stay separate
// items until written into the buffer, so "Show Text" can hide them. Painting draws only the
// part of the page that is visible, straight from the page at its own size: no scaled copy of
// the whole page is ever made.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QTransform>
#include <QWidget>
#include <vector>

class Scanner;

namespace Scan {

struct Adjustments {
    double gamma = 1, hue = 0, contrast = 1, brightness = 0, saturation = 1;
    bool Neutral() const { return gamma == 1 && hue == 0 && contrast == 1 && brightness == 0 && saturation == 1; }
};
// The page with the settings applied (hue in degrees, brightness added in units of full scale).
QImage Adjusted(const QImage& page, const Adjustments& a);
// The image turned clockwise by quarter turns (0 to 3).
QImage Rotated(const QImage& page, int quarterTurns);
// Where a point of an image of that size goes when the image turns clockwise by quarter turns.
QTransform RotationOf(QSize size, int quarterTurns);

enum TextStyle { Normal = 0, Outline = 1, FilledOutline = 2, HashBrush = 3, TextureBrush = 4 };

// How a read of a texture brush's picture ended.
enum class TextureRead {
    Read,     // the picture is here
    Refused,  // the file's own doing: missing, not a file, not a picture, or one its helper failed on
    NotNow,   // nothing to say against the file: no helper could read it now (busy, stalled, no memory)
};
struct Texture {
    QImage image;
    TextureRead outcome = TextureRead::NotNow;
};
// The side a texture's picture is fitted inside: a brush needs no more than a screen's worth.
inline constexpr int TextureSide = 2048;
// Reads file as a texture brush's picture, waiting on the calling thread for a picture helper:
// never on the window's thread.
Texture ReadTexture(const QString& file);

}  // namespace Scan

class ScanView : public QWidget {
    Q_OBJECT
public:
    // Follows the scanner's shown page and covers the scanner control.
    explicit ScanView(Scanner* scanner);

    bool HasPage() const { return !m_page.isNull(); }
    bool Pending() const { return m_pending; }
    int Dpi() const { return m_dpi; }
    // Takes the scanner's shown page afresh; changes still pending are dropped.
    void Reload();

    // ---- zoom and position
    void SetViewMode(int mode);   // 1 to 10
    int ViewMode() const { return m_mode; }
    void SetZoomFactor(double f) { m_factor = f; update(); }
    double ZoomFactor() const { return m_factor; }
    void SetViewLeft(int x) { m_left = x; }
    void SetViewTop(int y) { m_top = y; }
    void ApplyPosition() { update(); }
    // The page's place in the view for the current mode and size.
    QRectF PageRect() const;
    double ScaleX() const;
    double ScaleY() const;

    // ---- changes to the working copy
    void Rotate(int quarterTurns);
    void SetAdjustments(const Scan::Adjustments& a);
    const Scan::Adjustments& Adjust() const { return m_adjust; }
    // Writes the view into the buffer's page; false when there is no page or the write failed.
    bool WriteToBuffer();

    // ---- how the view shows
    bool Gray = false;
    bool ShowText = true;
    bool Border = false;
    bool HighQuality = true;
    void SetGray(bool on);
    void SetShowText(bool on);
    void SetBorder(bool on) { Border = on; update(); }
    void SetHighQuality(bool on) { HighQuality = on; update(); }
    void SetBackground(const QColor& c) { m_background = c; update(); }
    QColor Background() const { return m_background; }

    // ---- text
    QString FontName = QStringLiteral("Arial");
    int FontSize = 12;   // points on paper, at the page's resolution
    int FontStyle = 0;   // Regular, Bold, Italic, BoldItalic, Underline
    int Style = Scan::Normal;
    QColor TextColor = Qt::black;
    QColor OutlineBack = Qt::white;
    QColor OutlineBorder = Qt::black;
    int HatchIndex = 0;
    QColor HatchFore = Qt::black;
    QColor HatchBack = Qt::white;
    // Reads file's picture (outside input, decoded by a picture helper, fitted inside TextureSide
    // a side) as the texture brush on a worker: the current texture stays until the new one
    // comes, and TextureLoaded tells how the read ended, on the view's thread. A later call
    // overtakes an earlier one still under way, whose end is then never told.
    static constexpr int TextureSide = Scan::TextureSide;
    void LoadTexture(const QString& file);
    bool TextureLoading() const { return m_textureLoading; }
    bool HasTexture() const { return !m_texture.isNull(); }
    const QImage& TextureImage() const { return m_texture; }
    // The font a text is drawn with: the name's nearest installed family, sized for the page.
    QFont TextFont() const;
    // Draws the lines of text (separated by "\r\n") with their top left at (left, top) of the page.
    void DrawText(int left, int top, const QString& text);
    int TextCount() const { return int(m_texts.size()); }

    // ---- the view as a picture
    // The working copy as shown, at the page's own size: adjusted, with its texts, gray if set.
    QImage View() const;
    QPixmap Picture() const { return QPixmap::fromImage(View()); }
    static QPixmap BitmapToPicture(const QImage& bitmap) { return bitmap.isNull() ? QPixmap() : QPixmap::fromImage(bitmap); }
    // Writes path as ext (bmp, jpg, gif, png, tif, pdf) atomically; false when nothing was written.
    bool Save(const QString& path, const QString& ext) const;
    bool SaveBySize(const QString& path, const QString& ext, int width, int height) const;
    // Prints the view on one page through the print dialog; false when cancelled or failed.
    bool Print() const;
    bool CopyToClipboard() const;

signals:
    // A LoadTexture of file has ended (the texture is file's picture when outcome is Read).
    void TextureLoaded(const QString& file, Scan::TextureRead outcome);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Text {
        QPainterPath path;   // in the page's coordinates when drawn
        QTransform turn;     // from then to now
        int style;
        QBrush fill;
        QPen pen;
    };
    void recompute();
    Scanner* m_scanner;
    QImage m_page;   // the working copy, turned
    QImage m_view;   // what is shown
    Scan::Adjustments m_adjust;
    std::vector<Text> m_texts;
    QImage m_texture;
    quint64 m_textureAsked = 0;   // the LoadTexture whose end is awaited
    bool m_textureLoading = false;
    QColor m_background = QColor(0x80, 0x80, 0x80);
    int m_dpi = 0;
    int m_mode = 10;   // the whole page, as the view showed it before any zoom
    double m_factor = 1;
    int m_left = 0, m_top = 0;
    bool m_pending = false;
};
