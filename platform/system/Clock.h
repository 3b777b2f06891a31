#pragma once
// The one source of "now" for key formats, log rows and shown dates, so tests can fix it.
#include <QDateTime>

namespace Clock {
QDateTime Now();
inline QDate Today() { return Now().date(); }
void SetFixed(const QDateTime& t);   // tests: every Now() answers t
void ClearFixed();
}
