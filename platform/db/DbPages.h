#pragma once
// A reader of an SQLite file's own pages, as sqlite.org's "Database File Format" lays them out:
// the 100-byte header, b-tree pages (interior and leaf, of tables and of indexes), their cells and
// record headers, overflow chains, the freelist and the pointer-map pages of an auto-vacuum file.
// It never goes through SQLite's b-tree code, so it reaches what SQLite cannot: the leaves below a
// damaged interior page, the rows of a tree whose root is gone. The repair salvages rows with it
// and the daily check verifies the file's structure with it.
//   The file is outside input: every page number, length, cell and chain is checked against the
// page and the file before it is used, every walk is bounded by the file's page count, and a page
// met twice ends the walk that met it (and is said).
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace Db::Pages {

// Where the bytes come from: `read` fills `length` bytes at `offset` (false when it cannot, a
// short read included); `size` is the file's length in bytes.
struct Source {
    std::function<bool(qint64 offset, char* into, int length)> read;
    qint64 size = 0;
};
// The file an open SQLite connection has open, read through that connection's own descriptor
// (plain reads of the file, none through SQLite's page cache or b-tree). The only safe way to read
// a file this process holds locks on: opening it a second time and closing that descriptor would
// drop every POSIX lock the process holds on it. nullopt when the handle has no file.
std::optional<Source> SourceOf(sqlite3* handle);
// A file opened here and kept open while the Source lives: for files nobody in this process holds
// locks on (tests, the fuzz target).
std::optional<Source> SourceOfPath(const QString& path);

struct Header {
    quint32 pageSize = 0;       // 512 .. 65536
    quint32 reserved = 0;       // bytes at the end of each page
    quint32 usable = 0;         // pageSize - reserved
    quint32 pageCount = 0;      // pages the file holds (never more than its length allows)
    quint32 firstTrunk = 0;     // the freelist's first trunk page
    quint32 freeCount = 0;      // pages on the freelist
    quint32 changeCounter = 0;  // moves with every commit
    quint32 schemaCookie = 0;   // moves with every change of the schema and every rebuild
    quint32 encoding = 1;       // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool autoVacuum = false;    // pointer-map pages present
};

// Page types of the b-tree pages.
enum : quint8 { IndexInterior = 2, TableInterior = 5, IndexLeaf = 10, TableLeaf = 13 };

// One row of a table leaf: its rowid and its record's values in column order (NULL an invalid
// QVariant, integers qint64, floats double, texts QString, blobs QByteArray). A record may hold
// fewer values than its table has columns (columns added since the row was written).
struct Row {
    qint64 rowid = 0;
    QVariantList values;
};

// What a table's tree gives: the leaves reached from its root through intact interior pages, and
// the pages that should have been its pages and are not (wrong type, out of range, met twice).
struct TreeWalk {
    std::vector<quint32> leaves;
    std::vector<quint32> interior;
    std::vector<quint32> damaged;
};

// A row of the file's own schema table (sqlite_schema), decoded from page 1's tree.
struct SchemaEntry {
    QString type, name, table;
    quint32 root = 0;
    QString sql;
};

class Reader {
public:
    explicit Reader(Source source);
    bool ok() const { return good; }          // the header reads and makes sense
    const QString& problem() const { return why; }
    const Header& header() const { return head; }

    // One page's bytes (pageSize of them); nullopt for a page out of range or unreadable.
    std::optional<QByteArray> page(quint32 number) const;
    // A page's type byte (0 when it cannot be read).
    quint8 pageType(quint32 number) const;
    // Whether the page is a pointer-map page or the lock-byte page: never a b-tree page.
    bool isSpecialPage(quint32 number) const;

    // The leaves of the tree rooted at `root` (a table's when `index` is false).
    TreeWalk walkTree(quint32 root, bool index = false) const;
    // The rows of one table leaf page. Cells that cannot be decoded (out of the page, a record
    // header that does not hold, an overflow chain broken or running into a page of `refused`)
    // are counted in `lost`. The overflow pages the decoded cells used go to `overflow` when given.
    // False when the page is no table leaf.
    bool readTableLeaf(quint32 number, std::vector<Row>& rows, int& lost,
                       std::vector<quint32>* overflow = nullptr,
                       const std::function<bool(quint32)>& refused = nullptr) const;
    // The first pages of the overflow chains the cells of a b-tree page start (a page that cannot
    // be read or is no b-tree page gives none), with each chain's expected length in pages.
    struct Chain {
        quint32 first = 0;
        quint32 pages = 0;
    };
    std::vector<Chain> chainsOf(quint32 number) const;
    // Follows a chain for at most `pages` pages; the pages met, in order, stopping at a page out
    // of range or met twice.
    std::vector<quint32> follow(quint32 first, quint32 pages) const;
    // The freelist's trunk pages and leaf pages, as far as they read; `damaged` tells whether the
    // walk met a page out of range, met twice, a trunk that does not hold, or a count different
    // from the header's.
    void freelist(std::vector<quint32>& trunks, std::vector<quint32>& leaves, bool* damaged = nullptr) const;
    // The rows of sqlite_schema that page 1's tree still gives (rows on damaged pages are lost).
    std::vector<SchemaEntry> schema() const;

    // Decodes one record (header and body) into values; false when it does not hold.
    bool decodeRecord(const QByteArray& record, QVariantList& values) const;

    struct Cell;   // decoded cell position and sizes (DbPages.cpp)

private:
    Source src;
    Header head;
    bool good = false;
    QString why;
};

// A varint at p (at most 9 bytes, never past end): its value and length; 0 length when cut off.
int ReadVarint(const unsigned char* p, const unsigned char* end, quint64& value);

// The structural check: what SQLite's integrity check finds of the file's trees and chains,
// done in steps. Each step reads pages until `more()` says to stop (one page at least) through a
// source the caller holds SQLite's read lock on, so no writer changes a page while it is read.
//   Between steps the file may change. The header's change counter tells: when it moved, what
// spans steps starts again (the map of pages claimed, the freelist, the schema's list of trees),
// and the walk of the current tree goes on from the same place in it, re-read from its root. So
// each page is checked in a state the file really had, whatever others commit; a page claimed by
// two owners is found when both claims fall between two commits (on a quiet file, always), and a
// part of a tree that moved while the check rested may be passed over that day.
class Check {
public:
    enum class Result { More, Done, Damaged, Unreadable };
    Result step(const Source& source, const std::function<bool()>& more);
    // What was found (damage or why the file could not be read), naming the page.
    const QString& problem() const { return found; }
    // How many times what spans steps started again because the file changed.
    int restarts() const { return restartCount; }
    qint64 pagesChecked() const { return checked; }

private:
    struct Frame {
        quint32 page = 0;
        int next = 0;         // the next child to go down to (cells, then the right-most)
        int children = 0;
        bool hasLow = false, hasHigh = false;
        qint64 low = 0, high = 0;   // a table tree's keys below: (low, high]
    };
    struct Tree {
        QString name;
        quint32 root = 0;
        bool index = false;
    };
    bool begin(Reader& r);
    bool claim(quint32 page, const QString& owner);
    bool enter(Reader& r, quint32 page, const Frame* parent);
    bool fail(const QString& text);
    bool checkChain(Reader& r, quint32 page, int cell, quint32 first, quint32 pages);
    bool descend(Reader& r, int child);

    bool started = false;
    quint32 counter = 0;
    std::vector<quint8> claimed;
    std::vector<Tree> trees;
    size_t treeAt = 0;
    std::vector<Frame> stack;
    std::vector<std::vector<qint64>> keysOf;       // each frame's keys (table trees)
    std::vector<std::vector<quint32>> childrenOf;  // each frame's child pages
    std::vector<int> path;     // child indices from the root, to go on from after a change
    bool hasLastKey = false;
    qint64 lastKey = 0;
    QString found;
    int restartCount = 0;
    qint64 checked = 0;
};

}  // namespace Db::Pages
