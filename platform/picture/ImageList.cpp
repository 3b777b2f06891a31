/*
 * Holds icons by 1-based index. The image Add fits its image at once. The file Add appends a
 * transparent placeholder and has ReadSmall fill that slot later. Each change emits Changed. Clear
 * empties the list and bumps m_generation, so a read begun before it is dropped when it arrives.
 */
#include "platform/picture/ImageList.h"

#include <QPixmap>
#include <QPointer>

#include "platform/picture/ImageView.h"

QvImageList::QvImageList(QObject* parent) : QObject(parent) {}

QIcon QvImageList::iconOf(const QImage& image, const QSize& size) {
    if (image.isNull()) return {};
    const QSize fit = QvPicture::FitSize(image.size(), size, false);
    return QIcon(QPixmap::fromImage(fit == image.size() ? image : image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

int QvImageList::Add(const QString& file) {
    // A clear picture of the list's size keeps the picture's place until it comes, so that a
    // node's text does not move when it does.
    QPixmap clear(m_size);
    clear.fill(Qt::transparent);
    m_icons.emplace_back(clear);
    // The index is the new count: the first Add returns 1, and the lambda writes slot index - 1.
    const int index = int(m_icons.size());
    ++m_loading;
    // The size is copied so that a later width or height change does not refit a picture already
    // asked for.
    const QSize size = m_size;
    QvPicture::ReadSmall(file, size, false,
                         [self = QPointer<QvImageList>(this), index, size, generation = m_generation](const QImage& image) {
                             if (!self || generation != self->m_generation) return;
                             --self->m_loading;
                             self->m_icons[size_t(index - 1)] = iconOf(image, size);
                             emit self->Changed();
                         });
    emit Changed();
    return index;
}

int QvImageList::Add(const QImage& image) {
    m_icons.push_back(iconOf(image, m_size));
    emit Changed();
    return int(m_icons.size());
}

QIcon QvImageList::Icon(int index) const {
    if (index < 1 || index > int(m_icons.size())) return {};
    return m_icons[size_t(index - 1)];
}

void QvImageList::Clear() {
    m_icons.clear();
    m_loading = 0;
    ++m_generation;
    emit Changed();
}
