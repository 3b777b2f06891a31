#pragma once
// The picture folder's pictures: the catalogue window's two look pictures, the media-type
// pictures of the thumbnail strip and the entry window's cards, and the tree icons. All are
// drawn here, so an installation needs no picture files of its own; the first run writes them.
#include <QImage>
#include <QString>
#include <QStringList>

namespace Pictures {
// Every file name the windows load from the picture folder, exactly as they load it.
QStringList Names();
// Writes every picture under its file name into the folder (created when missing).
// False when any file could not be written; the others are still written.
bool WriteAll(const QString& folder);
// The picture of one name at its display size; a null image for a name not in Names().
QImage Draw(const QString& name);
// The file that stands for a media of type mediaiD ("01" to "06"): "video.jpg", or for a media
// stored in the database "binary video.jpg". "" for an unknown type and for an image kept as a
// file, which shows itself.
QString TypePicture(const QString& mediaiD, bool inDatabase);
// The file that stands for an image kept as a file when that file cannot be shown (missing,
// unreadable, over the decoding budget).
QString UnreadableImagePicture();
}
