// Picture files from the media and picture folders, as the picture helper decodes them: any bytes
// decode within the budget into an image no larger than the box asked for, or are refused. A
// picture whose header claims more than MaxPixels is only sized here: its decoders' buffers would
// pass this process's memory limit, as they may within the helper's own larger one (the helper's
// tests decode such files under its real limits).
#include <QFile>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include "FuzzFile.h"
#include "decoder/Decode.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);   // image format plugins
    return 0;
}

constexpr qint64 MaxPixels = 16'000'000;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = FuzzFile(data, size, "picture");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) abort();
    QSize stored;
    Decoder::Probe(f, [&stored](const QSize& s, quint32) {
        stored = s;
        return true;
    });
    if (qint64(stored.width()) * stored.height() > MaxPixels) return 0;
    for (const QSize box : {QSize(96, 72), QSize(16, 16)}) {
        const QImage img = Decoder::Read(file, box, true);
        if (!img.isNull() && (img.width() > box.width() || img.height() > box.height())) abort();
    }
    return 0;
}
