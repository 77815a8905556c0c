/*
 * Converts file names between raw bytes and QString without loss. nameFromNative decodes each
 * well-formed UTF-8 sequence that sequenceLength finds and maps every other byte to U+DC00 plus
 * its value. nativeName reverses this: it re-encodes runs of text and turns each unpaired unit in
 * U+DC80 to U+DCFF back into its byte. holdsRawBytes and shownName use the same unpaired-unit
 * test, the first to skip the byte-by-byte path and the second to show each stray unit as U+FFFD.
 */
#include "platform/NativeNames.h"

namespace vistorn::platform {

namespace {

// Bytes below 0x80 always form a sequence, so a stray byte is at least 0x80 and 0xDC00 plus it
// always falls inside this range.
constexpr char16_t FirstStray = 0xDC80;
constexpr char16_t LastStray = 0xDCFF;

bool isStray(char16_t unit) {
    return unit >= FirstStray && unit <= LastStray;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0 when the byte there starts none.
int sequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size check comes before any read, so a lead byte such as 0xE2 in the last position
    // yields 0 instead of reading past the end.
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (!isContinuation(byte(at + i)))
            return 0;
    return length;
}

} // namespace

QString nameFromNative(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = sequenceLength(bytes, at);
        if (length == 0) {
            // Example: byte 0xFF becomes U+DCFF, and nativeName subtracts 0xDC00 to get 0xFF back.
            name.append(QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes.at(at)))));
            ++at;
            continue;
        }
        // The sequence is already known to be well-formed, so fromUtf8 adds no U+FFFD here.
        name.append(QString::fromUtf8(bytes.constData() + at, length));
        at += length;
    }
    return name;
}

QByteArray nativeName(const QString& name) {
    // A name with no unpaired stray unit is plain text, so one UTF-8 conversion gives its bytes.
    if (!holdsRawBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype from = 0; // start of the text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // After a high surrogate the unit is half of a character above U+FFFF.
        if (!isStray(unit) || (i > 0 && name.at(i - 1).isHighSurrogate()))
            continue;
        // The text since the last stray unit is converted as one run, then the byte is appended
        // and `from` moves past it.
        bytes += QStringView(name).mid(from, i - from).toUtf8();
        bytes += char(unit - 0xDC00);
        from = i + 1;
    }
    bytes += QStringView(name).mid(from).toUtf8();
    return bytes;
}

bool holdsRawBytes(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (isStray(unit) && (i == 0 || !name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString shownName(const QString& name) {
    if (!holdsRawBytes(name))
        return name;
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isStray(shown.at(i).unicode()) && (i == 0 || !shown.at(i - 1).isHighSurrogate()))
            shown[i] = QChar::ReplacementCharacter;
    return shown;
}

} // namespace vistorn::platform
