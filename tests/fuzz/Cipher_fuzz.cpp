// Sealed media from the database: any bytes either open to the plain bytes they were sealed
// from, or are refused, and the file opening never leaves a partial file behind. The seeds were
// sealed under FixedKey, so mutations of real chunk layouts and tags are reached.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "platform/system/Cipher.h"

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Bytes 0 to 31: the key the seeds in seeds/Cipher were sealed under.
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(i);
    const QString path = folder().filePath(QStringLiteral("fixed.key"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(key) != key.size()) abort();
    f.close();
    Cipher::SetKeyFile(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray sealed(reinterpret_cast<const char*>(data), qsizetype(size));
    Cipher::IsSealed(sealed);
    const std::optional<QByteArray> plain = Cipher::Decrypt(sealed);

    const QString out = folder().filePath(QStringLiteral("opened"));
    QFile::remove(out);
    const bool opened = Cipher::DecryptToFile(sealed, out);
    // Both ways of opening agree, and a refused blob leaves no file.
    if (opened != plain.has_value()) abort();
    if (!opened && QFile::exists(out)) abort();
    if (opened) {
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != *plain) abort();
    }
    // A blob that opens seals again into one that opens to the same bytes.
    if (plain) {
        const std::optional<QByteArray> again = Cipher::Encrypt(*plain);
        if (!again || Cipher::Decrypt(*again) != plain) abort();
    }
    // Nothing but the key and the one output is ever left in the folder.
    if (QDir(folder().path()).entryList(QDir::Files | QDir::Hidden).size() > 2) abort();
    return 0;
}
