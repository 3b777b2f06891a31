#pragma once
// The rows of the access log or the error log for a report, newest first, a page at a time.
//
// A log grows to millions of rows and its report stays open as long as the user reads it, so
// nothing is read whole and no statement stays open: open() takes the log as it stands (its row
// count and last rowid, one short statement), and each rows() call reads only the rows asked
// for, in short statements that walk the log's date index from a remembered key. Rows written
// afterwards (by this or another workstation) have higher rowids and are left out, so no page
// shifts while the report is shown.
//
// Order: date, then time, newest first, then the later row first; rows missing their date or
// time (never written by this program) come last, the later row first.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "platform/Report.h"

class LogRows final : public Report::RowReader {
public:
    enum Log { AccessLog, ErrorLog };

    // tag: the error-log tag of the command that reads, for every failure of this reader.
    LogRows(Log log, QString tag);

    // Takes the log as it stands now. False after a failure, which is in the error log.
    bool open();
    // The columns each row holds, by the table's own names, in the table's order.
    const QStringList& columns() const { return m_columns; }

    // Rows of the log as open() found it.
    int count() override { return m_total; }
    // Rows first .. first+n-1 (0-based), fewer when rows were deleted meanwhile or a read
    // failed (logged under the tag).
    Db::Rows rows(int first, int n) override;

    // Rows counted from the top between two remembered keys.
    static constexpr int Block = 500;

private:
    struct Key {
        QVariant date, time;
        qint64 rowid = 0;
    };
    QString select(const QString& columns, bool after) const;
    QString columnList() const;   // the report's columns, quoted, for a select list
    QVariantList params(const Key* after) const;
    // Reads the key of the last row of each block before block b, as far as the log still
    // reaches; false when a read fails.
    bool reachBlock(Db::Session& s, int b);
    Key keyOf(const Db::Row& r) const;
    // Append rows first .. first+n-1 of the dated part, or of the undated part, to out; false
    // when a read fails.
    bool readDated(Db::Session& s, int first, int n, Db::Rows& out);
    bool readUndated(Db::Session& s, int first, int n, Db::Rows& out);
    bool fail(const Db::Session& s);

    QString m_table, m_date, m_time, m_tag;
    QStringList m_columns;
    int m_total = 0;
    int m_dated = 0;       // rows with both date and time: they come first
    qint64 m_last = 0;     // the highest rowid when the log was opened
    std::vector<Key> m_marks;   // m_marks[j]: the key of row (j + 1) * Block - 1
};
