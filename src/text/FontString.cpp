/*
 * Turns a font and colour code into the plus-separated font line and back. Reading splits the line
 * into fields and applies face, size, style and colour to the caller's font in that order. It
 * throws FontStringError at the first field that is missing or is no integer.
 */
#include "text/FontString.h"

#include "text/TextHelpers.h"

#include <QStringList>

namespace vistorn {

namespace {

// Letters come out in the order B, I, U, S, so a bold italic font gives "BI".
QString styleLetters(const QFont& font) {
    QString letters;
    if (font.bold())
        letters += QLatin1Char('B');
    if (font.italic())
        letters += QLatin1Char('I');
    if (font.underline())
        letters += QLatin1Char('U');
    if (font.strikeOut())
        letters += QLatin1Char('S');
    return letters;
}

// Case does not matter and other characters are ignored; a letter that is absent turns its style
// off.
void applyStyle(const QString& field, QFont& font) {
    const QString letters = field.toUpper();
    font.setBold(letters.contains(QLatin1Char('B')));
    font.setItalic(letters.contains(QLatin1Char('I')));
    font.setUnderline(letters.contains(QLatin1Char('U')));
    font.setStrikeOut(letters.contains(QLatin1Char('S')));
}

int pointSize(const QFont& font) {
    if (font.pointSize() > 0)
        return font.pointSize();
    // A font sized in pixels has no point size, so its fractional size is rounded instead, and 12
    // is used when that is not positive either.
    return int(RoundHalfEven(font.pointSizeF() > 0 ? font.pointSizeF() : 12));
}

qint32 integerField(const QStringList& fields, int index, const QString& text) {
    // The index counts from 0 and the message from 1, so a missing size field is reported as field
    // 3.
    if (index >= fields.size())
        throw FontStringError(QStringLiteral("The font \"%1\" lacks field %2.")
                                  .arg(text)
                                  .arg(index + 1)
                                  .toStdString());
    const std::optional<qint32> value = StrToInt(fields.at(index));
    if (!value)
        throw FontStringError(
            QStringLiteral("\"%1\" is not a valid integer value in the font \"%2\".")
                .arg(fields.at(index), text)
                .toStdString());
    return *value;
}

} // namespace

QString FontToString(const QFont& font, qint32 color) {
    return font.family() + QLatin1Char('+') + styleLetters(font) + QLatin1Char('+') +
           QString::number(pointSize(font)) + QLatin1Char('+') + QString::number(color) +
           QLatin1Char('+');
}

QString FontFromString(const QString& text, QFont& font, qint32& color) {
    const QString source = text.isEmpty() ? QString::fromLatin1(DefaultFontString) : text;
    QStringList fields;
    SplitText(source, QStringLiteral("+"), fields);
    if (fields.isEmpty())
        throw FontStringError(
            QStringLiteral("The font \"%1\" is empty.").arg(source).toStdString());
    font.setFamily(fields.at(0));
    // A size of 0 or below leaves the font's size as it was; 100 becomes 72 and 3 becomes 6.
    const qint32 size = integerField(fields, 2, source);
    // A size far outside what a pane can show (a damaged or hand-edited line) is brought
    // into range, so the tree and the strip stay usable and the next close repairs it.
    if (size > 0)
        font.setPointSize(qBound(MinFontPoints, size, MaxFontPoints));
    applyStyle(fields.at(1), font);
    color = integerField(fields, 3, source);
    // Returns the face as written in the line, not as the font resolved it.
    return fields.at(0);
}

} // namespace vistorn
