#pragma once
#include <QString>

// One media file waiting in the entry window: already copied into the working folder under the
// name it will be stored under, not yet in the database.
struct NewMediaRec {
    QString FileWithExt;
    QString TempFile;
    QString Title;
    QString tDesc;
    QString Note;
    QString MediaiD;
};
