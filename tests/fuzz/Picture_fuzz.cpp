// Picture files from the media and picture folders, as the picture helper decodes them: any bytes
// decode within the budget into an image no larger than the box asked for, or are refused.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = FuzzFile(data, size, "picture");
    for (const QSize box : {QSize(96, 72), QSize(16, 16)}) {
        const QImage img = Decoder::Read(file, box, true);
        if (!img.isNull() && (img.width() > box.width() || img.height() > box.height())) abort();
    }
    return 0;
}
