/*
 * Converts between the settings' 32-bit colour codes, QColor values and hexadecimal text, reading
 * system colours from a palette by their index.
 */
#include "text/ColorCode.h"

#include <QString>

namespace vistorn {

bool IsSystemColor(qint32 code) {
    // Only the top byte is tested: 0xFF000005 has top byte 0xFF, so it is a system colour with
    // index 5.
    return (quint32(code) >> 24) == 0xFF;
}

QPalette::ColorRole SystemColorRole(int index) {
    switch (index) {
    case 5:
        return QPalette::Base;
    case 8:
        return QPalette::Text;
    case 13:
        return QPalette::Highlight;
    case 15:
        return QPalette::Button;
    case 18:
        return QPalette::ButtonText;
    default:
        // Any index not listed above, 0 included, falls back to the window colour.
        return QPalette::Window;
    }
}

QColor ColorFromCode(qint32 code, const QPalette& palette) {
    if (IsSystemColor(code))
        return palette.color(SystemColorRole(int(quint32(code) & 0xFF)));
    const quint32 bits = quint32(code);
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

qint32 CodeFromColor(const QColor& color) {
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}

QString HexFromCode(qint32 code) {
    return QStringLiteral("%1").arg(quint32(code) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace vistorn
