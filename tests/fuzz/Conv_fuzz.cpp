// The date and time texts typed into boxes and read from settings and rows: any text converts
// or is refused, and a date that converts comes back the same through its stored form.
#include <cstdint>
#include <cstdlib>

#include "core/Conv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDate d = Conv::ToDate(text);
    Conv::ToTime(text);
    Conv::DateParam(text);
    Conv::TimeParam(text);
    Conv::DateFromDb(text);
    Conv::TimeFromDb(text);
    for (int form = 0; form <= int(Conv::DateForm::Iso); ++form) {
        Conv::DateShown(text, Conv::DateForm(form));
        Conv::DateText(d, Conv::DateForm(form));
    }
    Conv::TimeShown(text);
    if (d.isValid() && d.year() >= 1 && d.year() <= 9999) {
        const QVariant stored = Conv::DateParam(d);
        if (Conv::DateFromDb(stored) != d) abort();
    }
    return 0;
}
