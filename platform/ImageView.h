#pragma once
// The image view: shows a picture file (or an image in memory) fitted inside the control, with
// an optional single-line border. A file is decoded at the size it is shown, never at full size,
// so a large photograph in a small thumbnail costs little memory and time.
#include <QImage>
#include <QMap>
#include <QString>
#include <QWidget>
#include <memory>

class QIODevice;
class QImageReader;

namespace QvPicture {
// Media and picture files come from outside: no decode may allocate more than this (megabytes).
inline constexpr int AllocationLimitMB = 256;
// Pictures whose stored size is above these are refused before decoding: enough for the largest
// camera pictures; lower for progressive JPEG, whose decoder holds the whole picture in its own
// buffers, outside the allocation limit.
inline constexpr qint64 MaxPixels = 150'000'000;
inline constexpr qint64 MaxProgressiveJpegPixels = 40'000'000;
// GIF: counted on the larger of the picture and its canvas (the logical screen grown to hold
// every image placed on it), which the decoder allocates, with copies for its frames, whatever
// size the header reports.
inline constexpr qint64 MaxGifPixels = 10'000'000;
// PNG chunks: a chunk other than picture data (IDAT) longer than this is refused, as is any chunk
// that runs past the end of its file, before a decoder sees it (the decoder allocates what a chunk
// claims before it reads it). Text chunks handed back are at most MaxPngTextBytes.
inline constexpr qint64 MaxPngChunkBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxPngTextBytes = 64 * 1024;
// Whether the bytes of device, from its position (kept), may go to a decoder: anything that is not
// a PNG passes; a PNG passes when its chunks are within the limits above. texts, when given,
// receives the PNG's tEXt chunks of at most MaxPngTextBytes (key, text), read here, not decoded.
bool ChunksFit(QIODevice& device, QMap<QString, QString>* texts = nullptr);
bool ChunksFit(const QString& file, QMap<QString, QString>* texts = nullptr);
// A reader of file with the allocation limit set, once the file has passed ChunksFit; null when it
// has not. Every reading of a picture file starts here.
std::unique_ptr<QImageReader> Open(const QString& file);
// True when a picture file of that stored size may be decoded.
bool WithinBudget(const QString& file, const QSize& stored);
// True when file is a JPEG whose first frame is progressive.
bool IsProgressiveJpeg(const QString& file);
// Decodes a picture file scaled to fit inside box, keeping its aspect ratio; a picture smaller
// than the box is enlarged only when enlarge is set. A null image when the file is missing,
// unreadable, over the pixel budget or the allocation limit, or box is empty. The image never
// comes back larger than the fitted size, whatever the decoder hands over.
QImage Read(const QString& file, const QSize& box, bool enlarge);
// The size a picture of size picture takes inside box, by the same rule.
QSize FitSize(const QSize& picture, const QSize& box, bool enlarge);
}  // namespace QvPicture

class QvImageView : public QWidget {
    Q_OBJECT
public:
    explicit QvImageView(QWidget* parent = nullptr);

    // Shows the picture of file, decoded at the control's size. False (and nothing shown) when
    // the file is missing or cannot be decoded. Giving the name it already shows reads it again.
    // While the control has no size yet, only the file's header is checked and the picture is
    // decoded when the control gets its size.
    bool LoadFile(const QString& file);
    // Names the picture file to show but leaves its decoding to someone else (a pool of threads):
    // only the file's header is checked now, as LoadFile checks it for a control without a size
    // (false, and nothing shown, when it cannot be decoded). Until ShowDecoded hands the picture
    // over the control paints none; Image() decodes it at once.
    bool LoadFileLater(const QString& file);
    // Names the picture file to show and leaves all reading of it, its header included, to
    // whoever decodes it elsewhere: nothing is read now. The control paints none until
    // ShowDecoded hands the picture over. A control without a size yet is loaded as LoadFile
    // loads it (false when the file's header refuses it).
    bool AwaitFile(const QString& file);
    // The picture of file decoded elsewhere for a control of size box (PictureBox() when it was
    // asked for); ignored unless the control still waits for that file.
    void ShowDecoded(const QString& file, const QSize& box, const QImage& image);
    // Waiting for ShowDecoded.
    bool Pending() const { return m_pending; }
    // The size a picture is fitted into: the control inside its border.
    QSize PictureBox() const { return box(); }
    QString FileName() const { return m_file; }
    // Shows an image held in memory, fitted in the same way.
    void setImage(const QImage& image);
    // Shows nothing.
    void Clear();
    // The picture as decoded for the current size (null when nothing is shown).
    QImage Image() const;

    // 0 none, 1 single line.
    int BorderStyle() const { return m_border; }
    void setBorderStyle(int style);
    // Off: a picture smaller than the control keeps its size. On: it is enlarged to fit.
    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);

signals:
    void Click();
    void DblClick();
    // Mouse arguments as the windows take them: button 1 left, 2 right, 4 middle; shift bits
    // 1 Shift, 2 Ctrl, 4 Alt; x and y in twips from the control's top-left corner.
    void MouseDown(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QSize box() const;
    // Fits the picture to the control's size again when that size has changed since; a hidden
    // control gets no resize events, so this runs when the picture is read or painted.
    void fit() const;
    void refit();

    QString m_file;
    QImage m_source;   // an image given in memory, kept to fit it again after a resize
    mutable QImage m_shown;
    mutable QSize m_fitBox;   // the size m_shown was fitted to
    mutable bool m_pending = false;   // m_file named, its picture decoded elsewhere
    int m_border = 0;
    bool m_stretch = false;
    bool m_pressed = false;
};
