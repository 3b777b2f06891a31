#pragma once
// The catalogue window's own pictures (its window icon, toolbar pictures, command icons, the
// start picture of its look and its decoration), drawn in code at their designed pixel sizes.
#include <QIcon>
#include <QImage>
#include <QString>

#include "core/ModHeader.h"

namespace MainPictures {
// Toolbar pictures of ImageList1, 1-based: 1 insert document, 2 folders, 3 users,
// 4 document types, 5 search documents, 6 search media, 7 document details, 8 resize strip.
inline constexpr int ToolPictureCount = 8;
QImage ToolPicture(int index);
// Command icons: "save" 13 x 13, "add" 11 x 11, "update", "delete", "print" 16 x 16.
QImage Command(const char* name);
QImage ModeStart();   // 32 x 32
QImage Emblem();      // 150 x 150
QIcon WindowIcon();   // 16, 32 and 48 pixels
// The about window's two pictures, 120 x 120: a cabinet of filed documents, and the media a
// document carries (a photograph, film, a page of text and sound).
QImage Cabinet();
QImage MediaKinds();
// The picture file a strip cell (and the send-media dialog) shows for a media: the media itself
// for an image in the media folder (the image type's picture when its stored name can be given
// to no file), a type picture of the picture folder otherwise; "" for a type without a picture.
QString MediaPicture(const ThumRec& r);
// The type's picture that stands for MediaPicture while it is on its way, or when it cannot be
// shown: the image type's picture for a photo of the media folder, "" for a type picture itself.
QString PendingPicture(const ThumRec& r);
}  // namespace MainPictures
