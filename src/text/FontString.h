#pragma once
// A font kept as one line of text: face name, style letters (B I U S), size in
// points and colour code, each followed by "+", e.g. "Arial++12+0+".

#include <QFont>
#include <QString>
#include <stdexcept>

namespace vistorn {

inline constexpr const char* DefaultFontString = "Arial++12+0+";

// The range a font read from a string is kept in, in points.
inline constexpr int MinFontPoints = 6;
inline constexpr int MaxFontPoints = 72;

// A font string that lacks a field or holds a size or colour that is no integer.
class FontStringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The font string of a font and its colour code.
QString FontToString(const QFont& font, qint32 color);

// Applies the string to the font and colour and returns the face name. An empty
// string stands for the default; a size outside MinFontPoints..MaxFontPoints is
// brought to the nearer end. On a bad string it throws FontStringError,
// keeping the fields already applied (face, then size, style, colour).
QString FontFromString(const QString& text, QFont& font, qint32& color);

} // namespace vistorn
