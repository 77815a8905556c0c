#pragma once
// colors.dat: the colour dialog's sixteen custom colours, "ColorA" to "ColorP",
// each as six hexadecimal digits BBGGRR, one CR LF line each.

#include <QString>

namespace vistorn {

// Sets the colour dialog's custom colours from the file. A missing file, a missing or
// empty entry, or one that is no hexadecimal colour leaves that custom colour as it is.
void LoadCustomColors(const QString& fileName);

// Writes all sixteen custom colours, replacing the file at once (never half written).
// Throws imaging::ImagingError when it cannot be written.
void SaveCustomColors(const QString& fileName);

} // namespace vistorn
