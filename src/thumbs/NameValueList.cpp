/*
 * Holds the lines of a UTF-8 file of name=value lines, written back with CR LF endings, and a map
 * from name to line position that is built only when needed. Edits that shift lines mark the map
 * stale, so the next lookup rebuilds it, while SetValue and Append keep it current.
 */
#include "thumbs/NameValueList.h"

#include "platform/AtomicWrite.h"
#include "text/DataFile.h"
#include "text/TextHelpers.h"

namespace vistorn {

namespace {

// The last '=' splits a line, so a name may hold '=' but a value may not: "a=b=c" has name "a=b"
// and value "c".
int LastSeparator(const QString& line) {
    return line.lastIndexOf(QLatin1Char('='));
}

} // namespace

bool NameValueList::Load(const QString& fileName) {
    Clear();
    const DataFile file = ReadDataFile(fileName);
    // Clear has already run, so a file that cannot be read leaves the list empty.
    if (!file.ok())
        return false;
    const QString text = QString::fromUtf8(file.bytes);
    // Splitting on LF and then chopping a final CR lets both LF and CR LF files load:
    // "a=1\r\nb=2\r\n" gives "a=1" and "b=2".
    lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return true;
}

bool NameValueList::Save(const QString& fileName, QString* error) const {
    return WriteLines(lines, fileName, error);
}

bool NameValueList::WriteLines(const QStringList& lines, const QString& fileName, QString* error) {
    // Every line, the last one included, ends with CR LF, and an empty list writes an empty file.
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    // The atomic writer reports every failed write, sync and rename; QSaveFile let some
    // through and renamed an empty file over the list.
    const QString failure = platform::tryWriteFileAtomically(fileName, bytes);
    if (error)
        *error = failure;
    return failure.isEmpty();
}

void NameValueList::Clear() {
    lines.clear();
    positions.clear();
    indexValid = false;
}

void NameValueList::rebuildIndex() const {
    positions.clear();
    positions.reserve(lines.size());
    // Backwards, so that of two lines with one name the first one wins.
    for (int i = lines.size() - 1; i >= 0; --i) {
        const int separator = LastSeparator(lines.at(i));
        if (separator >= 0)
            positions.insert(lines.at(i).left(separator), i);
    }
    indexValid = true;
}

int NameValueList::IndexOfName(const QString& name) const {
    if (!indexValid)
        rebuildIndex();
    return positions.value(name, -1);
}

QString NameValueList::NameAt(int position) const {
    const QString& line = lines.at(position);
    const int separator = LastSeparator(line);
    return separator < 0 ? QString() : line.left(separator);
}

QString NameValueList::ValueAt(int position) const {
    const QString& line = lines.at(position);
    const int separator = LastSeparator(line);
    return separator < 0 ? QString() : line.mid(separator + 1);
}

QString NameValueList::Value(const QString& name) const {
    const int position = IndexOfName(name);
    return position < 0 ? QString() : ValueAt(position);
}

qint64 NameValueList::Number(const QString& name, qint64 fallback) const {
    const int position = IndexOfName(name);
    if (position < 0)
        return fallback;
    return ParseNumber(ValueAt(position)).value_or(fallback);
}

void NameValueList::SetValue(const QString& name, const QString& value) {
    const int position = IndexOfName(name);
    // An existing name's line is rewritten where it stands, so no position moves and the map stays
    // valid.
    if (position >= 0)
        lines[position] = name + QLatin1Char('=') + value;
    else
        Append(name + QLatin1Char('=') + value);
}

void NameValueList::Insert(int position, const QString& line) {
    lines.insert(position, line);
    indexValid = false;
}

void NameValueList::Append(const QString& line) {
    lines.append(line);
    const int separator = LastSeparator(line);
    // A valid map gets only a name it lacks, which keeps rebuildIndex's rule that a name's first
    // line wins. A stale map is left to be rebuilt.
    if (indexValid && separator >= 0 && !positions.contains(line.left(separator)))
        positions.insert(line.left(separator), lines.size() - 1);
}

void NameValueList::RemoveAt(int position) {
    lines.removeAt(position);
    indexValid = false;
}

void NameValueList::MoveToTop(int position) {
    lines.move(position, 0);
    indexValid = false;
}

QStringList NameValueList::TakeFirst(int count) {
    // A count beyond the length takes every line: 10 of 3 lines takes all 3 and empties the list.
    const int taken = qMin(count, int(lines.size()));
    QStringList first = lines.mid(0, taken);
    lines.remove(0, taken);
    indexValid = false;
    return first;
}

std::optional<qint64> NameValueList::ParseNumber(const QString& text) {
    // Tries StrToInt first, then toLongLong for values beyond 32 bits. Text that neither accepts
    // gives nullopt, and Number then returns its fallback.
    if (const std::optional<qint32> small = StrToInt(text))
        return *small;
    bool ok = false;
    const qint64 large = text.toLongLong(&ok);
    if (ok)
        return large;
    return std::nullopt;
}

} // namespace vistorn
