#pragma once
// Date and time texts at the edges of the program, and their stored form.
// Stored: dates as ISO text "2007-09-05", times as "14:03:09", an empty value as NULL.
// Month names are English (QLocale::c()) whatever the machine's locale; month names are read
// without regard to case.
// Two-digit years: 00-79 are 2000-2079, 80-99 are 1980-1999.
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

namespace Conv {

enum class DateForm {
    DdMmmYy,    // "05-Sep-07"
    DdMmYy,     // "05-09-07"
    MdYyyy,     // "9/5/2007"
    DdMmmYyyy,  // "05-Sep-2007"
    Iso,        // "2007-09-05"
};

// Reads a date in any of the forms above (blanks around it ignored; one-digit day or month and
// a two- or four-digit year accepted in each form); an invalid QDate when it names no date.
QDate ToDate(const QString& text);
// Reads a time "14:03:09", "14:03" or "2:03:09 PM"; an invalid QTime when it names no time.
QTime ToTime(const QString& text);

// A date as text in one form; "" for an invalid date. Month names as "Sep" (upper-case them
// where the stored text is upper-cased).
QString DateText(const QDate& d, DateForm form);
// The program's time format, "14:03:09" (24-hour); "" for an invalid time.
QString TimeText(const QTime& t);

// Values to bind for a date or time column: the ISO text, or NULL (a null QVariant of type
// QString) for an empty or blank text. A text that names no date or time is passed on
// unchanged (trimmed), so the column refuses it and the operation takes its failure path.
QVariant DateParam(const QString& text);
QVariant DateParam(const QDate& d);
QVariant TimeParam(const QString& text);
QVariant TimeParam(const QTime& t);
// A NULL of the right type for a text column.
QVariant NullText();

// Stored values back: an invalid QDate/QTime for NULL or a value that is not ISO.
QDate DateFromDb(const QVariant& v);
QTime TimeFromDb(const QVariant& v);
// Stored date or time shown as text; "" for NULL.
QString DateShown(const QVariant& v, DateForm form);
QString TimeShown(const QVariant& v);

}  // namespace Conv
