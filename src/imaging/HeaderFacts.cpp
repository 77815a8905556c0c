/*
 * Reads a picture's size and stored depth from a file header by handing the bytes to the header
 * reader of the format's codec; formats without such a reader give nothing. Any ImagingError from
 * a reader is swallowed, so damaged headers also give nothing rather than an exception.
 */
#include "imaging/HeaderFacts.h"

#include "imaging/BmpCodec.h"
#include "imaging/ImagingError.h"
#include "imaging/PcxCodec.h"
#include "imaging/TgaCodec.h"
#include "imaging/WbmpCodec.h"

namespace vistorn::imaging {

std::optional<HeaderFacts> readHeaderFacts(std::span<const std::uint8_t> bytes,
                                           ImageFormat format) {
    try {
        switch (format) {
        case ImageFormat::Bmp:
            return readBmpFacts(bytes);
        case ImageFormat::Pcx:
            return readPcxFacts(bytes);
        case ImageFormat::Dcx:
            return readDcxFacts(bytes);
        case ImageFormat::Tga:
            return readTgaFacts(bytes);
        case ImageFormat::Wbmp:
            return readWbmpFacts(bytes);
        default:
            return std::nullopt;
        }
    } catch (const ImagingError&) {
        return std::nullopt; // the decoder says what is wrong when it is asked to decode
    }
}

} // namespace vistorn::imaging
