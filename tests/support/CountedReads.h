#pragma once
// The bytes SQLite reads from database files, counted below SQLite itself: while a CountedReads
// lives, every connection opened goes through a file layer of its own over the default one, which
// counts what each read of a main database file asks for (pages of tables, indexes, overflow
// chains alike). A measure of what a piece of code reads of the archive that holds whatever
// SQLite does above it, page cache included (each connection's cache starts empty).
#include <QtGlobal>

class CountedReads {
public:
    CountedReads();    // made the default file layer
    ~CountedReads();   // the default one before is the default again
    CountedReads(const CountedReads&) = delete;
    CountedReads& operator=(const CountedReads&) = delete;
    qint64 bytes() const;
    void reset();
};
