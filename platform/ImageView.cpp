#include "platform/ImageView.h"

#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QtEndian>

#include <zlib.h>

#include "platform/MouseArgs.h"

namespace QvPicture {

QSize FitSize(const QSize& picture, const QSize& box, bool enlarge) {
    if (picture.isEmpty() || box.isEmpty()) return {};
    if (!enlarge && picture.width() <= box.width() && picture.height() <= box.height()) return picture;
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool IsProgressiveJpeg(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    uchar head[2];
    if (f.read(reinterpret_cast<char*>(head), 2) != 2 || head[0] != 0xFF || head[1] != 0xD8) return false;
    // Walk the segments up to the first frame header; its marker tells the coding process.
    for (int segments = 0; segments < 1000; ++segments) {
        uchar m[4];
        if (f.read(reinterpret_cast<char*>(m), 2) != 2) return false;
        if (m[0] != 0xFF) return false;
        while (m[1] == 0xFF)   // fill bytes
            if (!f.getChar(reinterpret_cast<char*>(&m[1]))) return false;
        const uchar marker = m[1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (marker == 0xD9 || marker == 0xDA) return false;
        if (f.read(reinterpret_cast<char*>(m + 2), 2) != 2) return false;
        const int length = (m[2] << 8) | m[3];
        if (length < 2 || !f.seek(f.pos() + length - 2)) return false;
    }
    return false;
}

namespace {
// The canvas a GIF's decoder allocates: its logical screen, grown to hold every image placed on
// it (a frame may lie partly or wholly outside a screen of any size, even 0), whatever size the
// header reports. Invalid for a file that is not a GIF; a structure that cannot be walked to its
// end counts the frames seen so far.
QSize gifCanvas(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = f.read(13);
    if (head.size() < 13 || !head.startsWith("GIF8")) return {};
    const auto u16 = [](const QByteArray& b, int at) { return int(uchar(b[at])) | (int(uchar(b[at + 1])) << 8); };
    int width = u16(head, 6), height = u16(head, 8);
    const auto skipColourTable = [&](uchar packed) {
        return !(packed & 0x80) || f.seek(f.pos() + 3 * (qint64(1) << ((packed & 0x07) + 1)));
    };
    const auto skipSubBlocks = [&]() {
        for (;;) {
            char n;
            if (!f.getChar(&n)) return false;
            if (n == 0) return true;
            if (!f.seek(f.pos() + uchar(n))) return false;
        }
    };
    if (!skipColourTable(uchar(head[10]))) return QSize(width, height);
    for (int blocks = 0; blocks < 100000; ++blocks) {
        char kind;
        if (!f.getChar(&kind) || kind == 0x3B) break;
        if (kind == 0x21) {   // extension: label, then sub-blocks
            char label;
            if (!f.getChar(&label) || !skipSubBlocks()) break;
        } else if (kind == 0x2C) {   // image: place and size, colour table, code size, data
            const QByteArray d = f.read(9);
            if (d.size() < 9) break;
            width = std::max(width, u16(d, 0) + u16(d, 4));
            height = std::max(height, u16(d, 2) + u16(d, 6));
            char codeSize;
            if (!skipColourTable(uchar(d[8])) || !f.getChar(&codeSize) || !skipSubBlocks()) break;
        } else {
            break;
        }
    }
    return QSize(width, height);
}
}  // namespace

namespace {
// The text of a compressed text chunk (zTXt), inflated into at most MaxPngTextBytes; null when it
// is longer or damaged.
QByteArray inflated(const QByteArray& data) {
    QByteArray out(MaxPngTextBytes, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int st = inflate(&z, Z_FINISH);
    const qsizetype n = qsizetype(z.total_out);
    inflateEnd(&z);
    if (st != Z_STREAM_END) return {};
    out.truncate(n);
    return out;
}
}  // namespace

bool ChunksFit(QIODevice& device, QMap<QString, QString>* texts) {
    if (device.isSequential()) return false;
    const qint64 start = device.pos();
    const auto back = qScopeGuard([&] { device.seek(start); });
    if (device.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8)) return true;
    const qint64 end = device.size();
    // Real pictures have at most some thousands of chunks; a file of nothing but empty chunks
    // would otherwise be walked for ever.
    for (int chunks = 0; chunks < 1'000'000; ++chunks) {
        const qint64 at = device.pos();
        if (at == end) return true;   // no end chunk: the decoder reports what is missing
        const QByteArray head = device.read(8);
        if (head.size() != 8) return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4);
        // Length, type, data and check value must all lie inside the file.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > end - at) return false;
        if (type != "IDAT" && length > MaxPngChunkBytes) return false;
        // Text as it is (tEXt) or compressed (zTXt: a method byte, 0, then a zlib stream): key, NUL, text.
        if (texts && (type == "tEXt" || type == "zTXt") && length <= MaxPngTextBytes) {
            const QByteArray data = device.read(length);
            const qsizetype nul = data.indexOf('\0');
            if (nul > 0) {
                const QByteArray text = type == "tEXt" ? data.mid(nul + 1)
                                        : data.size() > nul + 1 && data[nul + 1] == 0 ? inflated(data.mid(nul + 2))
                                                                                      : QByteArray();
                if (!text.isNull()) texts->insert(QString::fromLatin1(data.left(nul)), QString::fromLatin1(text));
            }
        }
        if (type == "IEND") return true;
        if (!device.seek(at + 12 + length)) return false;
    }
    return false;
}

bool ChunksFit(const QString& file, QMap<QString, QString>* texts) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && ChunksFit(f, texts);
}

std::unique_ptr<QImageReader> Open(const QString& file) {
    if (file.isEmpty() || !ChunksFit(file)) return nullptr;
    auto reader = std::make_unique<QImageReader>(file);
    reader->setAllocationLimit(AllocationLimitMB);
    return reader;
}

bool WithinBudget(const QString& file, const QSize& stored) {
    const qint64 pixels = qint64(stored.width()) * stored.height();
    if (pixels > MaxPixels) return false;
    const QSize canvas = gifCanvas(file);
    if (canvas.isValid()) {
        const qint64 canvasPixels = qint64(canvas.width()) * canvas.height();
        return std::max(pixels, canvasPixels) <= MaxGifPixels;
    }
    return pixels <= MaxProgressiveJpegPixels || !IsProgressiveJpeg(file);
}

QImage Read(const QString& file, const QSize& box, bool enlarge) {
    if (box.isEmpty()) return {};
    const auto opened = Open(file);
    if (!opened) return {};
    QImageReader& reader = *opened;
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || !WithinBudget(file, stored)) return {};
    // The scaled size applies before the orientation tag turns the picture, so a turned
    // picture is fitted against the turned box.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize target = FitSize(stored, turned ? box.transposed() : box, enlarge);
    if (target.isEmpty()) return {};
    if (target != stored) reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image)) return {};
    // A decoder may hand back more than the header claimed (a GIF whose logical screen is larger
    // than its first image) or ignore the scaled size: what does not fit the target is fitted
    // to it here, so the caller never holds more than it asked for.
    const QSize want = turned ? target.transposed() : target;
    if (image.width() > want.width() || image.height() > want.height()) {
        if (qint64(image.width()) * image.height() > MaxPixels) return {};
        image = image.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace QvPicture

QvImageView::QvImageView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QSize QvImageView::box() const {
    const int b = m_border == 1 ? 1 : 0;
    return rect().adjusted(b, b, -b, -b).size();
}

namespace {
// Whether the header of file promises a picture that may be decoded.
bool readableHeader(const QString& file) {
    const auto header = QvPicture::Open(file);
    return header && header->canRead() && header->size().isValid() && QvPicture::WithinBudget(file, header->size());
}
}  // namespace

bool QvImageView::LoadFile(const QString& file) {
    m_file = file;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    m_pending = false;
    bool ok;
    if (box().isEmpty()) {
        ok = readableHeader(file);
    } else {
        m_shown = QvPicture::Read(file, box(), m_stretch);
        ok = !m_shown.isNull();
    }
    update();
    return ok;
}

bool QvImageView::LoadFileLater(const QString& file) {
    if (box().isEmpty()) return LoadFile(file);
    AwaitFile(file);
    m_pending = readableHeader(file);
    return m_pending;
}

bool QvImageView::AwaitFile(const QString& file) {
    // Without a size there is nothing to decode yet: the picture comes when the control is painted.
    if (box().isEmpty()) return LoadFile(file);
    m_file = file;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    m_pending = true;
    update();
    return true;
}

void QvImageView::ShowDecoded(const QString& file, const QSize& box, const QImage& image) {
    if (!m_pending || file != m_file) return;
    m_pending = false;
    m_shown = image;
    // A picture made for another size than the control's now is fitted again when painted.
    m_fitBox = box;
    update();
}

void QvImageView::setImage(const QImage& image) {
    m_file.clear();
    m_pending = false;
    m_source = image;
    m_shown = QImage();
    refit();
}

void QvImageView::Clear() {
    m_file.clear();
    m_pending = false;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    update();
}

void QvImageView::setBorderStyle(int style) {
    if (m_border == style) return;
    m_border = style;
    refit();
}

void QvImageView::setStretch(bool on) {
    if (m_stretch == on) return;
    m_stretch = on;
    refit();
}

QImage QvImageView::Image() const {
    // Whoever asks for the picture gets it now, whether or not its decoding elsewhere has ended.
    if (m_pending) {
        m_pending = false;
        m_fitBox = QSize(-1, -1);
    }
    fit();
    return m_shown;
}

void QvImageView::refit() {
    m_fitBox = QSize(-1, -1);
    update();
}

void QvImageView::fit() const {
    if (m_pending || m_fitBox == box()) return;
    m_fitBox = box();
    if (!m_source.isNull()) {
        const QSize target = QvPicture::FitSize(m_source.size(), box(), m_stretch);
        if (target.isEmpty())
            m_shown = QImage();
        else if (target == m_source.size())
            m_shown = m_source;
        else
            m_shown = m_source.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (!m_file.isEmpty()) {
        m_shown = QvPicture::Read(m_file, box(), m_stretch);
    }
}

void QvImageView::paintEvent(QPaintEvent*) {
    fit();
    QPainter p(this);
    if (!m_shown.isNull()) {
        QRect target(QPoint(0, 0), m_shown.size());
        target.moveCenter(rect().center());
        p.drawImage(target, m_shown);
    }
    if (m_border == 1) {
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void QvImageView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_pressed = true;
    emit MouseDown(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}

void QvImageView::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) m_pressed = false;
    emit MouseUp(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                 QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
    if (click) emit Click();
}

void QvImageView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double-click raises only the double-click, so its release
    // raises no second click.
    m_pressed = false;
    if (e->button() == Qt::LeftButton) emit DblClick();
}

void QvImageView::mouseMoveEvent(QMouseEvent* e) {
    emit MouseMove(QvMouse::buttons(e->buttons()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}
