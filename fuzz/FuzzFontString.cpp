// Arbitrary text as a font string: errors are expected; a string that was read must
// write back one that reads to the same font.
#include "FuzzTextSupport.h"
#include "text/FontString.h"

#include <QFont>

using namespace vistorn;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QFont font;
    qint32 color = 0;
    try {
        FontFromString(text, font, color);
    } catch (const FontStringError&) {
        return 0;
    }
    const QString written = FontToString(font, color);
    QFont again;
    qint32 againColor = 0;
    try {
        FontFromString(written, again, againColor);
    } catch (const FontStringError&) {
        __builtin_trap();
    }
    if (FontToString(again, againColor) != written)
        __builtin_trap();
    return 0;
}
