#pragma once
// Thumbnails that file managers and other viewers already made, kept by the freedesktop.org
// Thumbnail Managing Standard in $XDG_CACHE_HOME/thumbnails: a PNG named by the MD5 of the
// file's URI, which records that URI and the file's modification time. Read only: Vistorn
// never writes into that cache.

#include "imaging/Image.h"

#include <optional>
#include <string>

namespace vistorn::imaging {

// The file's URI as the standard names it (what GLib's g_filename_to_uri gives); empty when
// `absolutePath` is not absolute.
std::string thumbnailUri(const std::string& absolutePath);

// Whether the cache holds a thumbnail under the file's name in any size, valid or not: a
// few looks at the disk, so the files it has none for cost no more than that.
bool hasSharedThumbnail(const std::string& path);

// The smallest shared thumbnail of the file at `path` that is at least `minWidth` ×
// `minHeight`, decoded; nothing when there is none, or when the one there names another
// file or an older version of this one.
std::optional<Image> loadSharedThumbnail(const std::string& path, int minWidth, int minHeight);

} // namespace vistorn::imaging
