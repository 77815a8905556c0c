#pragma once

// Vistorn's image engine, free of Qt so that worker threads and tools can use it.
//
// Design: an `Image` value (8-bit channels, padded rows a QImage can wrap) travels through
// free functions. Files are read whole into memory (regular files only, so a FIFO never
// blocks) and decoded by content: JPEG through libjpeg-turbo (DCT scaling for reduced
// sizes, two bands on two threads for large full-size files), camera raw through LibRaw (embedded
// preview for thumbnails), BMP/ICO/PCX/TGA/WBMP by small bounded decoders, everything else through
// libvips. Saving encodes into memory first and replaces the target atomically, so a failed save
// writes nothing. Lossless JPEG edits run through TurboJPEG's perfect transforms. Every failure is
// an ImagingError with a kind and a sentence a user can read; a pixel limit refuses decompression
// bombs before any large allocation. All functions may be called from several threads at once.

#include "imaging/ColorReduction.h"
#include "imaging/ColourProfile.h"
#include "imaging/DisplayColour.h"
#include "imaging/FormatSniffer.h"
#include "imaging/Geometry.h"
#include "imaging/Image.h"
#include "imaging/ImageInfo.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"
#include "imaging/ImagingError.h"
#include "imaging/JpegTransform.h"
#include "imaging/Limits.h"
#include "imaging/Palette.h"
#include "imaging/PixelAdjustments.h"
