#include "core/LogRows.h"

#include <algorithm>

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
    const auto rows = s.query(QStringLiteral("SELECT COUNT(*), MAX(rowid), SUM(CASE WHEN %1 IS NULL OR %2 IS NULL "
                                             "THEN 0 ELSE 1 END) FROM %3")
                                  .arg(quoted(m_date), quoted(m_time), m_table));
    if (!rows || rows->empty()) return fail(s);
    const Db::Row& r = rows->front();
    m_total = r.value(0).toInt();
    m_last = r.value(1).toLongLong();
    m_dated = r.value(2).toInt();
    return true;
}

// The dated rows in report order, after the key `after` when it is set, a range of them.
// The key's own columns lead the date index, so each statement starts where the key points.
QString LogRows::select(const QString& columns, bool after) const {
    const QString d = quoted(m_date), t = quoted(m_time);
    QString sql = QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid <= ? AND %3 IS NOT NULL AND %4 IS NOT NULL")
                      .arg(columns, m_table, d, t);
    if (after) sql += QStringLiteral(" AND %1 <= ? AND (%1 < ? OR %2 < ? OR (%2 = ? AND rowid < ?))").arg(d, t);
    return sql + QStringLiteral(" ORDER BY %1 DESC, %2 DESC, rowid DESC LIMIT ? OFFSET ?").arg(d, t);
}

QString LogRows::columnList() const {
    QStringList cols;
    for (const QString& c : m_columns) cols << quoted(c);
    return cols.join(QStringLiteral(", "));
}

QVariantList LogRows::params(const Key* after) const {
    QVariantList p{m_last};
    if (after) p << after->date << after->date << after->time << after->time << after->rowid;
    return p;
}

bool LogRows::reachBlock(Db::Session& s, int b) {
    const QString keys = quoted(m_date) + QStringLiteral(", ") + quoted(m_time);
    while (int(m_marks.size()) < b) {
        const Key* from = m_marks.empty() ? nullptr : &m_marks.back();
        const auto rows = s.query(select(keys, from), params(from) << 1 << Block - 1);
        if (!rows) return fail(s);
        if (rows->empty()) return true;   // rows were deleted since the log was opened
        m_marks.push_back(keyOf(rows->front()));
    }
    return true;
}

LogRows::Key LogRows::keyOf(const Db::Row& r) const {
    return Key{r.value(m_date), r.value(m_time), r.value(QStringLiteral("rowid")).toLongLong()};
}

bool LogRows::readDated(Db::Session& s, int first, int n, Db::Rows& out) {
    const int b = first / Block;
    if (!reachBlock(s, b)) return false;
    if (int(m_marks.size()) < b) return true;   // the log ends before this page now
    const Key* from = b > 0 ? &m_marks[size_t(b - 1)] : nullptr;
    const auto rows = s.query(select(columnList(), from), params(from) << n << first - b * Block);
    if (!rows) return fail(s);
    // Remember the block ends this read passed, so the next page starts from one of them.
    for (int i = 0; i < int(rows->size()); ++i) {
        const int end = first + i + 1;
        if (end % Block == 0 && int(m_marks.size()) == end / Block - 1) m_marks.push_back(keyOf((*rows)[size_t(i)]));
    }
    out.insert(out.end(), rows->begin(), rows->end());
    return true;
}

bool LogRows::readUndated(Db::Session& s, int first, int n, Db::Rows& out) {
    const auto rows = s.query(QStringLiteral("SELECT %1, rowid FROM %2 WHERE rowid <= ? AND (%3 IS NULL OR %4 IS NULL) "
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
