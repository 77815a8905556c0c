#pragma once
// The orders a folder's images can be listed in, and the facts of a file each goes by. It
// knows no widget: the image group hands it the names and their facts and gets back where
// each one goes.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace vistorn {

enum class SortOrder { Name, DateTaken, Modified, Size, Type };

// The order's word in app.inf ("Name", "DateTaken", "Modified", "Size", "Type"), and back:
// an empty or unknown word is Name.
QString SortOrderKey(SortOrder order);
SortOrder SortOrderFromKey(const QString& key);

// Whether the order goes by the files' facts (Name and Type go by the names alone), and
// whether it needs their EXIF dates, which are read from the files' heads.
bool NeedsFacts(SortOrder order);
bool NeedsDates(SortOrder order);

// What the orders go by, for one file.
struct ImageFacts {
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since 1970, UTC
    // When the photo was taken: its EXIF date, else its modification time, both as a clock
    // on the wall showed them (nanoseconds, counted as if UTC), since an EXIF date is the
    // camera's local time and carries no zone.
    qint64 taken = 0;
};

// The file's size and modification time (one stat); its `taken` is that time. A file that
// cannot be looked at gets zeros, and so comes first.
ImageFacts StatFacts(const QString& path);
// The same, with `taken` from the EXIF date when the file's head holds one.
ImageFacts ReadFacts(const QString& path);

// Where each of `names` goes: element i is the index in `names` of the image listed i-th.
// Ties go by name in file-manager order; `reverse` turns the whole order round, ties
// included. `facts`, one for each name, is read only by the orders that need them.
QList<int> ImageOrder(const QStringList& names, const std::vector<ImageFacts>& facts,
                      SortOrder order, bool reverse);

} // namespace vistorn
