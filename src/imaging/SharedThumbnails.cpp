/*
 * Looks up a thumbnail that another program already cached for a picture. It finds the cache root
 * from the environment, turns the picture's absolute path into a URI, and names the thumbnail by
 * that URI's MD5. It then tries the size folders from the smallest up. A cached PNG is decoded
 * only when its Thumb::URI and Thumb::MTime text chunks match the picture's URI and its
 * modification time. hasSharedThumbnail only stats the candidate files and never reads them.
 */
#include "imaging/SharedThumbnails.h"

#include "imaging/FileBytes.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImagingError.h"
#include "imaging/PngChunks.h"

#include <array>
#include <cstdlib>
#include <glib.h>
#include <memory>
#include <sys/stat.h>

namespace vistorn::imaging {

namespace {

// Deleter that frees GLib-allocated strings, such as those from the checksum and URI calls, with
// g_free.
struct GFree {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFree>;

// The cache's folders from the smallest thumbnails up, with the size each holds at most.
struct SizeFolder {
    const char* name;
    int size;
};
// The smallest size comes first, so the first thumbnail found that passes is the smallest one that
// fits.
constexpr std::array<SizeFolder, 4> kFolders{
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

// Only absolute paths are taken. A relative or unset XDG_CACHE_HOME falls back to HOME. With
// neither, the root is empty, so sharedName gives an empty name and both lookups report nothing.
std::string cacheRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/thumbnails/";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/thumbnails/";
    return {};
}

// A tEXt chunk holds the keyword, a NUL separator, then the text, so the text starts
// keyword.size() + 1 bytes in. The first match wins. The result is empty when the chunk is absent,
// which never equals a non-empty URI or mtime.
std::string textOf(const std::vector<PngTextChunk>& chunks, const std::string& keyword) {
    for (const PngTextChunk& chunk : chunks)
        if (chunk.type == "tEXt" && chunk.keyword() == keyword)
            return std::string(chunk.data.begin() + std::ptrdiff_t(keyword.size()) + 1,
                               chunk.data.end());
    return {};
}

// Where the cache would keep the file's thumbnails, one name per size folder; empty without
// a cache or a URI.
std::string sharedName(const std::string& root, const std::string& uri) {
    if (root.empty() || uri.empty())
        return {};
    // The length of -1 reads up to the NUL. The hex digest becomes "/<digest>.png", which is
    // appended to each folder name.
    const GText md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1));
    return std::string("/") + md5.get() + ".png";
}

} // namespace

std::string thumbnailUri(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/')
        return {};
    // g_filename_to_uri returns null on failure, which is passed on as an empty URI.
    const GText uri(g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr));
    return uri ? std::string(uri.get()) : std::string();
}

bool hasSharedThumbnail(const std::string& path) {
    const std::string root = cacheRoot();
    const std::string name = sharedName(root, thumbnailUri(path));
    struct stat status {};
    // Any file under the name counts, even a stale one, and the loop stops at the first folder
    // that has one.
    for (const SizeFolder& folder : kFolders)
        if (!name.empty() && ::stat((root + folder.name + name).c_str(), &status) == 0)
            return true;
    return false;
}

std::optional<Image> loadSharedThumbnail(const std::string& path, int minWidth, int minHeight) {
    struct stat status {};
    const std::string root = cacheRoot();
    const std::string uri = thumbnailUri(path);
    const std::string name = sharedName(root, uri);
    // The picture itself must exist, because its mtime is what a valid thumbnail records.
    if (name.empty() || ::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // The mtime is written as decimal seconds and compared as exact text: an mtime of 42 must
    // appear as "42".
    const std::string mtime = std::to_string(status.st_mtime);
    for (const SizeFolder& folder : kFolders) {
        // A thumbnail fits its folder's square, so a smaller folder cannot hold one as big.
        if (folder.size < minWidth || folder.size < minHeight)
            continue;
        const std::string file = root + folder.name + name;
        try {
            const FileBytes bytes = readFileBytes(file);
            const std::vector<PngTextChunk> texts = readPngTextChunks(bytes);
            if (textOf(texts, "Thumb::URI") != uri || textOf(texts, "Thumb::MTime") != mtime)
                continue;
            Image thumbnail = decodeImage(bytes, "png");
            // The folder only bounds the largest side, so a small picture's thumbnail may still be
            // under the minimum. The loop then moves on to a larger folder.
            if (thumbnail.width() >= minWidth && thumbnail.height() >= minHeight)
                return thumbnail;
        } catch (const ImagingError&) {
            // Missing, damaged or not a PNG: the next size, or none.
        }
    }
    return std::nullopt;
}

} // namespace vistorn::imaging
