// Measures the image engine against the reference tools on the same files in the same
// run: thumbnails against vipsthumbnail, a full JPEG decode against djpeg, a lossless
// rotation against jpegtran, and the colour conversion for display against djpeg's decode
// of the same file. Prints figures and ratios; it asserts nothing.
#include "imaging/Imaging.h"
#include "imaging/SourceProfile.h"
#include "imaging/Thumbnail.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vistorn::imaging;
namespace fs = std::filesystem;

namespace {

constexpr int kRepeats = 3;

// A photograph-like picture: smooth ramps with grain, so the encoders have real work.
Image photo(int width, int height, std::uint32_t seed) {
    Image image(width, height, 3);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            p[0] = std::uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
            p[1] = std::uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
            p[2] = std::uint8_t(std::clamp(((x / 64 + y / 64) % 2) * 128 + 64 + grain, 0, 255));
        }
    }
    return image;
}

// Best of several runs, in milliseconds; `prepare` runs before each and is not timed.
double bestOf(
    const std::function<void()>& work, const std::function<void()>& prepare = [] {}) {
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void runTool(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

void report(const char* what, double ours, double peer, const char* peerName, double target) {
    const double ratio = ours / peer;
    std::printf("%-34s ours %9.1f ms   %-13s %9.1f ms   ratio %.2f (target <= %.2f) %s\n", what,
                ours, peerName, peer, ratio, target, ratio <= target ? "ok" : "MISSED");
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

} // namespace

int main() {
    for (const char* tool : {"vipsthumbnail", "djpeg", "jpegtran"})
        if (!haveTool(tool)) {
            std::fprintf(stderr, "bench/imaging needs %s on the PATH\n", tool);
            return 1;
        }
    const fs::path root =
        fs::temp_directory_path() / ("vistorn-bench-" + std::to_string(::getpid()));
    const fs::path photos = root / "photos";
    fs::create_directories(photos);
    std::printf("Making fixtures in %s ...\n", root.c_str());

    // A folder of twelve 12-megapixel photographs, and one 24-megapixel photograph.
    constexpr int kPhotos = 12;
    for (int i = 0; i < kPhotos; ++i)
        saveImage(photo(4000, 3000, std::uint32_t(i + 1)),
                  (photos / ("photo" + std::to_string(i) + ".jpg")).string(), {90, 0});
    const fs::path large = root / "large.jpg";
    saveImage(photo(6000, 4000, 99), large.string(), {90, 0});
    std::printf("Fixtures: %d photos of 4000x3000, one of 6000x4000 (%.1f MB)\n\n", kPhotos,
                double(fs::file_size(large)) / 1e6);

    // Thumbnails at 128 x 128, quality "High": Lanczos-3, sharpen 16/2, JPEG quality 88.
    const fs::path ourThumbs = root / "thumbs-ours";
    const fs::path peerThumbs = root / "thumbs-vips";
    fs::create_directories(ourThumbs);
    fs::create_directories(peerThumbs);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(photos))
        files.push_back(entry.path());
    auto makeThumbnail = [&](const fs::path& file) {
        LoadOptions options;
        options.maxWidth = 128;
        options.maxHeight = 128;
        options.filter = Filter::Lanczos3;
        const Image thumb = sharpen(loadImage(file.string(), options), 16, 2);
        saveImage(thumb, (ourThumbs / file.filename()).string(), {88, 0});
    };
    const double thumbsSerial = bestOf([&] {
        for (const auto& file : files)
            makeThumbnail(file);
    });
    // The viewer makes thumbnails on a worker pool as large as the machine has cores;
    // vipsthumbnail spreads each image over its own thread pool.
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    const auto onPool = [workers](const std::vector<fs::path>& paths, const auto& work) {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned i = 0; i < workers; ++i)
            pool.emplace_back([&] {
                for (std::size_t at = next++; at < paths.size(); at = next++)
                    work(paths[at]);
            });
        for (auto& thread : pool)
            thread.join();
    };
    const double thumbsPooled = bestOf([&] { onPool(files, makeThumbnail); });
    const double thumbsPeer = bestOf([&] {
        runTool("vipsthumbnail " + quoted(photos) + "/*.jpg --size 128x128 -o " +
                quoted(peerThumbs) + "/%s.jpg[Q=88]");
    });
    report("thumbnails, one thread", thumbsSerial, thumbsPeer, "vipsthumbnail", 1.0);
    const std::string pooled = "thumbnails, " + std::to_string(workers) + " workers";
    report(pooled.c_str(), thumbsPooled, thumbsPeer, "vipsthumbnail", 1.0);

    const double decodeOurs = bestOf([&] {
        const Image image = loadImage(large.string());
        if (image.width() != 6000)
            std::exit(1);
    });
    const double decodePeer = bestOf([&] { runTool("djpeg -outfile /dev/null " + quoted(large)); });
    report("full decode of 24 MP JPEG", decodeOurs, decodePeer, "djpeg", 1.1);

    // A 24-megapixel photograph in Adobe RGB, converted to sRGB for the screen in place: on
    // one thread as a pool worker does it, and in two bands on two threads.
    const fs::path adobe = root / "adobe.jpg";
    {
        Image picture = photo(6000, 4000, 77);
        const IccProfile profile =
            rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256.0);
        picture.metadata().icc = *profile;
        saveImage(picture, adobe.string(), {90, 0});
    }
    const Image adobeDecoded = loadImage(adobe.string());
    if (!adobeDecoded.sourceProfile())
        std::exit(1);
    Image converting;
    const double convertOurs =
        bestOf([&] { toProfileInPlace(converting, nullptr); }, [&] { converting = adobeDecoded; });
    const double convertTwo = bestOf([&] { toProfileInPlace(converting, nullptr, 2); },
                                     [&] { converting = adobeDecoded; });
    const double convertPeer =
        bestOf([&] { runTool("djpeg -outfile /dev/null " + quoted(adobe)); });
    report("Adobe RGB to sRGB of 24 MP", convertOurs, convertPeer, "djpeg", 1.0);
    report("Adobe RGB to sRGB, 2 threads", convertTwo, convertPeer, "djpeg", 0.5);

    // The thumbnail pictures of the same photographs tagged Adobe RGB, which are made in
    // sRGB, against the untagged ones.
    const fs::path tagged = root / "tagged";
    fs::create_directories(tagged);
    std::vector<fs::path> taggedFiles;
    for (const auto& file : files) {
        Image picture = loadImage(file.string());
        picture.metadata().icc = adobeDecoded.metadata().icc;
        taggedFiles.push_back(tagged / file.filename());
        saveImage(picture, taggedFiles.back().string(), {90, 0});
    }
    const auto thumbnailPicture = [](const fs::path& file) {
        if (decodeThumbnail(file.string(), {128, 128, Filter::Lanczos3}).empty())
            std::exit(1);
    };
    const double untaggedPictures = bestOf([&] { onPool(files, thumbnailPicture); });
    const double taggedPictures = bestOf([&] { onPool(taggedFiles, thumbnailPicture); });
    report("thumbnail pictures, Adobe RGB", taggedPictures, untaggedPictures, "untagged", 1.05);

    const fs::path ourCopy = root / "rotate-ours.jpg";
    const fs::path peerOut = root / "rotate-jpegtran.jpg";
    const std::vector<LosslessTransform> turn{LosslessTransform::Rotate90};
    const double losslessOurs =
        bestOf([&] { transformJpegFile(ourCopy.string(), turn); },
               [&] { fs::copy_file(large, ourCopy, fs::copy_options::overwrite_existing); });
    const double losslessPeer = bestOf([&] {
        runTool("jpegtran -copy all -perfect -rotate 90 -outfile " + quoted(peerOut) + " " +
                quoted(large));
    });
    report("lossless 90° rotation of 24 MP", losslessOurs, losslessPeer, "jpegtran", 1.05);

    fs::remove_all(root);
    return 0;
}
