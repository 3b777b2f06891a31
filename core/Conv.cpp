/*
 * Turns the date and time texts users type or see into QDate and QTime and back, and maps them to
 * and from stored column values. ToDate tries four fixed patterns in turn and builds the date from
 * the captured fields, and ToTime reads 12- or 24-hour clock text. DateText and TimeText format
 * through the C locale, so output never follows the machine's language. The Param and FromDb
 * functions are built on top of these at the database edge.
 */
#include "core/Conv.h"

#include <QLocale>
#include <QRegularExpression>

namespace Conv {

namespace {

// 00-79 are this century, 80-99 the last: the archive holds nothing older than 1980.
int fullYear(const QString& digits) {
    const int y = digits.toInt();
    if (digits.size() != 2)
        return y;
    return y < 80 ? 2000 + y : 1900 + y;
}

// Compares against the C locale's short month names, ignoring case; an unknown name gives 0, which
// make turns into an invalid date.
int monthOfName(const QString& name) {
    const QLocale c = QLocale::c();
    for (int m = 1; m <= 12; ++m)
        if (name.compare(c.monthName(m, QLocale::ShortFormat), Qt::CaseInsensitive) == 0)
            return m;
    return 0;
}

QDate make(int y, int m, int d) { return QDate(y, m, d); }  // invalid for a day the month has not

}  // namespace

QDate ToDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression named(QStringLiteral("^(\\d{1,2})-([A-Za-z]{3})-(\\d{2}|\\d{4})$"));
    static const QRegularExpression dashed(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    QRegularExpressionMatch m;
    // The patterns cannot match the same text, so the order only decides which is tried first.
    // "5-Sep-07" matches named only and gives 2007-09-05. "2007-09-05" fails dashed because its
    // first field has four digits, so it reaches iso.
    if ((m = named.match(t)).hasMatch())
        return make(fullYear(m.captured(3)), monthOfName(m.captured(2)), m.captured(1).toInt());
    if ((m = dashed.match(t)).hasMatch())
        return make(fullYear(m.captured(3)), m.captured(2).toInt(), m.captured(1).toInt());
    // Slashed text puts the month first: "9/5/2007" is 5 September, while dashed "9-5-2007" is 9
    // May.
    if ((m = slashed.match(t)).hasMatch())
        return make(fullYear(m.captured(3)), m.captured(1).toInt(), m.captured(2).toInt());
    if ((m = iso.match(t)).hasMatch())
        return make(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

QTime ToTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QTime();
    int h = m.captured(1).toInt();
    const QString ampm = m.captured(4).toUpper();
    if (!ampm.isEmpty()) {
        if (h < 1 || h > 12)
            return QTime();
        // 12 AM becomes hour 0 and 12 PM stays 12; 2 PM gives 2 + 12 = 14.
        h = (h % 12) + (ampm == QLatin1String("PM") ? 12 : 0);
    }
    // An absent seconds group captures an empty string, whose toInt is 0, so "14:03" reads as
    // 14:03:00.
    return QTime(h, m.captured(2).toInt(), m.captured(3).toInt());  // invalid when out of range
}

QString DateText(const QDate& d, DateForm form) {
    if (!d.isValid())
        return QString();
    const QLocale c = QLocale::c();
    switch (form) {
    case DateForm::DdMmmYy: return c.toString(d, QStringLiteral("dd-MMM-yy"));
    case DateForm::DdMmYy: return c.toString(d, QStringLiteral("dd-MM-yy"));
    case DateForm::MdYyyy: return c.toString(d, QStringLiteral("M/d/yyyy"));
    case DateForm::DdMmmYyyy: return c.toString(d, QStringLiteral("dd-MMM-yyyy"));
    case DateForm::Iso: return d.toString(Qt::ISODate);
    }
    return QString();
}

QString TimeText(const QTime& t) {
    return t.isValid() ? QLocale::c().toString(t, QStringLiteral("HH:mm:ss")) : QString();
}

// A null QVariant that still carries the QString type, so a binding knows the column's type though
// the value is NULL.
QVariant NullText() { return QVariant(QMetaType::fromType<QString>()); }

QVariant DateParam(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return NullText();
    const QDate d = ToDate(t);
    return d.isValid() ? QVariant(DateText(d, DateForm::Iso)) : QVariant(t);
}

QVariant DateParam(const QDate& d) { return d.isValid() ? QVariant(DateText(d, DateForm::Iso)) : NullText(); }

QVariant TimeParam(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return NullText();
    const QTime tm = ToTime(t);
    return tm.isValid() ? QVariant(TimeText(tm)) : QVariant(t);
}

QVariant TimeParam(const QTime& t) { return t.isValid() ? QVariant(TimeText(t)) : NullText(); }

QDate DateFromDb(const QVariant& v) {
    if (v.isNull())
        return QDate();
    return QDate::fromString(v.toString(), Qt::ISODate);
}

QTime TimeFromDb(const QVariant& v) {
    if (v.isNull())
        return QTime();
    return QTime::fromString(v.toString(), QStringLiteral("HH:mm:ss"));
}

QString DateShown(const QVariant& v, DateForm form) { return DateText(DateFromDb(v), form); }
QString TimeShown(const QVariant& v) { return TimeText(TimeFromDb(v)); }

}  // namespace Conv
