#pragma once
// colors.dat: the colour dialog's sixteen custom colours, "ColorA" to "ColorP",
// each as six hexadecimal digits BBGGRR, one CR LF line each.

#include <QString>

namespace vistorn {

// Sets the colour dialog's custom colours from the file, replacing those of an earlier use.
// A missing file leaves them all as they are; a missing or empty entry, or one that is no
// hexadecimal colour, leaves its custom colour unset (white).
void LoadCustomColors(const QString& fileName);

// Writes all sixteen custom colours, replacing the file at once (never half written).
// Throws imaging::ImagingError when it cannot be written.
void SaveCustomColors(const QString& fileName);

} // namespace vistorn
