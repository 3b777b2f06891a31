#pragma once
// The strip's thumbnails of media files are kept in a cache of the program's own, never in the
// desktop's shared one (picturewire/ThumbCacheNames.h), which file managers and other programs
// read and trust: its pixels came from a picture helper, and a helper that a hostile picture took
// over may send anything. The program's cache lives in "quorvane/thumbnails" of the desktop's
// cache folder ($XDG_CACHE_HOME, else ~/.cache), in "normal" and "large" folders of mode 0700,
// one file of mode 0600 per picture and size, in a format of the program's own (raw pixels,
// deflated): reading an entry back decodes no picture, and needs no helper.
//
// An entry is keyed by what made its pixels and by the file they stand for, as it was before its
// decode: the picture's device, inode, size, modification and change times (to the nanosecond),
// and the identity of the helper program (its file's device, inode, size and times, and the
// environment that changes what it loads). A picture replaced or rewritten since, or a run with
// another helper program, finds no entry and decodes afresh.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <sys/types.h>

#include "picturewire/ThumbCacheNames.h"

namespace Thumbnails {

// What a file was when it was looked at: from stat(2) of its name, following links as an open
// does. Invalid when there is no such regular file.
struct Stamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const QString& file);

// The folder of the program's own thumbnails of size (NormalSize or LargeSize), and an entry's
// place in it.
QString OwnCacheRoot();
QString OwnCacheFolder(int size);
QString OwnCacheFile(const QString& file, int size);
// The largest an entry's file may be: a LargeSize thumbnail that did not deflate at all, and its
// header. A larger file is not read.
qint64 MaxOwnEntryBytes();

// A thumbnail found in the program's cache, and the size it is shown at in the box asked for.
struct Cached {
    QImage image;
    QSize target;
};
// The entry of size for file, when it was made by maker from the file as stamp says it is now;
// the cell's size is the one the entry was made for when box and enlarge are those it was made
// with, else the thumbnail fitted to box, which must not be larger than the thumbnail, nor need
// the other size. Nothing when there is no such entry, or it does not read as one.
std::optional<Cached> ReadOwn(const QString& file, int size, const Stamp& stamp, const QByteArray& maker,
                              const QSize& box, bool enlarge);
// Keeps thumbnail (of at most size a side) as file's entry of size, keyed by stamp and maker,
// with the cell's size target in box; written beside its place and renamed into it. False when it
// could not be written.
bool WriteOwn(const QString& file, int size, const Stamp& stamp, const QByteArray& maker, const QImage& thumbnail,
              const QSize& box, bool enlarge, const QSize& target);

// Writes thumbnail into the desktop's shared cache as the standard says (the file's URI and
// modification time as text chunks, 0600, renamed into place), as another program (a file
// manager) would: the program itself never writes there; tests stand for those programs with it.
bool WriteCached(const QString& file, int size, const QImage& thumbnail);

}  // namespace Thumbnails
