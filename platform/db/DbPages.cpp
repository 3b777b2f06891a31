// The page reader: an SQLite file decoded from its bytes, for the salvage and the structural check.
#include "platform/db/DbPages.h"

#include <QFile>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Db::Pages {

namespace {

// SQLite never uses the page that holds the byte at 1 GiB (its lock bytes sit there).
constexpr qint64 LockByteOffset = 0x40000000;
// SQLite's own longest value (its default limit); a payload claiming more is damage.
constexpr quint64 MaxPayload = 0x7fffffff;
// A b-tree deeper than this is a cycle or damage (SQLite's cursors stop at 20 levels).
constexpr size_t MaxDepth = 40;

// Reads the fixed-width integers that the file format stores big-endian; for example, bytes 0x10
// 0x00 give 4096.
quint32 be16(const unsigned char* p) { return quint32(p[0]) << 8 | p[1]; }
quint32 be32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// Interior pages put a 4-byte left-child number before each cell and carry a 12-byte page header;
// leaves carry an 8-byte one.
bool isInterior(quint8 type) { return type == IndexInterior || type == TableInterior; }
bool isBtree(quint8 type) { return type == IndexInterior || type == TableInterior || type == IndexLeaf || type == TableLeaf; }

}  // namespace

// Takes 7 bits from each byte while its high bit is set, up to eight bytes. A ninth byte gives all
// 8 bits. Returns the bytes consumed, or 0 when the varint would run to `end`. For example, bytes
// 0x81 0x00 give (1 << 7) | 0 = 128 and return 2.
int ReadVarint(const unsigned char* p, const unsigned char* end, quint64& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        // The ninth byte has no continuation bit, so all of its bits count.
        if (i == 8) {
            value = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80))
            return i + 1;
    }
    return 0;
}

// ---- Sources ----------------------------------------------------------------------------------

std::optional<Source> SourceOf(sqlite3* handle) {
    // Reads go through the connection's own sqlite3_file methods, so they see the main database as
    // the connection does. Returns nullopt for a null handle or when the file pointer or the size
    // cannot be had.
    sqlite3_file* f = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return std::nullopt;
    sqlite3_int64 size = 0;
    if (f->pMethods->xFileSize(f, &size) != SQLITE_OK)
        return std::nullopt;
    Source s;
    s.size = size;
    // The lambda keeps only the raw file pointer, so this Source can be used only while the handle
    // stays open.
    s.read = [f](qint64 offset, char* into, int length) {
        return length >= 0 && f->pMethods->xRead(f, into, length, offset) == SQLITE_OK;
    };
    return s;
}

std::optional<Source> SourceOfPath(const QString& path) {
    // Read-only; the path goes through QFile::encodeName to get the bytes the filesystem expects.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // The descriptor is shared by every copy of the Source, and the last copy closes it through
    // this deleter.
    auto held = std::shared_ptr<int>(new int(fd), [](int* p) { ::close(*p); delete p; });
    Source s;
    // The size is taken once, here; later growth of the file is not seen in `size`.
    s.size = st.st_size;
    s.read = [held](qint64 offset, char* into, int length) {
        if (length < 0 || offset < 0)
            return false;
        qint64 done = 0;
        // pread may return less than asked, so the loop goes on from where it stopped. A 0 (end of
        // file) or an error fails the whole read.
        while (done < length) {
            const ssize_t n = ::pread(*held, into + done, size_t(length - done), off_t(offset + done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    return s;
}

// ---- The reader -------------------------------------------------------------------------------

// A cell of a b-tree page: where it lies and what it holds. `local` payload bytes sit in the page
// at `payloadAt`; the rest is in the overflow chain that starts at `overflow`.
struct Reader::Cell {
    // Used by the structural check as the cell's span in the page.
    int size = 0;            // bytes in the page, overflow number included
    // The whole payload length the cell declares, local and overflow bytes together.
    quint64 payload = 0;
    // Set for table leaf and table interior cells only.
    qint64 rowid = 0;
    int payloadAt = 0;
    int local = 0;
    quint32 overflow = 0;
    // The number of overflow pages that the non-local bytes need, derived from `payload` and
    // `local`.
    quint32 overflowPages = 0;
    // The child to the left of this cell's key; only interior cells set it.
    quint32 left = 0;
};

namespace {

// Where a b-tree page's header starts: page 1 carries the file header first.
int headerAt(quint32 page) { return page == 1 ? 100 : 0; }

// The bytes of a payload of `payload` bytes kept in the page itself (the file format's formulas).
int localSize(quint64 payload, quint8 type, quint32 usable) {
    // With usable 4096, a table leaf keeps up to x = 4061 bytes locally. The minimum is m = (4084
    // * 32 / 255) - 23 = 489. A 5000-byte payload gives k = 489 + 4511 % 4092 = 908, which is kept
    // because 908 <= x. The other 4092 bytes fill exactly one overflow page.
    const qint64 u = usable;
    const qint64 x = type == TableLeaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
    if (qint64(payload) <= x)
        return int(payload);
    const qint64 m = ((u - 12) * 32 / 255) - 23;
    const qint64 k = m + qint64((payload - quint64(m)) % quint64(u - 4));
    return int(k <= x ? k : m);
}

// Decodes the cell at `at` of a page of `type`; false when it runs out of the usable bytes.
bool parseCell(const unsigned char* pg, quint32 usable, quint8 type, int at, Reader::Cell& c) {
    // Bounds stop at the usable bytes, so reserved bytes at the page's end are never read as cell
    // data.
    const unsigned char* end = pg + usable;
    const unsigned char* p = pg + at;
    if (at < 0 || p >= end)
        return false;
    // Interior cells start with their 4-byte left child.
    if (isInterior(type)) {
        if (end - p < 4)
            return false;
        c.left = be32(p);
        p += 4;
    }
    quint64 v = 0;
    // A table interior cell holds only the child and a rowid varint; it has no payload.
    if (type == TableInterior) {
        const int n = ReadVarint(p, end, v);
        if (!n)
            return false;
        c.rowid = qint64(v);
        c.size = int(p + n - (pg + at));
        return true;
    }
    int n = ReadVarint(p, end, v);
    // A length over the default limit counts as damage rather than a cell to allocate for.
    if (!n || v > MaxPayload)
        return false;
    c.payload = v;
    p += n;
    if (type == TableLeaf) {
        n = ReadVarint(p, end, v);
        if (!n)
            return false;
        c.rowid = qint64(v);
        p += n;
    }
    c.local = localSize(c.payload, type, usable);
    // The offset of the first local payload byte, from the page's start.
    c.payloadAt = int(p - pg);
    if (end - p < c.local)
        return false;
    p += c.local;
    // The 4-byte first overflow page number follows the local bytes only when some payload spills
    // over.
    if (quint64(c.local) < c.payload) {
        if (end - p < 4)
            return false;
        c.overflow = be32(p);
        p += 4;
        const quint64 rest = c.payload - quint64(c.local);
        // Ceiling division by the usable - 4 bytes each overflow page carries after its next-page
        // number. For example, rest 4092 with usable 4096 gives (4092 + 4091) / 4092 = 1 page.
        c.overflowPages = quint32((rest + usable - 5) / (usable - 4));
    }
    // Counts the child number, varints, local bytes and overflow pointer.
    c.size = int(p - (pg + at));
    return true;
}

// The cell offsets of a b-tree page, each checked to lie between the pointer array and the end
// of the usable bytes; nullopt when the header itself does not hold.
std::optional<std::vector<int>> cellOffsets(const QByteArray& page, quint32 number, quint32 usable, int* bad = nullptr) {
    // Reads `usable` bytes of `page` without checking its length, so callers pass whole pages.
    const auto* pg = reinterpret_cast<const unsigned char*>(page.constData());
    const int h = headerAt(number);
    const quint8 type = pg[h];
    if (!isBtree(type))
        return std::nullopt;
    // The cell pointer array starts right after the page header: 12 bytes for interior pages, 8
    // for leaves. The cell count is at byte 3.
    const int headerSize = isInterior(type) ? 12 : 8;
    const quint32 count = be16(pg + h + 3);
    const qint64 arrayEnd = qint64(h) + headerSize + 2 * qint64(count);
    // A count whose array runs past the usable bytes makes the whole header unusable.
    if (arrayEnd > qint64(usable))
        return std::nullopt;
    std::vector<int> out;
    out.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const int at = int(be16(pg + h + headerSize + 2 * i));
        // A bad offset keeps its slot as -1 and is counted in `bad`, so index i still matches the
        // cell's position in the array.
        if (at < arrayEnd || at >= int(usable)) {
            if (bad) ++*bad;
            out.push_back(-1);
            continue;
        }
        out.push_back(at);
    }
    return out;
}

}  // namespace

// On any failure `why` is set and `good` stays false; every other method then refuses to read.
Reader::Reader(Source source) : src(std::move(source)) {
    unsigned char h[100] = {};
    if (!src.read || src.size < 100 || !src.read(0, reinterpret_cast<char*>(h), 100)) {
        why = QStringLiteral("the file header cannot be read");
        return;
    }
    // Compares 16 bytes: the 15 characters and their terminating NUL.
    if (std::memcmp(h, "SQLite format 3", 16) != 0) {
        why = QStringLiteral("page 1: the file header is damaged");
        return;
    }
    // The header's 2-byte page size field stores 65536 as 1.
    const quint32 size = be16(h + 16) == 1 ? 65536 : be16(h + 16);
    // The page size must be a power of two from 512 to 65536, leaving at least 480 usable bytes.
    // For example, 4096 with 64 reserved leaves 4032.
    if (size < 512 || size > 65536 || (size & (size - 1)) || size - h[20] < 480) {
        why = QStringLiteral("page 1: the file header's page size is damaged");
        return;
    }
    head.pageSize = size;
    head.reserved = h[20];
    head.usable = size - h[20];
    head.changeCounter = be32(h + 24);
    // A trailing partial page is dropped by the integer division.
    const qint64 inFile = src.size / size;
    const quint32 said = be32(h + 28);
    head.pageCount = quint32(std::min<qint64>(inFile, 0xffffffffLL));
    // The header's own page count is used only when it is nonzero, its valid-for number matches
    // the change counter, and it is below what the file holds. For example, a 10-page file with a
    // valid count of 8 gives 8, while a count of 12 stays at 10.
    if (said != 0 && be32(h + 92) == head.changeCounter && qint64(said) < inFile)
        head.pageCount = said;
    head.firstTrunk = be32(h + 32);
    head.freeCount = be32(h + 36);
    head.schemaCookie = be32(h + 40);
    head.autoVacuum = be32(h + 52) != 0;
    head.encoding = be32(h + 56);
    // Out-of-range encodings are read as 1, which decodeRecord takes as UTF-8.
    if (head.encoding < 1 || head.encoding > 3)
        head.encoding = 1;
    good = head.pageCount >= 1;
    if (!good)
        why = QStringLiteral("the file holds no whole page");
}

// Pages are numbered from 1; the bytes of page n start at (n - 1) * pageSize.
std::optional<QByteArray> Reader::page(quint32 number) const {
    if (!good || number < 1 || number > head.pageCount)
        return std::nullopt;
    QByteArray out(int(head.pageSize), Qt::Uninitialized);
    if (!src.read(qint64(number - 1) * head.pageSize, out.data(), int(head.pageSize)))
        return std::nullopt;
    return out;
}

// Reads only the type byte, found after the file header on page 1. Returns 0 when the page is out
// of range or unreadable.
quint8 Reader::pageType(quint32 number) const {
    if (!good || number < 1 || number > head.pageCount)
        return 0;
    unsigned char t = 0;
    if (!src.read(qint64(number - 1) * head.pageSize + headerAt(number), reinterpret_cast<char*>(&t), 1))
        return 0;
    return t;
}

bool Reader::isSpecialPage(quint32 number) const {
    if (!good)
        return false;
    // The lock-byte page exists only once the file reaches past 1 GiB. With 4096-byte pages it is
    // page 262145.
    if (qint64(number) == LockByteOffset / head.pageSize + 1 && qint64(head.pageCount) * head.pageSize > LockByteOffset)
        return true;
    if (!head.autoVacuum || number < 2)
        return false;
    // The pointer-map page that covers `number`, as SQLite places them (never on the lock-byte page).
    const quint32 per = head.usable / 5 + 1;
    quint64 map = quint64((number - 2) / per) * per + 2;
    // A map that would fall on the lock-byte page moves to the page after it.
    if (qint64(map) == LockByteOffset / head.pageSize + 1)
        ++map;
    return map == number;
}

// Walks depth-first with an explicit stack. `seen` turns a cycle or a shared page into damage
// instead of an endless walk. Out-of-range, repeated, special, unreadable and wrong-type pages go
// to `damaged`. Leaves are only listed here; their cells are not read.
TreeWalk Reader::walkTree(quint32 root, bool index) const {
    TreeWalk w;
    if (!good)
        return w;
    std::vector<bool> seen(size_t(head.pageCount) + 1, false);
    const quint8 interiorType = index ? IndexInterior : TableInterior;
    const quint8 leafType = index ? IndexLeaf : TableLeaf;
    std::vector<quint32> todo{root};
    while (!todo.empty()) {
        const quint32 n = todo.back();
        todo.pop_back();
        if (n < 1 || n > head.pageCount || seen[n] || isSpecialPage(n)) {
            w.damaged.push_back(n);
            continue;
        }
        seen[n] = true;
        const auto pg = page(n);
        if (!pg) {
            w.damaged.push_back(n);
            continue;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
        const quint8 type = p[headerAt(n)];
        if (type == leafType) {
            w.leaves.push_back(n);
            continue;
        }
        int bad = 0;
        // A page of any type other than this tree's interior type gets nullopt and so counts as
        // damaged.
        const auto cells = type == interiorType ? cellOffsets(*pg, n, head.usable, &bad) : std::nullopt;
        if (!cells) {
            w.damaged.push_back(n);
            continue;
        }
        w.interior.push_back(n);
        // Children go on in reverse, so that leaves come out in key order.
        todo.push_back(be32(p + headerAt(n) + 8));
        for (auto it = cells->rbegin(); it != cells->rend(); ++it) {
            Cell c;
            if (*it < 0 || !parseCell(p, head.usable, type, *it, c)) {
                // Offsets of -1 were already counted by cellOffsets, so only cells that fail to
                // parse are added here.
                bad = bad + (*it < 0 ? 0 : 1);
                continue;
            }
            todo.push_back(c.left);
        }
        if (bad)
            w.damaged.push_back(n);
    }
    return w;
}

// Each page's first 4 bytes name the next page. The walk stops after `pages` steps, after
// pageCount steps, or at an out-of-range number (0 included), a repeat or a failed read. It
// returns the pages reached.
std::vector<quint32> Reader::follow(quint32 first, quint32 pages) const {
    std::vector<quint32> out;
    std::vector<bool> seen;
    quint32 at = first;
    for (quint32 i = 0; i < pages && i < head.pageCount; ++i) {
        if (at < 1 || at > head.pageCount)
            break;
        // `seen` is sized only once a first in-range page is found, so a chain that is empty from
        // the start allocates nothing.
        if (seen.empty())
            seen.assign(size_t(head.pageCount) + 1, false);
        if (seen[at])
            break;
        seen[at] = true;
        out.push_back(at);
        unsigned char next[4];
        if (!src.read(qint64(at - 1) * head.pageSize, reinterpret_cast<char*>(next), 4))
            break;
        at = be32(next);
    }
    return out;
}

std::vector<Reader::Chain> Reader::chainsOf(quint32 number) const {
    std::vector<Chain> out;
    const auto pg = page(number);
    if (!pg)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
    const quint8 type = p[headerAt(number)];
    // Table interior cells carry no payload, so they have no chains.
    if (type == TableInterior)
        return out;
    const auto cells = cellOffsets(*pg, number, head.usable);
    if (!cells)
        return out;
    for (int at : *cells) {
        Cell c;
        // Cells that do not parse are skipped without notice; only whole overflow descriptions are
        // returned.
        if (at >= 0 && parseCell(p, head.usable, type, at, c) && c.overflowPages)
            out.push_back({c.overflow, c.overflowPages});
    }
    return out;
}

bool Reader::decodeRecord(const QByteArray& record, QVariantList& values) const {
    values.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(record.constData());
    const auto* end = p + record.size();
    quint64 headerSize = 0;
    // The header-size varint counts its own bytes, so it must be at least n and may not exceed the
    // record.
    int n = ReadVarint(p, end, headerSize);
    if (!n || headerSize < quint64(n) || headerSize > quint64(record.size()))
        return false;
    const unsigned char* types = p + n;
    const unsigned char* typesEnd = p + headerSize;
    const unsigned char* body = typesEnd;
    while (types < typesEnd) {
        quint64 t = 0;
        const int k = ReadVarint(types, typesEnd, t);
        if (!k)
            return false;
        types += k;
        quint64 len = 0;
        // Serial types 12 and up hold (t - 12) / 2 bytes: even types are blobs, odd types are
        // text. For example, 18 is a 3-byte blob, 19 is 3-byte text, and 13 is empty text. Types
        // 10 and 11 reject the record.
        switch (t) {
        case 0: case 8: case 9: len = 0; break;
        case 1: len = 1; break;
        case 2: len = 2; break;
        case 3: len = 3; break;
        case 4: len = 4; break;
        case 5: len = 6; break;
        case 6: case 7: len = 8; break;
        case 10: case 11: return false;
        default: len = (t - 12) / 2;
        }
        // Each value's length is checked against the bytes left before any of them is read.
        if (len > quint64(end - body))
            return false;
        if (t == 0) {
            values.push_back(QVariant());
        } else if (t == 8 || t == 9) {
            // Types 8 and 9 are the constants 0 and 1, with no body bytes.
            values.push_back(QVariant(qlonglong(t - 8)));
        } else if (t <= 6) {
            // The top byte's sign is carried into every higher bit. For example, type 1 with byte
            // 0xFF gives -1, and type 5 reads 6 bytes the same way.
            quint64 v = (body[0] & 0x80) ? ~quint64(0) : 0;
            for (quint64 i = 0; i < len; ++i)
                v = (v << 8) | body[i];
            values.push_back(QVariant(qlonglong(qint64(v))));
        } else if (t == 7) {
            // A big-endian IEEE double, rebuilt bit for bit.
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | body[i];
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            values.push_back(QVariant(d));
        } else if (t % 2 == 0) {
            values.push_back(QVariant(QByteArray(reinterpret_cast<const char*>(body), qsizetype(len))));
        } else {
            const char* text = reinterpret_cast<const char*>(body);
            // UTF-16 text is paired byte by byte in the header's byte order; an odd last byte is
            // dropped by the loop bound. For example, encoding 2 turns 0x41 0x00 into 'A'.
            if (head.encoding == 1) {
                values.push_back(QVariant(QString::fromUtf8(text, qsizetype(len))));
            } else {
                QString s;
                s.resize(qsizetype(len / 2));
                for (quint64 i = 0; i + 1 < len; i += 2) {
                    const auto a = quint8(body[i]), b = quint8(body[i + 1]);
                    s[qsizetype(i / 2)] = QChar(head.encoding == 2 ? char16_t(a | b << 8) : char16_t(a << 8 | b));
                }
                values.push_back(QVariant(s));
            }
        }
        body += len;
    }
    // A record's values end exactly where its payload ends.
    return body == end;
}

// Returns false only when the page cannot be read, is not a table leaf, or has an unusable header.
// Each bad cell adds to `lost` and is skipped. Rows are appended in cell order. `overflow`
// receives the chain pages of kept rows only, and `refused` lets the caller forbid pages in a
// chain.
bool Reader::readTableLeaf(quint32 number, std::vector<Row>& rows, int& lost, std::vector<quint32>* overflow,
                           const std::function<bool(quint32)>& refused) const {
    const auto pg = page(number);
    if (!pg)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
    if (p[headerAt(number)] != TableLeaf)
        return false;
    const auto cells = cellOffsets(*pg, number, head.usable);
    if (!cells)
        return false;
    for (int at : *cells) {
        Cell c;
        if (at < 0 || !parseCell(p, head.usable, TableLeaf, at, c)) {
            ++lost;
            continue;
        }
        QByteArray payload(reinterpret_cast<const char*>(p + c.payloadAt), c.local);
        std::vector<quint32> chain;
        if (c.overflowPages) {
            // A chain longer than the file has pages cannot be whole, so the row is dropped before
            // memory is reserved for it.
            if (c.overflowPages > head.pageCount) {
                ++lost;
                continue;
            }
            payload.reserve(qsizetype(c.payload));
            // The chain's own pages, each read whole; a chain that runs out of the file, loops, or
            // does not end where the payload ends is damaged, and so is its row.
            quint32 at2 = c.overflow;
            bool whole = true;
            QByteArray ov;
            for (quint32 i = 0; i < c.overflowPages; ++i) {
                // A chain that loops back never ends in 0 within its count: found below.
                if (at2 < 1 || at2 > head.pageCount || isSpecialPage(at2) || (refused && refused(at2))) {
                    whole = false;
                    break;
                }
                chain.push_back(at2);
                const auto o = page(at2);
                if (!o) {
                    whole = false;
                    break;
                }
                const auto* op = reinterpret_cast<const unsigned char*>(o->constData());
                // Each overflow page gives usable - 4 bytes after its next-page number; the last
                // page gives only what the payload still lacks.
                const quint64 want = std::min<quint64>(head.usable - 4, c.payload - quint64(payload.size()));
                payload.append(reinterpret_cast<const char*>(op + 4), qsizetype(want));
                at2 = be32(op);
            }
            // A whole chain ends with next page 0 exactly when its counted pages are used, and
            // fills the payload to its declared length.
            if (!whole || at2 != 0 || quint64(payload.size()) != c.payload) {
                ++lost;
                continue;
            }
        }
        Row r;
        r.rowid = c.rowid;
        // A row is kept only when its record decodes to the very end of the payload.
        if (!decodeRecord(payload, r.values)) {
            ++lost;
            continue;
        }
        rows.push_back(std::move(r));
        if (overflow)
            overflow->insert(overflow->end(), chain.begin(), chain.end());
    }
    return true;
}

// Walks the trunk chain from the header. Each trunk holds its next trunk at byte 0, a leaf count
// at byte 4 and leaf numbers from byte 8. A bad trunk ends the walk; a bad leaf entry is skipped
// and the walk goes on.
void Reader::freelist(std::vector<quint32>& trunks, std::vector<quint32>& leaves, bool* damaged) const {
    trunks.clear();
    leaves.clear();
    bool bad = false;
    if (!good) {
        if (damaged) *damaged = true;
        return;
    }
    std::vector<bool> seen(size_t(head.pageCount) + 1, false);
    quint32 at = head.firstTrunk;
    // The 4-byte entries a trunk can hold after its 8-byte header; for example, usable 4096 gives
    // 1022.
    const quint32 perTrunk = head.usable / 4 - 2;
    while (at != 0) {
        if (at > head.pageCount || seen[at]) {
            bad = true;
            break;
        }
        seen[at] = true;
        trunks.push_back(at);
        const auto pg = page(at);
        if (!pg) {
            bad = true;
            break;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
        const quint32 count = be32(p + 4);
        if (count > perTrunk) {
            bad = true;
            break;
        }
        for (quint32 i = 0; i < count; ++i) {
            const quint32 leaf = be32(p + 8 + 4 * i);
            if (leaf < 1 || leaf > head.pageCount || seen[leaf]) {
                bad = true;
                continue;
            }
            seen[leaf] = true;
            leaves.push_back(leaf);
        }
        at = be32(p);
    }
    // A total that differs from the header's freelist count also marks the list as damaged.
    if (trunks.size() + leaves.size() != head.freeCount)
        bad = true;
    if (damaged) *damaged = bad;
}

std::vector<SchemaEntry> Reader::schema() const {
    std::vector<SchemaEntry> out;
    // Page 1 roots the schema table; rows come from every leaf the walk reaches, including damaged
    // ones, and lost rows are ignored.
    const TreeWalk w = walkTree(1, false);
    for (quint32 leaf : w.leaves) {
        std::vector<Row> rows;
        int lost = 0;
        readTableLeaf(leaf, rows, lost);
        for (const Row& r : rows) {
            // Only rows with type, name, table, root page and SQL columns are taken.
            if (r.values.size() < 5)
                continue;
            SchemaEntry e;
            e.type = r.values[0].toString();
            e.name = r.values[1].toString();
            e.table = r.values[2].toString();
            // The root is kept only when it is stored as an integer inside the file's pages;
            // otherwise it is 0, which the check skips.
            const qint64 root = r.values[3].typeId() == QMetaType::LongLong ? r.values[3].toLongLong() : 0;
            e.root = root > 0 && root <= qint64(head.pageCount) ? quint32(root) : 0;
            e.sql = r.values[4].toString();
            out.push_back(e);
        }
    }
    return out;
}

// ---- The structural check ---------------------------------------------------------------------

bool Check::fail(const QString& text) {
    // Returns false so that callers can write `return fail(...)`.
    found = text;
    return false;
}

bool Check::claim(quint32 page, const QString& owner) {
    // `claimed` holds pageCount + 1 entries, so any larger number is out of range. Entry 0 is set
    // by begin, so page 0 reads as claimed twice.
    if (page >= claimed.size())
        return fail(QStringLiteral("page %1 of %2: out of range").arg(page).arg(owner));
    if (claimed[page])
        return fail(QStringLiteral("page %1 of %2: claimed twice").arg(page).arg(owner));
    claimed[page] = 1;
    return true;
}

// Follows exactly `pages` links, claiming each page so that a loop or a page shared with another
// owner fails. After the last page, the next number must be 0.
bool Check::checkChain(Reader& r, quint32 page, int cell, quint32 first, quint32 pages) {
    const QString owner = QStringLiteral("the overflow chain of page %1 cell %2").arg(page).arg(cell);
    quint32 at = first;
    for (quint32 i = 0; i < pages; ++i) {
        if (at < 1 || at > r.header().pageCount)
            return fail(QStringLiteral("page %1 cell %2: overflow chain ends early, on invalid page number %3 (%4 of %5 pages)")
                            .arg(page).arg(cell).arg(at).arg(i).arg(pages));
        if (!claim(at, owner))
            return false;
        unsigned char next[4];
        const auto pg = r.page(at);
        if (!pg)
            return fail(QStringLiteral("page %1: cannot be read").arg(at));
        std::memcpy(next, pg->constData(), 4);
        ++checked;
        at = be32(next);
    }
    if (at != 0)
        return fail(QStringLiteral("page %1 cell %2: overflow chain goes on past its payload: invalid page number %3")
                        .arg(page).arg(cell).arg(at));
    return true;
}

// Checks page n against the current tree and pushes its Frame, keys and children together. Stack,
// keysOf and childrenOf stay the same length. Bounds come from `parent`, or are open for a root.
// Checks run in this order: depth, range, claim, read, type, cell offsets, each cell with its
// chain and key order, then overlaps.
bool Check::enter(Reader& r, quint32 n, const Frame* parent) {
    const Tree& t = trees[treeAt];
    const QString owner = QStringLiteral("tree %1").arg(t.name);
    if (stack.size() >= MaxDepth)
        return fail(QStringLiteral("page %1 of %2: the tree is too deep").arg(n).arg(owner));
    if (n < 1 || n > r.header().pageCount || r.isSpecialPage(n))
        return fail(QStringLiteral("page %1 of %2: child page number out of range").arg(n).arg(owner));
    if (!claim(n, owner))
        return false;
    const auto pg = r.page(n);
    if (!pg)
        return fail(QStringLiteral("page %1: cannot be read").arg(n));
    ++checked;
    const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
    const int h = headerAt(n);
    const quint8 type = p[h];
    // A table tree may hold only table pages, and an index tree only index pages.
    const bool ok = t.index ? (type == IndexInterior || type == IndexLeaf) : (type == TableInterior || type == TableLeaf);
    if (!ok)
        return fail(QStringLiteral("page %1 of %2: not a page of its b-tree (type %3)").arg(n).arg(owner).arg(type));
    int bad = 0;
    const auto cells = cellOffsets(*pg, n, r.header().usable, &bad);
    // Unlike walkTree, any single bad offset fails the page.
    if (!cells || bad)
        return fail(QStringLiteral("page %1 of %2: a cell lies out of its page").arg(n).arg(owner));
    // The cells, checked to lie whole inside the page and apart from each other.
    std::vector<std::pair<int, int>> spans;
    Frame f;
    f.page = n;
    if (parent) {
        f.hasLow = parent->hasLow;
        f.low = parent->low;
        f.hasHigh = parent->hasHigh;
        f.high = parent->high;
    }
    std::vector<qint64> keys;
    std::vector<quint32> children;
    for (size_t i = 0; i < cells->size(); ++i) {
        Reader::Cell c;
        const int at = (*cells)[i];
        if (!parseCell(p, r.header().usable, type, at, c))
            return fail(QStringLiteral("page %1 cell %2: out of its page").arg(n).arg(i));
        spans.push_back({at, at + c.size});
        if (c.overflowPages && !checkChain(r, n, int(i), c.overflow, c.overflowPages))
            return false;
        if (isInterior(type))
            children.push_back(c.left);
        if (!t.index) {
            // Table keys rise through the page and stay within what the parent allows:
            // (low, high], and a leaf's keys each above the last one checked.
            const bool above = (!keys.empty() && c.rowid <= keys.back()) || (keys.empty() && f.hasLow && c.rowid <= f.low) ||
                               (f.hasHigh && c.rowid > f.high) ||
                               (type == TableLeaf && keys.empty() && hasLastKey && c.rowid <= lastKey);
            if (above)
                return fail(QStringLiteral("page %1 cell %2: rowid %3 out of order").arg(n).arg(i).arg(c.rowid));
            keys.push_back(c.rowid);
        }
    }
    // Sorted by start, two spans overlap when one starts before the previous one ends.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return fail(QStringLiteral("page %1: cells overlap").arg(n));
    // Recorded only after the page passes, for the next leaf's ordering check.
    if (type == TableLeaf && !keys.empty()) {
        hasLastKey = true;
        lastKey = keys.back();
    }
    if (isInterior(type)) {
        // The right-most child comes last, so an interior page has one more child than it has
        // cells.
        children.push_back(be32(p + h + 8));
        f.children = int(children.size());
    }
    keysOf.push_back(std::move(keys));
    childrenOf.push_back(std::move(children));
    stack.push_back(f);
    return true;
}

// Runs on the first step and whenever the change counter moves. Claims are rebuilt from scratch,
// starting with page 0 and the special pages, then the freelist. The tree list is then reread from
// the schema, and the walk returns to the tree and path it was on.
bool Check::begin(Reader& r) {
    ++restartCount;
    counter = r.header().changeCounter;
    claimed.assign(size_t(r.header().pageCount) + 1, 0);
    // Page 1 is not marked here: it is claimed as the schema tree's root.
    claimed[0] = 1;
    for (quint32 n = 2; n <= r.header().pageCount; ++n)
        if (r.isSpecialPage(n))
            claimed[n] = 1;
    hasLastKey = false;
    // The freelist: its trunks and leaves are its own pages.
    quint32 at = r.header().firstTrunk;
    quint32 pages = 0;
    // A trunk holds at most usable / 4 - 2 leaf numbers after its next-trunk number and count.
    const quint32 perTrunk = r.header().usable / 4 - 2;
    while (at != 0) {
        if (at > r.header().pageCount)
            return fail(QStringLiteral("freelist trunk page %1: invalid page number").arg(at));
        if (!claim(at, QStringLiteral("the freelist")))
            return false;
        const auto pg = r.page(at);
        if (!pg)
            return fail(QStringLiteral("page %1: cannot be read").arg(at));
        ++checked;
        const auto* p = reinterpret_cast<const unsigned char*>(pg->constData());
        const quint32 count = be32(p + 4);
        if (count > perTrunk)
            return fail(QStringLiteral("freelist trunk page %1: holds %2 leaves, more than a page can").arg(at).arg(count));
        for (quint32 i = 0; i < count; ++i)
            if (!claim(be32(p + 8 + 4 * i), QStringLiteral("the freelist")))
                return false;
        pages += 1 + count;
        at = be32(p);
    }
    if (pages != r.header().freeCount)
        return fail(QStringLiteral("the freelist holds %1 pages where the header says %2").arg(pages).arg(r.header().freeCount));
    // The trees, the schema's own first; the walk goes on in the tree it was in.
    const QString current = treeAt < trees.size() ? trees[treeAt].name : QString();
    const bool walking = started && !stack.empty();
    std::vector<Tree> now{{QStringLiteral("sqlite_schema"), 1, false}};
    for (const SchemaEntry& e : r.schema())
        if (e.root > 0 && (e.type == QLatin1String("table") || e.type == QLatin1String("index")))
            now.push_back({e.name, e.root, e.type == QLatin1String("index")});
    // Each level's next-child index is kept so that the descent can be replayed after the restart.
    std::vector<int> nexts;
    for (const Frame& f : stack)
        nexts.push_back(f.next);
    stack.clear();
    keysOf.clear();
    childrenOf.clear();
    if (started) {
        size_t found = now.size();
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i].name == current)
                found = i;
        // With its tree gone, treeAt keeps its index, clamped to the list, and the stack stays
        // empty, so step enters whichever tree now stands there from its root.
        if (found == now.size()) {
            // The tree was dropped meanwhile: on with the one that now stands where it stood.
            treeAt = std::min(treeAt, now.size());
            trees = std::move(now);
            started = true;
            return true;
        }
        treeAt = found;
    } else {
        treeAt = 0;
    }
    trees = std::move(now);
    started = true;
    if (!walking || treeAt >= trees.size())
        return true;
    // Down again to where the walk stood, the tree as it is now.
    if (!enter(r, trees[treeAt].root, nullptr))
        return false;
    // Next is advanced past a child as it is entered, so the replay descends into f.next - 1. It
    // is clamped to the page's current child count. For example, saved indexes [3, 1] set the
    // root's next to 3, enter its child 2, set that page's next to 1, and stop.
    for (size_t d = 0; d < nexts.size(); ++d) {
        Frame& f = stack.back();
        f.next = std::min(nexts[d], f.children);
        if (d + 1 >= nexts.size() || f.next == 0)
            break;
        if (!descend(r, f.next - 1))
            return false;
    }
    return true;
}

bool Check::descend(Reader& r, int child) {
    // A copy, because enter pushes onto `stack` and could move the frame that `&parent` points to.
    Frame parent = stack.back();
    const std::vector<qint64>& keys = keysOf.back();
    const quint32 page = childrenOf.back()[size_t(child)];
    if (!trees[treeAt].index) {
        // Child c lies between keys c - 1 and c. The first child keeps the parent's low bound, and
        // the right-most child keeps its high bound. Index trees carry no bounds.
        if (child > 0 && size_t(child - 1) < keys.size()) {
            parent.hasLow = true;
            parent.low = keys[size_t(child - 1)];
        }
        if (size_t(child) < keys.size()) {
            parent.hasHigh = true;
            parent.high = keys[size_t(child)];
        }
    }
    return enter(r, page, &parent);
}

// Each call reads the file afresh through a new Reader. Every loop pass does one unit of work: it
// enters a tree's root, descends one child, or pops a finished page. `more` is asked before every
// pass but the first, so each call makes progress, and More leaves the walk where a later call
// resumes it.
Check::Result Check::step(const Source& source, const std::function<bool()>& more) {
    Reader r(source);
    if (!r.ok()) {
        found = r.problem();
        return Result::Damaged;
    }
    if (!started || r.header().changeCounter != counter) {
        if (!begin(r))
            return Result::Damaged;
    }
    bool first = true;
    while (treeAt < trees.size()) {
        if (!first && more && !more())
            return Result::More;
        first = false;
        if (stack.empty()) {
            // Leaf key order is checked within one tree only.
            hasLastKey = false;
            if (!enter(r, trees[treeAt].root, nullptr))
                return Result::Damaged;
        } else {
            Frame& f = stack.back();
            if (f.next < f.children) {
                const int child = f.next++;
                if (!descend(r, child))
                    return Result::Damaged;
            } else {
                stack.pop_back();
                keysOf.pop_back();
                childrenOf.pop_back();
            }
        }
        // An empty stack after a pass means the tree is finished.
        if (stack.empty())
            ++treeAt;
    }
    return Result::Done;
}

}  // namespace Db::Pages
