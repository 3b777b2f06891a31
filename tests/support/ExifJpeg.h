#pragma once
// JPEG files as cameras write them: an EXIF block (made with libexif) holding a small JPEG
// thumbnail and an orientation, put in as the APP1 segment right after the start of the image.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstdlib>
#include <cstring>

#include <libexif/exif-data.h>

namespace ExifJpeg {

inline QByteArray Jpeg(const QImage& image, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// jpeg with thumbnail embedded in its EXIF data, and the orientation tag when orientation is 1 to 8.
inline QByteArray WithThumbnail(const QByteArray& jpeg, const QImage& thumbnail, int orientation = 0) {
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    if (orientation >= 1 && orientation <= 8) {
        ExifEntry* e = exif_entry_new();
        exif_content_add_entry(data->ifd[EXIF_IFD_0], e);
        exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
        exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
        exif_entry_unref(e);
    }
    const QByteArray small = Jpeg(thumbnail, 85);
    data->data = static_cast<unsigned char*>(std::malloc(size_t(small.size())));
    std::memcpy(data->data, small.constData(), size_t(small.size()));
    data->size = unsigned(small.size());
    unsigned char* block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    exif_data_unref(data);
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((size + 2) >> 8)).append(char((size + 2) & 0xFF));
    app1.append(reinterpret_cast<const char*>(block), int(size));
    std::free(block);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

}  // namespace ExifJpeg
