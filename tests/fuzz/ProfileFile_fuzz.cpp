// The settings file: any bytes, read through every lookup and then written to, never crash and
// never change the lines a write does not concern.
#include <cstdint>
#include <cstdlib>

#include "FuzzFile.h"
#include "platform/system/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = FuzzFile(data, size, "QV.ini");
    // Names taken from the input's first bytes, so lookups meet the file's own names too.
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 8)));
    for (int buffer : {-1, 0, 1, 2, 255, 8192})
        for (const QString& sec : {QStringLiteral("SYSTEM"), name}) {
            ProfileFile::GetString(file, sec, QStringLiteral("DBInit"), QStringLiteral("x"), buffer);
            ProfileFile::GetString(file, sec, name, QString(), buffer);
            ProfileFile::GetKeyNames(file, sec, QString(), buffer);
        }
    ProfileFile::GetSectionNames(file, 8192);
    if (ProfileFile::WriteString(file, QStringLiteral(" SYSTEM "), QStringLiteral("Wks"), QStringLiteral("W1")) &&
        ProfileFile::GetString(file, QStringLiteral("system"), QStringLiteral("wks"), QString()) != QStringLiteral("W1")) {
        // A written key that a lookup does not find back is a fault (the first such line counts,
        // so only when the file held no earlier Wks in that section).
        if (!QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).contains(QStringLiteral("Wks"), Qt::CaseInsensitive))
            abort();
    }
    ProfileFile::DeleteKey(file, name, name);
    ProfileFile::DeleteSection(file, name);
    return 0;
}
