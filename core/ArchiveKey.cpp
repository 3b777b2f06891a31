#include "core/ArchiveKey.h"

#include <QHash>
#include <QStringList>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace ArchiveKey {
namespace {

const QString Name = QStringLiteral("KeyCheck");

// Media already sealed that are tried before a key's check value is noted in an archive that
// has none (an archive older than the check). An older archive is the one likely to hold media
// stored in the clear by the older program, so the sample is drawn among sealed media only: the
// first few and the newest few by rowid (at least 16 in all when there are that many), and the
// first sealed one at or after each of the points that part the rowids between them into even
// stretches, so that the media one workstation sealed under another key are unlikely to be
// missed whether they are old, recent or in between. A run of a few such media that lies wholly
// between two points is missed: the sample is a sample. Rows are walked by the table's key and
// told apart by their record's header (stored in the row, and long enough to be sealed); of
// each row walked only the first bytes are read, to tell a sealed one from one in the clear, and
// of each chosen one only its start, whose first chunk tells the key: a media's other bytes,
// however large, are never read.
constexpr int FewTried = 8;
constexpr int SpreadTried = 16;
// Rows walked per statement while looking for sealed ones.
constexpr int WalkBatch = 16;

const QString MediaTable = QStringLiteral("TabSerialNo");
const QString MediaBytes = QStringLiteral("FileName");

// The archive's check value as last read, and the archive it came from. Once noted it is never
// changed, so it is read once per archive.
QString known;
QString knownFor;

std::function<void()> beforeNote;
std::function<void()> afterCheck;

QString hexOf(const QByteArray& check) { return QString::fromLatin1(check.toHex()); }

// The archive's check value; "" when it has none, nullopt on failure.
std::optional<QString> stored(Db::Session& s) {
    const auto v = s.scalar(QStringLiteral("SELECT Value FROM TabSetting WHERE Name = ? ORDER BY rowid LIMIT 1"), {Name});
    if (!v) return std::nullopt;
    return v->isValid() ? v->toString() : QString();
}

// Of the sealed media tried, how many there are and how many open with the key.
struct Tried {
    int sealed = 0;
    int opens = 0;
};

// The rows that may hold a sealed media, told by the record's header alone: stored in the row,
// and long enough.
const QString Candidate = QStringLiteral("Folder = 0 AND length(FileName) >= ?");

// Adds to `found` the rowids of up to `want` sealed media among the rows from `from` to `bound`
// (both included), walking up the rowids, or down them when `down`; each statement walks four
// times as many rows as the one before, so a long run of media in the clear costs few
// statements. `reached`, when given, receives the rowid next to the last one walked (every row
// from `from` up to, or down to, the one before it was walked). False on failure.
bool walkSealed(Db::Session& s, qint64 from, qint64 bound, bool down, int want, std::vector<qint64>& found,
                qint64* reached = nullptr) {
    const QByteArray sealedStart = Cipher::SealedStart();
    const QString rest = down ? QStringLiteral("WHERE rowid <= ? AND rowid >= ? AND %1 ORDER BY rowid DESC LIMIT ?")
                              : QStringLiteral("WHERE rowid >= ? AND rowid <= ? AND %1 ORDER BY rowid LIMIT ?");
    int taken = 0;
    qint64 at = from;
    bool ended = down ? from < bound : from > bound;
    for (qint64 batch = WalkBatch; !ended; batch = std::min<qint64>(batch * 4, 4096)) {
        int walked = 0;
        const bool ok = s.eachBlobStart(MediaTable, MediaBytes, rest.arg(Candidate), {at, bound, sealedStart.size(), batch},
                                        sealedStart.size(), [&](qint64 rowid, const QByteArray& start) {
                                            ++walked;
                                            // The ends of the rowids: nothing lies beyond them.
                                            if (rowid == (down ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max()))
                                                ended = true;
                                            else
                                                at = down ? rowid - 1 : rowid + 1;
                                            if (start == sealedStart) {
                                                found.push_back(rowid);
                                                ++taken;
                                            }
                                            return taken < want;
                                        });
        if (!ok) return false;
        if (taken >= want) break;
        if (walked < batch) {
            // Every row up to the bound was walked.
            ended = true;
            at = bound == (down ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max()) ? bound
                 : down ? bound - 1 : bound + 1;
        }
    }
    if (reached) *reached = at;
    return true;
}

// Adds to `found` the first sealed media in each of `stretches` (from, to; both included; an
// empty one when from > to): the first rows of every stretch in one statement, and a walk on
// from there for a stretch whose first rows are all in the clear. The stretches do not overlap,
// so no row is walked twice. False on failure.
bool firstSealedIn(Db::Session& s, const std::vector<std::pair<qint64, qint64>>& stretches, std::vector<qint64>& found) {
    const QByteArray sealedStart = Cipher::SealedStart();
    QStringList firstRows;
    QVariantList params;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (stretches[i].first > stretches[i].second) continue;
        firstRows << QStringLiteral("SELECT id FROM (SELECT rowid AS id FROM TabSerialNo WHERE rowid >= ? AND rowid <= ? AND %1 "
                                    "ORDER BY rowid LIMIT ?) AS p%2")
                         .arg(Candidate)
                         .arg(i);
        params << stretches[i].first << stretches[i].second << sealedStart.size() << WalkBatch;
    }
    if (firstRows.isEmpty()) return true;
    // The rows first, then their starts by rowid: a server joining the starts' reading to the
    // union would read the whole table for it.
    QStringList marks;
    QVariantList rowids;
    if (!s.eachRaw(firstRows.join(QStringLiteral(" UNION ")), params, [&](const Db::RawRow& r) {
            marks << QStringLiteral("?");
            rowids << r.integer(0);
            return true;
        }))
        return false;
    std::map<qint64, bool> walked;   // rowid: sealed
    if (!rowids.isEmpty() &&
        !s.eachBlobStart(MediaTable, MediaBytes, QStringLiteral("WHERE rowid IN (%1)").arg(marks.join(QStringLiteral(", "))),
                         rowids, sealedStart.size(), [&](qint64 rowid, const QByteArray& start) {
                             walked[rowid] = start == sealedStart;
                             return true;
                         }))
        return false;
    for (const auto& [from, to] : stretches) {
        if (from > to) continue;
        // A stretch's first rows are the first rows walked in it, all of them there.
        int n = 0;
        auto it = walked.lower_bound(from);
        for (; it != walked.end() && it->first <= to && n < WalkBatch && !it->second; ++it) ++n;
        if (it != walked.end() && it->first <= to && n < WalkBatch) found.push_back(it->first);
        else if (n == WalkBatch && std::prev(it)->first < to && !walkSealed(s, std::prev(it)->first + 1, to, false, 1, found))
            return false;
    }
    return true;
}

std::optional<Tried> trySealedMedia(Db::Session& s, const Cipher::Key& key) {
    constexpr qint64 Lowest = std::numeric_limits<qint64>::min(), Highest = std::numeric_limits<qint64>::max();
    std::vector<qint64> first, newest, spread;
    // Each walk stops where another has walked or will walk: the newest are walked down to the
    // row after the first ones' last, and each point's walk ends at the next point, so the
    // whole sample walks each row once at most. A point whose stretch has no sealed media adds
    // none: the first sealed one after it is the first after the next point as well.
    qint64 firstReached = Lowest, newestReached = Highest;
    if (!walkSealed(s, Lowest, Highest, false, FewTried, first, &firstReached)) return std::nullopt;
    if (first.empty()) return Tried{};
    if (int(first.size()) == FewTried && firstReached != Highest &&
        !walkSealed(s, Highest, firstReached, true, FewTried, newest, &newestReached))
        return std::nullopt;
    const qint64 lo = first.front(), hi = newest.empty() ? first.back() : newest.front();
    std::vector<qint64> points;
    for (int i = 1; i < SpreadTried; ++i) points.push_back(lo + qint64((__int128(hi) - lo) * i / SpreadTried));
    std::vector<std::pair<qint64, qint64>> stretches;
    if (!newest.empty()) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A point at or below the first ones' last has its sealed media among them.
            if (points[i] <= first.back()) continue;
            const qint64 end = i + 1 < points.size() ? points[i + 1] - 1 : hi;
            stretches.emplace_back(std::max(points[i], firstReached), std::min(end, newestReached));
        }
    }
    if (!firstSealedIn(s, stretches, spread)) return std::nullopt;
    std::set<qint64> chosen(first.begin(), first.end());
    chosen.insert(newest.begin(), newest.end());
    chosen.insert(spread.begin(), spread.end());
    QStringList marks;
    QVariantList ids;
    for (const qint64 id : chosen) {
        marks << QStringLiteral("?");
        ids << id;
    }
    Tried t;
    const bool ok = s.eachBlobStart(MediaTable, MediaBytes,
                                    QStringLiteral("WHERE rowid IN (%1) ORDER BY rowid").arg(marks.join(QStringLiteral(", "))),
                                    ids, Cipher::KeyProbeLength(), [&](qint64, const QByteArray& start) {
                                        if (!Cipher::IsSealed(start)) return true;   // changed since it was walked
                                        ++t.sealed;
                                        if (Cipher::SealedUnder(start, key)) ++t.opens;
                                        return true;
                                    });
    if (!ok) return std::nullopt;
    return t;
}

// What the sample said of each key tried on the archive, kept for the run: an archive whose
// keys disagree notes none, so without it every check (each confidential media opened, saved
// or sent) would draw the sample again.
QString sampledFor;
QHash<QString, Tried> sampled;   // by the key's check value

struct Settled {
    QString noted;   // the archive's check value; "" when it has none
    Tried tried;     // what the sealed media said, when they were tried
};

// The archive's check value, noting `mine` first when it has none and every sealed media tried
// opens with the key. nullopt on failure (s.error()).
std::optional<Settled> settle(Db::Session& s, const Cipher::Key& key, const QString& mine) {
    Settled out;
    auto there = stored(s);
    if (!there) return std::nullopt;
    if (!there->isEmpty()) {
        out.noted = *there;
        return out;
    }
    const QString archive = Db::CurrentTarget().describe();
    if (sampledFor != archive) {
        sampled.clear();
        sampledFor = archive;
    }
    auto tried = sampled.constFind(mine) != sampled.constEnd() ? std::optional<Tried>(sampled.value(mine))
                                                                : trySealedMedia(s, key);
    if (!tried) return std::nullopt;
    sampled.insert(mine, *tried);
    out.tried = *tried;
    // A key that some sealed media do not open with is no one's to note: a workstation holding
    // a minority's key would lock every other out of the majority's media.
    if (tried->opens < tried->sealed) return out;
    if (const auto fn = beforeNote) fn();   // a copy: the test's fn may remove itself
    // Inside a write transaction, read again: two workstations noting at once note one value,
    // and the second reads the first's.
    const bool ok = s.transaction([&] {
        there = stored(s);
        if (!there) return false;
        if (!there->isEmpty()) return true;
        // An older archive may hold the name with no value: that row takes the value (the name
        // is unique), otherwise a row is added.
        const auto updated = s.exec(QStringLiteral("UPDATE TabSetting SET Value = ? WHERE Name = ? AND (Value IS NULL OR Value = '')"),
                                    {mine, Name});
        if (!updated) return false;
        if (*updated == 0 && !s.exec(QStringLiteral("INSERT INTO TabSetting (Name, Value) VALUES (?, ?)"), {Name, mine}))
            return false;
        *there = mine;
        return true;
    });
    if (!ok) return std::nullopt;
    out.noted = *there;
    return out;
}

std::optional<Db::Error> unreadable(const QString& keyFile) {
    const QString why = Cipher::KeyFileProblem(keyFile);
    return Db::Error{ErrKeyUnreadable, UnreadableKeyText(keyFile, why.isEmpty() ? QStringLiteral("unreadable") : why)};
}

}  // namespace

QString WrongKeyText(const QString& keyFile) {
    return QStringLiteral("The key file %1 is not this archive's key: confidential media cannot be sealed or opened "
                          "with it. Use the key file of the archive's other workstations.")
        .arg(keyFile);
}

QString UnreadableKeyText(const QString& keyFile, const QString& reason) {
    return QStringLiteral("The key file %1 cannot be used (%2): confidential media cannot be sealed or opened.")
        .arg(keyFile, reason);
}

QString MixedKeysText(const QString& keyFile, int opens, int tried) {
    return QStringLiteral("The archive's confidential media are sealed under more than one key: of %1 sealed media "
                          "tried, %2 open with the key file %3 and %4 do not.")
        .arg(tried)
        .arg(opens)
        .arg(keyFile)
        .arg(tried - opens);
}

std::optional<Db::Error> Check() {
    Cipher::Key key;
    return Check(key);
}

std::optional<Db::Error> Check(Cipher::Key& key) {
    const QString keyFile = Cipher::KeyFile();
    if (!key.read(keyFile)) return unreadable(keyFile);
    const auto check = Cipher::KeyCheck(key);
    if (!check) return unreadable(keyFile);
    const QString mine = hexOf(*check);
    const QString archive = Db::CurrentTarget().describe();
    Tried tried;
    if (known.isEmpty() || knownFor != archive) {
        Db::Session s;
        const auto settled = s.ok() ? settle(s, key, mine) : std::nullopt;
        if (!settled) return s.error();
        known = settled->noted;
        knownFor = archive;
        tried = settled->tried;
    }
    // None noted: the archive is asked again next time (another workstation may note one), its
    // sample is not drawn again.
    if (known.isEmpty()) knownFor.clear();
    // With none noted, a key that opens some of the media tried seals and opens: refusing it
    // would lock its holder out of media that are theirs.
    if (known == mine || (known.isEmpty() && tried.opens > 0)) {
        if (const auto fn = afterCheck) fn();
        return std::nullopt;
    }
    return Db::Error{ErrWrongKey, WrongKeyText(keyFile)};
}

bool Note(Db::Session& s, const QString& keyFile, QString* told) {
    if (told) told->clear();
    Cipher::Key key;
    if (!key.read(keyFile)) return true;
    const auto check = Cipher::KeyCheck(key);
    if (!check) return true;
    const QString mine = hexOf(*check);
    const auto settled = settle(s, key, mine);
    if (!settled) return false;
    if (told && settled->noted != mine)
        *told = settled->noted.isEmpty() && settled->tried.opens > 0
                    ? MixedKeysText(keyFile, settled->tried.opens, settled->tried.sealed)
                    : WrongKeyText(keyFile);
    return true;
}

void Forget() {
    known.clear();
    knownFor.clear();
    sampled.clear();
    sampledFor.clear();
}

void SetBeforeNote(std::function<void()> fn) { beforeNote = std::move(fn); }
void SetAfterCheck(std::function<void()> fn) { afterCheck = std::move(fn); }

}  // namespace ArchiveKey
