// Measures the animation decoder on long animations: every frame of a 500-frame GIF of
// 1000 × 1000 and of a 100-frame WebP, against the still decoder's cost for one frame of the
// same file, so that a ratio near 1 says each frame costs one frame's work. Prints frames
// per second, CPU time per frame and the growth of peak memory; it asserts nothing.
#include "AnimationFixtures.h"
#include "ProcessFigures.h"
#include "imaging/Animation.h"
#include "imaging/Imaging.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vistorn::imaging;
using vistorn::bench::cpuMs;
using vistorn::bench::peakMb;
using vistorn::bench::resetPeak;
namespace fs = std::filesystem;

namespace {

constexpr int kRepeats = 3;

double bestOf(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void report(const char* what, double ours, double peer, const char* peerName, double target) {
    const double ratio = ours / peer;
    std::printf("%-34s ours %9.1f ms   %-13s %9.1f ms   ratio %.2f (target <= %.2f) %s\n", what,
                ours, peerName, peer, ratio, target, ratio <= target ? "ok" : "MISSED");
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Decodes every frame of the file, per frame against one still decode of it.
void measure(const char* what, const fs::path& file, int frames) {
    const auto decodeAll = [&] {
        auto decoder = AnimationDecoder::open(file.string());
        AnimationFrame frame;
        int count = 0;
        while (decoder && decoder->next(frame))
            ++count;
        if (count != frames) {
            std::fprintf(stderr, "%s: %d frames of %d\n", what, count, frames);
            std::exit(1);
        }
    };
    const bool peakKnown = resetPeak();
    const double peakBefore = peakMb();
    const double cpuBefore = cpuMs();
    const double ours = bestOf(decodeAll);
    const double cpuPerFrame = (cpuMs() - cpuBefore) / kRepeats / frames;
    const double peakGrowth = peakMb() - peakBefore;
    const double still = bestOf([&] {
        if (loadImage(file.string()).empty())
            std::exit(1);
    });
    report(what, ours / frames, still, "still frame", 1.5);
    std::printf("%-34s %7.1f frames/s   CPU %6.2f ms/frame   peak memory %s%.1f MB\n", "",
                frames * 1000.0 / ours, cpuPerFrame, peakKnown ? "+" : "(unknown) +", peakGrowth);
}

} // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("vistorn-animation-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("Making fixtures in %s ...\n", root.c_str());

    // 500 full frames of diagonal bands that move: every frame is new work for the decoder.
    using namespace testing;
    constexpr int kGifFrames = 500;
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    const fs::path gif = root / "long.gif";
    write(gif, writeGif({1000, 1000, palette, 0, {}}, kGifFrames, [](int i) {
              GifFrame frame = gifFrame(0, 0, 1000, 1000, 0);
              for (int y = 0; y < 1000; ++y)
                  for (int x = 0; x < 1000; ++x)
                      frame.indices[std::size_t(y) * 1000 + std::size_t(x)] =
                          std::uint8_t((x + y + 3 * i) / 8);
              frame.delayCs = 4;
              return frame;
          }));

    constexpr int kWebpFrames = 100;
    const fs::path webp = root / "long.webp";
    write(webp, encodeWebp(
                    kWebpFrames, [](int i) { return movingPicture(640, 480, i); }, 40, 0, 75));
    std::printf("Fixtures: GIF of %d frames of 1000x1000 (%.1f MB), WebP of %d frames of "
                "640x480 (%.1f MB)\n\n",
                kGifFrames, double(fs::file_size(gif)) / 1e6, kWebpFrames,
                double(fs::file_size(webp)) / 1e6);

    measure("GIF 1000x1000, per frame", gif, kGifFrames);
    measure("WebP 640x480, per frame", webp, kWebpFrames);

    fs::remove_all(root);
    return 0;
}
