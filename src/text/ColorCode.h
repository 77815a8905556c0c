#pragma once
// Colours as stored in settings: a signed 32-bit 0x00BBGGRR for a plain colour;
// a negative value with 0xFF in the top byte names a system colour by the index
// in its lowest byte, which maps onto the widget palette.

#include <QColor>
#include <QPalette>

namespace vistorn {

bool IsSystemColor(qint32 code);

// The palette role that a system colour index stands for.
QPalette::ColorRole SystemColorRole(int index);

// The colour a code stands for, system colours read from `palette`.
QColor ColorFromCode(qint32 code, const QPalette& palette);

// The plain colour code of a colour (alpha is dropped).
qint32 CodeFromColor(const QColor& color);

// The hexadecimal BBGGRR form of a plain colour code, upper case (colors.dat).
QString HexFromCode(qint32 code);

} // namespace vistorn
