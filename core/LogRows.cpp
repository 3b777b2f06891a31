#include "core/LogRows.h"

#include <algorithm>
#include <iterator>

#include "core/ModErrLog.h"
#include "platform/Db.h"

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

bool LogRows::fail(const Db::Session& s) {
    ModErrLog::CheckDatabase(s, m_tag);
    return false;
}

bool LogRows::open() {
    m_marks.clear();
    m_total = m_dated = 0;
    m_last = 0;
    Db::Session s;
    // One statement, so the three figures are of one moment: the last rowid on the table's key,
    // the row count (SQLite counts an index's entries without reading rows) and the undated rows
    // on their own small index; no figure reads the rows themselves.
    const auto rows = s.query(QStringLiteral("SELECT (SELECT MAX(rowid) FROM %1), (SELECT COUNT(*) FROM %1), "
                                             "(SELECT COUNT(*) FROM %1 WHERE %2 IS NULL OR %3 IS NULL)")
                                  .arg(m_table, quoted(m_date), quoted(m_time)));
    if (!rows || rows->empty()) return fail(s);
    const Db::Row& r = rows->front();
    m_last = r.value(0).toLongLong();
    m_total = r.value(1).toInt();
    m_dated = m_total - r.value(2).toInt();
    return true;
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

const LogRows::Key* LogRows::reach(Db::Session& s, int pos, bool& failed) {
    const auto after = m_marks.lower_bound(pos);
    if (after != m_marks.end() && after->first == pos) return &after->second;
    // Forwards from the nearest known row before pos (or the top), or backwards from the
    // nearest after it (or the bottom), whichever steps over fewer rows.
    const Key* before = after == m_marks.begin() ? nullptr : &std::prev(after)->second;
    const int forwardSkip = before ? pos - std::prev(after)->first - 1 : pos;
    const Key* later = after == m_marks.end() ? nullptr : &after->second;
    const int backwardSkip = (later ? after->first : m_dated) - pos - 1;
    const bool backwards = forwardSkip > Near && backwardSkip < forwardSkip;
    const Key* from = backwards ? later : before;
    const QString keys = quoted(m_date) + QStringLiteral(", ") + quoted(m_time);
    const auto rows = s.query(select(keys, from, backwards),
                              params(from) << 1 << (backwards ? backwardSkip : forwardSkip));
    if (!rows) {
        failed = true;
        fail(s);
        return nullptr;
    }
    if (rows->empty()) return nullptr;   // rows were deleted since the log was opened
    return &m_marks.emplace(pos, keyOf(rows->front())).first->second;
}

bool LogRows::readDated(Db::Session& s, int first, int n, Db::Rows& out) {
    bool failed = false;
    const Key* from = first > 0 ? reach(s, first - 1, failed) : nullptr;
    if (failed) return false;
    if (first > 0 && !from) return true;   // the log ends before this page now
    const auto rows = s.query(select(columnList(), from, false), params(from) << n << 0);
    if (!rows) return fail(s);
    // Remember the block ends this read passed, so a later page starts near one of them.
    for (int i = 0; i < int(rows->size()); ++i)
        if ((first + i + 1) % Block == 0) m_marks.emplace(first + i, keyOf((*rows)[size_t(i)]));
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
    if (first < 0 || n <= 0 || first >= m_total) return out;
    n = std::min(n, m_total - first);
    Db::Session s;
    if (!s.ok()) {
        fail(s);
        return out;
    }
    // Each part is placed by the counts taken at open(): a row deleted since leaves its page
    // one short rather than moving the rows of the pages after it.
    if (first < m_dated) {
        const int take = std::min(n, m_dated - first);
        if (!readDated(s, first, take, out)) return out;
        first += take;
        n -= take;
    }
    if (n > 0) readUndated(s, first - m_dated, n, out);
    return out;
}
