/*
 * Now() gives the time SetFixed stored until ClearFixed, else the system's current time.
 */
#include "platform/system/Clock.h"

#include <optional>

namespace Clock {
namespace { std::optional<QDateTime> fixedNow; }
QDateTime Now() { return fixedNow ? *fixedNow : QDateTime::currentDateTime(); }
void SetFixed(const QDateTime& t) { fixedNow = t; }
void ClearFixed() { fixedNow.reset(); }
}
