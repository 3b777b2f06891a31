/*
 * Decodes picture files through the picture helpers at the size they will be shown, and draws them
 * centred in a widget. LoadFile decodes at once; LoadFileLater and AwaitFile only name the file
 * and set m_pending until ShowDecoded or Image() supplies the picture. fit() runs lazily from
 * paintEvent and Image(), redoing the picture whenever m_fitBox differs from the current box, and
 * refit forces that by making m_fitBox invalid.
 */
#include "platform/ImageView.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/MouseArgs.h"
#include "platform/PictureHelpers.h"

namespace QvPicture {

bool Readable(const QString& file) {
    return PictureHelpers::Ask(PictureProtocol::Probe, file, QSize(), 0).status == PictureProtocol::Ok;
}

QImage Read(const QString& file, const QSize& box, bool enlarge) {
    if (box.isEmpty()) return {};
    // A box larger than the helper takes is cut down: the picture still fits inside the one asked for.
    const QSize within = box.boundedTo(QSize(PictureProtocol::MaxBoxSide, PictureProtocol::MaxBoxSide));
    const PictureAnswer::Reply r =
        PictureHelpers::Ask(PictureProtocol::Read, file, within, enlarge ? PictureProtocol::Enlarge : 0);
    return r.status == PictureProtocol::Ok ? r.image : QImage();
}

}  // namespace QvPicture

QvImageView::QvImageView(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

QSize QvImageView::box() const {
    // Only style 1 draws a line, one pixel on each side, so a 100 x 80 control with it fits
    // pictures into 98 x 78.
    const int b = m_border == 1 ? 1 : 0;
    return rect().adjusted(b, b, -b, -b).size();
}

bool QvImageView::LoadFile(const QString& file) {
    m_file = file;
    m_source = QImage();
    m_shown = QImage();
    m_fitBox = box();
    m_pending = false;
    bool ok;
    // Without a size only readability is checked; m_fitBox is then that empty box, so the first
    // fit after a resize decodes the file.
    if (box().isEmpty()) {
        ok = QvPicture::Readable(file);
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
    // Replaces the true set by AwaitFile with the header check, so an unreadable file is not
    // awaited and shows nothing.
    m_pending = QvPicture::Readable(file);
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
    // Drops a result for a file replaced since, or one already taken.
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
        // An invalid size never equals box(), so the fit below decodes the file now.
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
        // A file is decoded again at the new size, not scaled from the old picture.
        m_shown = QvPicture::Read(m_file, box(), m_stretch);
    }
}

void QvImageView::paintEvent(QPaintEvent*) {
    fit();
    QPainter p(this);
    if (!m_shown.isNull()) {
        QRect target(QPoint(0, 0), m_shown.size());
        // Centred: in a 100 x 80 control a 60 x 80 picture starts at x 20.
        target.moveCenter(rect().center());
        p.drawImage(target, m_shown);
    }
    if (m_border == 1) {
        p.setPen(QPen(Qt::black, 1));
        // A one-pixel pen draws a w x h rectangle over w+1 x h+1 pixels, so it is shrunk by one to
        // stay inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void QvImageView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) m_pressed = true;
    emit MouseDown(QvMouse::buttons(e->button()), QvMouse::shift(e->modifiers()),
                   QvMouse::twips(e->position().x()), QvMouse::twips(e->position().y()));
}

void QvImageView::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs a left press that began here and a release inside the control; dragging off
    // first raises MouseUp but no Click.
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
