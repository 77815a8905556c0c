#pragma once
// The conversion pipeline of Save Image As: a copy of the shown picture turned,
// resized and its colours changed as the dialog's choices say, then written.

#include <QString>

namespace vistorn {

class KvImageEn;

// Writes a converted copy of `image`'s picture to `fileName`, in the format its extension
// names; the picture, the edit record and the viewer's JPEG options stay as they are.
// `width` x `height` is the size box and comes back as the size fitted (flags: SaveFlags in
// convert/SaveFormats.h). A file that cannot carry a colour profile gets the colours
// converted to sRGB numbers. Throws imaging::ImagingError when nothing could be written.
void SaveConverted(KvImageEn& image, const QString& fileName, int& width, int& height, int colors,
                   int quality, int smoothing, int flags);

} // namespace vistorn
