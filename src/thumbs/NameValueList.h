#pragma once
// A list of text lines read as name=value pairs, as the thumbnail cache keeps
// its .dat files. A line is split at its last "=", so names that hold "=" are
// found again; names are compared exactly, because file names on this
// platform are case-sensitive. Files are written with CR LF, read with either.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace vistorn {

class NameValueList {
public:
    // Replaces the lines with the file's; false (and an empty list) when it cannot be read.
    bool Load(const QString& fileName);
    // Writes every line followed by CR LF through a temporary file renamed over the target.
    // False when it could not be written; `error` then says why, in a sentence.
    bool Save(const QString& fileName, QString* error = nullptr) const;
    // Save for lines held elsewhere; safe on any thread.
    static bool WriteLines(const QStringList& lines, const QString& fileName,
                           QString* error = nullptr);

    int Count() const { return lines.size(); }
    const QStringList& Lines() const { return lines; }
    QString Line(int index) const { return lines.at(index); }
    void Clear();

    // Position of the first line with this exact name, -1 when there is none.
    int IndexOfName(const QString& name) const;
    bool Contains(const QString& name) const { return IndexOfName(name) >= 0; }
    QString NameAt(int index) const;
    QString ValueAt(int index) const;
    QString Value(const QString& name) const;
    // The value as a number; `fallback` when the name is missing or its value is not one.
    qint64 Number(const QString& name, qint64 fallback = 0) const;

    // Changes the value of the name's line in place, or appends name=value.
    void SetValue(const QString& name, const QString& value);
    void SetValue(const QString& name, qint64 value) { SetValue(name, QString::number(value)); }
    void Insert(int index, const QString& line);
    void Append(const QString& line);
    void RemoveAt(int index);
    void MoveToTop(int index);
    // Removes and returns the first `count` lines (fewer when the list is shorter).
    QStringList TakeFirst(int count);

    // Decimal or the platform's integer notation, up to 64 bits; nothing for other text.
    static std::optional<qint64> ParseNumber(const QString& text);

private:
    void rebuildIndex() const;

    QStringList lines;
    // Name -> first position; rebuilt after a change that moves lines, so a
    // folder of many thousand images is not searched line by line per image.
    mutable QHash<QString, int> positions;
    mutable bool indexValid = false;
};

} // namespace vistorn
