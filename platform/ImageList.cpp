/*
 * Holds the list's icons in a vector, looked up by 1-based index; each added picture is fitted to
 * the list's size before it becomes an icon, and every change raises Changed.
 */
#include "platform/ImageList.h"

#include <QPixmap>

#include "platform/ImageView.h"

QvImageList::QvImageList(QObject* parent) : QObject(parent) {}

int QvImageList::Add(const QString& file, bool* ok) {
    const QImage image = QvPicture::Read(file, m_size, false);
    if (ok) *ok = !image.isNull();
    return Add(image);
}

int QvImageList::Add(const QImage& image) {
    QIcon icon;
    if (!image.isNull()) {
        const QSize fit = QvPicture::FitSize(image.size(), m_size, false);
        icon = QIcon(QPixmap::fromImage(
            fit == image.size() ? image : image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    m_icons.push_back(icon);
    emit Changed();
    // The count after appending is the new icon's 1-based index: the third Add returns 3.
    return int(m_icons.size());
}

QIcon QvImageList::Icon(int index) const {
    if (index < 1 || index > int(m_icons.size())) return {};
    return m_icons[size_t(index - 1)];
}

void QvImageList::Clear() {
    m_icons.clear();
    emit Changed();
}
