#pragma once
// The rows of the access log or the error log for a report, newest first, a page at a time.
//
// A log grows to millions of rows and its report stays open as long as the user reads it, so
// nothing is read whole and no statement stays open: open() takes the log as it stands (its last
// rowid, on the table's key), and each rows() call reads only the rows asked for. Counting a
// million rows takes a server a whole scan of the table, longer than the first page may take to
// show, so the log is counted on a worker thread with its own connection while the first page is
// read and shown: the first page needs no count. The worker counts by walking the order index
// once, one short statement per stride of rows, remembering the key that ends each stride; the
// rows after the last one and the undated rows are then counted. Once the log is counted, a page
// picked by its number is a short step from a known key.
//
// A page is found from the nearest row whose key is known, or from either end of the log: one
// statement steps to the row before the page on the log's order index alone, a second reads the
// page's rows after that row's key. Rows written afterwards (by this or another workstation)
// have higher rowids and are left out, so no page shifts while the report is shown.
//
// Order: date, then time, newest first, then the later row first; rows missing their date or
// time (never written by this program) come last, the later row first.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/report/Report.h"

class LogRows final : public Report::RowReader {
public:
    enum Log { AccessLog, ErrorLog };

    // tag: the error-log tag of the command that reads, for every failure of this reader.
    LogRows(Log log, QString tag);
    ~LogRows() override;   // waits for the worker's statement in hand, if any

    // Takes the log as it stands now and starts counting it in the background. False after a
    // failure, which is in the error log.
    bool open();
    // The log had no row when it was opened (known at once, without a count).
    bool empty() const { return m_last == 0; }
    // The columns each row holds, by the table's own names, in the table's order.
    const QStringList& columns() const { return m_columns; }

    // Rows of the log as open() found it; waits for the count when it is not taken yet.
    int count() override;
    bool counted() override;
    // Rows first .. first+n-1 (0-based), fewer when rows were deleted meanwhile or a read
    // failed (logged under the tag). The first page needs no count; a later one waits for it.
    Db::Rows rows(int first, int n) override;

    // The keys of the rows ending each block of this many are remembered as pages pass them.
    static constexpr int Block = 500;
    // A row at most this far after a remembered key is stepped to from that key, whatever lies
    // nearer: pages read one after another then never move, even when rows were deleted.
    static constexpr int Near = 2 * Block;
    // The worker remembers the key ending each stride of this many rows as it counts.
    static constexpr int Stride = 8 * Block;

private:
    struct Key {
        QVariant date, time;
        qint64 rowid = 0;
    };
    // The dated rows in report order, or backwards in the reverse order, after the key `from`
    // (in that order) when it is set; a range of them.
    QString select(const QString& columns, bool from, bool backwards) const;
    QString columnList() const;   // the report's columns, quoted, for a select list
    QVariantList params(const Key* from) const;
    Key keyOf(const Db::Row& r) const;
    // The key of the dated row at position pos (0-based), remembered; nullopt when the log ends
    // before it now or a read failed (then failed is set). Any thread; only forwards from the
    // nearest known key before pos (or the top) until the log is counted.
    std::optional<Key> reach(Db::Session& s, int pos, bool& failed, bool forwards = false);
    // Append rows first .. first+n-1 of the dated part, or of the undated part, to out; false
    // when a read fails.
    bool readDated(Db::Session& s, int first, int n, Db::Rows& out);
    bool readUndated(Db::Session& s, int first, int n, Db::Rows& out);
    bool fail(const Db::Session& s);
    // The worker: walks the log's order to count it.
    void learn();
    void stopWorker();
    void logWorkerFailure();   // on the window's thread: the worker's failure, once

    QString m_table, m_date, m_time, m_tag;
    QStringList m_columns;
    qint64 m_last = 0;     // the highest rowid when the log was opened

    // Shared with the worker, under m_lock.
    std::mutex m_lock;
    std::condition_variable m_countedCv;
    bool m_counted = true;   // nothing to count before open()
    int m_total = 0;
    int m_dated = 0;       // rows with both date and time: they come first
    std::map<int, Key> m_marks;   // the position of a dated row -> its key
    std::optional<std::pair<qint64, QString>> m_failure;   // the worker's, not yet logged
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};
