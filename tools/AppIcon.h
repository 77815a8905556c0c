// The application icon, drawn in code because QtSvg is not a build dependency.
#pragma once

#include <QImage>

namespace samples {

// Renders the icon at size x size pixels. Keep in step with data/vistorn.svg: same 256-unit
// grid, same shapes, same colours.
QImage drawAppIcon(int size);

} // namespace samples
