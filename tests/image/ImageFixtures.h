#pragma once
// Small pictures written by the tests themselves.

#include "imaging/Image.h"

#include <QString>

namespace vistorn::test {

// A picture with a different colour in each quadrant and a soft gradient, so that every
// turn, flip, crop and tone change shows in its pixels.
imaging::Image QuadrantPicture(int width, int height);

// Many colours (red across, green down, blue cycling along the diagonal), so that every
// colour reduction and every flip shows in what is written.
imaging::Image Colourful(int width, int height);

// Writes QuadrantPicture to `path` in the format its extension names.
void WriteQuadrantPicture(const QString& path, int width, int height);

} // namespace vistorn::test
