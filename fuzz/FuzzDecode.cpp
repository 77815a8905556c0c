// Feeds arbitrary bytes to the loaders, with the extension of one loader family as the
// hint. Errors are expected; crashes, leaks and undefined behaviour are findings.
#include "imaging/Imaging.h"
#include "imaging/VipsBackend.h"

#include <cstddef>
#include <cstdint>

using namespace vistorn::imaging;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep single inputs cheap: the limit itself is what is being exercised.
    setPixelLimit(4'000'000);
    // As the program runs libvips: one thread per decode, its own pool giving the
    // parallelism. libvips' own worker pool can assert when a load fails on one worker while
    // another asks for work, which is not what these targets are after.
    setVipsThreadsPerJob(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadOptions options;
    if (size % 2 == 1) { // odd sizes take the reduced-size path as well
        options.maxWidth = 32;
        options.maxHeight = 24;
        options.filter = size % 3 == 0 ? Filter::None : Filter::Lanczos3;
    }
    try {
        const Image image = decodeImage({data, size}, VISTORN_FUZZ_EXTENSION, options);
        if (image.width() <= 0 || image.height() <= 0 || image.channels() < 1)
            __builtin_trap();
    } catch (const ImagingError&) {
    }
    return 0;
}
