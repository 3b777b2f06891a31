#include "core/LogRows.h"

#include <algorithm>
#include <iterator>

#include "core/ModErrLog.h"
#include "platform/db/Db.h"

namespace {

// Quoted because Date and Time are keywords; in lower case because a server's names are.
QString quoted(const QString& column) { return QLatin1Char('"') + column.toLower() + QLatin1Char('"'); }

}  // namespace

LogRows::LogRows(Log log, QString tag) : m_tag(std::move(tag)) {
    if (log == AccessLog) {
        m_table = QStringLiteral("TabLog");
        m_date = QStringLiteral("LogInDate");
        m_time = QStringLiteral("LogInTime");
        m_columns = QStringList{"UserId", "Name", "UserType", "LogInDate", "LogInTime", "LogOutDate", "LogOutTime", "Wks"};
    } else {
        m_table = QStringLiteral("TabErrLog");
        m_date = QStringLiteral("Date");
        m_time = QStringLiteral("Time");
        m_columns = QStringList{"Date", "Time", "ErrNo", "ErrDesc", "SubName", "Terminal"};
    }
}

LogRows::~LogRows() {
    stopWorker();
    logWorkerFailure();
}

bool LogRows::fail(const Db::Session& s) {
    ModErrLog::CheckDatabase(s, m_tag);
    return false;
}

void LogRows::stopWorker() {
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
}

void LogRows::logWorkerFailure() {
    std::optional<std::pair<qint64, QString>> failure;
    {
        const std::lock_guard g(m_lock);
        failure.swap(m_failure);
    }
    if (failure) ModErrLog::CheckDatabase(failure->first, failure->second, m_tag);
}

bool LogRows::open() {
    stopWorker();
    logWorkerFailure();
    {
        const std::lock_guard g(m_lock);
        m_marks.clear();
        m_total = m_dated = 0;
        m_counted = true;
    }
    m_last = 0;
    Db::Session s;
    // The table's key alone: every figure and page after this is of the rows up to this rowid.
    const auto last = s.scalar(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(m_table));
    if (!last) return fail(s);
    m_last = last->toLongLong();
    if (m_last == 0) return true;   // an empty log is counted already
    {
        const std::lock_guard g(m_lock);
        m_counted = false;
    }
    m_stop = false;
    m_worker = std::thread(&LogRows::learn, this);
    return true;
}

// On the worker, with a connection of its own. A failure is kept for the window's thread to log.
// A server counts a table by reading all of it; stepping along the order index a stride at a
// time reads only the index (each step one short statement, so no statement holds the log for
// long) and leaves a known key every stride, so any page is near one once the log is counted.
void LogRows::learn() {
    Db::Session s;
    bool failed = false;
    std::optional<Key> last;   // the key ending the last whole stride
    int pos = -1;
    while (!m_stop && !failed) {
        std::optional<Key> k = reach(s, pos + Stride, failed, true);
        if (!k) break;
        last = std::move(k);
        pos += Stride;
    }
    // Both counts in one statement: the dated rows after the last stride (fewer than a stride),
    // and the undated ones on their own small index, whose condition the statement repeats word
    // for word.
    Db::Result counts;
    if (!failed && !m_stop) {
        const QString rest = select(quoted(m_date), bool(last), false);
        counts = s.query(QStringLiteral("SELECT (SELECT COUNT(*) FROM (%1) AS rest), (SELECT COUNT(*) FROM %2 "
                                        "WHERE (%3 IS NULL OR %4 IS NULL) AND rowid <= ?)")
                             .arg(rest, m_table, quoted(m_date), quoted(m_time)),
                         params(last ? &*last : nullptr) << Stride << 0 << m_last);
    }
    {
        const std::lock_guard g(m_lock);
        if (counts && !counts->empty()) {
            m_dated = pos + 1 + counts->front().value(0).toInt();
            m_total = m_dated + counts->front().value(1).toInt();
        } else if (!m_stop) {
            m_failure.emplace(s.errorNumber(), s.errorText());
        }
        m_counted = true;
    }
    m_countedCv.notify_all();
}

bool LogRows::counted() {
    const std::lock_guard g(m_lock);
    return m_counted;
}

int LogRows::count() {
    int total = 0;
    {
        std::unique_lock g(m_lock);
        m_countedCv.wait(g, [this] { return m_counted; });
        total = m_total;
    }
    logWorkerFailure();
    return total;
}

// The dated rows in report order, or backwards in the reverse order, after the key `from` (in
// that order) when it is set, a range of them. The key's own columns lead the order index, so
// each statement starts where the key points and steps over skipped rows on the index alone.
// "NOT rowid > ?": SQLite then checks the bound on the index's entries (as a way in it would take
// it to read the whole table by rowid and sort it), and a server still sees a plain bound.
QString LogRows::select(const QString& columns, bool from, bool backwards) const {
    const QString d = quoted(m_date), t = quoted(m_time);
    QString sql = QStringLiteral("SELECT %1, rowid FROM %2 WHERE %3 IS NOT NULL AND %4 IS NOT NULL AND NOT rowid > ?")
                      .arg(columns, m_table, d, t);
    const QString past = backwards ? QStringLiteral(">") : QStringLiteral("<");
    if (from)
        sql += QStringLiteral(" AND %1 %3= ? AND (%1 %3 ? OR %2 %3 ? OR (%2 = ? AND rowid %3 ?))").arg(d, t, past);
    const QString order = backwards ? QStringLiteral("ASC") : QStringLiteral("DESC");
    return sql + QStringLiteral(" ORDER BY %1 %3, %2 %3, rowid %3 LIMIT ? OFFSET ?").arg(d, t, order);
}

QString LogRows::columnList() const {
    QStringList cols;
    for (const QString& c : m_columns) cols << quoted(c);
    return cols.join(QStringLiteral(", "));
}

QVariantList LogRows::params(const Key* from) const {
    QVariantList p{m_last};
    if (from) p << from->date << from->date << from->time << from->time << from->rowid;
    return p;
}

LogRows::Key LogRows::keyOf(const Db::Row& r) const {
    return Key{r.value(m_date), r.value(m_time), r.value(QStringLiteral("rowid")).toLongLong()};
}

std::optional<LogRows::Key> LogRows::reach(Db::Session& s, int pos, bool& failed, bool forwards) {
    std::optional<Key> from;
    bool backwards = false;
    int skip = 0;
    {
        const std::lock_guard g(m_lock);
        const auto after = m_marks.lower_bound(pos);
        if (after != m_marks.end() && after->first == pos) return after->second;
        // Forwards from the nearest known row before pos (or the top), or backwards from the
        // nearest after it (or the bottom), whichever steps over fewer rows.
        const bool hasBefore = after != m_marks.begin();
        const int forwardSkip = hasBefore ? pos - std::prev(after)->first - 1 : pos;
        const int backwardSkip = (after != m_marks.end() ? after->first : m_dated) - pos - 1;
        backwards = !forwards && forwardSkip > Near && backwardSkip < forwardSkip;
        if (backwards && after != m_marks.end()) from = after->second;
        if (!backwards && hasBefore) from = std::prev(after)->second;
        skip = backwards ? backwardSkip : forwardSkip;
    }
    const QString keys = quoted(m_date) + QStringLiteral(", ") + quoted(m_time);
    const auto rows = s.query(select(keys, bool(from), backwards), params(from ? &*from : nullptr) << 1 << skip);
    if (!rows) {
        failed = true;
        return std::nullopt;
    }
    if (rows->empty()) return std::nullopt;   // rows were deleted since the log was opened
    const std::lock_guard g(m_lock);
    return m_marks.emplace(pos, keyOf(rows->front())).first->second;
}

bool LogRows::readDated(Db::Session& s, int first, int n, Db::Rows& out) {
    bool failed = false;
    const std::optional<Key> from = first > 0 ? reach(s, first - 1, failed) : std::nullopt;
    if (failed) return fail(s);
    if (first > 0 && !from) return true;   // the log ends before this page now
    const auto rows = s.query(select(columnList(), bool(from), false), params(from ? &*from : nullptr) << n << 0);
    if (!rows) return fail(s);
    {
        // Remember the block ends this read passed, so a later page starts near one of them.
        const std::lock_guard g(m_lock);
        for (int i = 0; i < int(rows->size()); ++i)
            if ((first + i + 1) % Block == 0) m_marks.emplace(first + i, keyOf((*rows)[size_t(i)]));
    }
    out.insert(out.end(), rows->begin(), rows->end());
    return true;
}

bool LogRows::readUndated(Db::Session& s, int first, int n, Db::Rows& out) {
    // Found on the undated rows' own index, whose condition the statement repeats word for word.
    const auto rows = s.query(QStringLiteral("SELECT %1, rowid FROM %2 WHERE (%3 IS NULL OR %4 IS NULL) AND rowid <= ? "
                                             "ORDER BY rowid DESC LIMIT ? OFFSET ?")
                                  .arg(columnList(), m_table, quoted(m_date), quoted(m_time)),
                              {m_last, n, first});
    if (!rows) return fail(s);
    out.insert(out.end(), rows->begin(), rows->end());
    return true;
}

Db::Rows LogRows::rows(int first, int n) {
    Db::Rows out;
    logWorkerFailure();
    if (first < 0 || n <= 0 || m_last == 0) return out;
    int total = 0, dated = 0;
    if (first > 0) {   // the first page needs no count; any other waits for it
        total = count();
        const std::lock_guard g(m_lock);
        dated = m_dated;
    }
    if (first > 0 && first >= total) return out;
    Db::Session s;
    if (!s.ok()) {
        fail(s);
        return out;
    }
    if (first == 0) {
        // The dated rows from the top, then the undated ones from theirs when the dated part
        // ends on this page.
        if (readDated(s, 0, n, out) && int(out.size()) < n) readUndated(s, 0, n - int(out.size()), out);
        return out;
    }
    // Each part is placed by the counts: a row deleted since leaves its page one short rather
    // than moving the rows of the pages after it.
    n = std::min(n, total - first);
    if (first < dated) {
        const int take = std::min(n, dated - first);
        if (!readDated(s, first, take, out)) return out;
        first += take;
        n -= take;
    }
    if (n > 0) readUndated(s, first - dated, n, out);
    return out;
}
