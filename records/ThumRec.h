#pragma once
#include <QString>

// One media item of the shown document (or of a media-search result), as the strip shows it.
struct ThumRec {
    QString tIndex;
    QString DispName;
    QString FileWithExt;
    QString SerialNo;
    bool Folder = false;
    QString MediaiD;
    QString Title;
    QString tDesc;
    QString Note;
    bool COPY = false;
};
