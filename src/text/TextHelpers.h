#pragma once
// Small helpers that every subsystem shares: separated texts, the program's
// folder, paths, file sizes, attribute letters, fit-to-box scaling and the
// platform's integer conversion.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace vistorn {

// Raised where the program lets a platform error end the handler at hand.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the items of `text`, cut at any character of `separators`, to `list`.
// A separator at the very end adds no empty item; an empty text adds nothing.
void SplitText(const QString& text, const QString& separators, QStringList& list);

// Joins items first..last (last < 0 or past the end means the last item). Two or
// more items each get a separator after them, taken from `separators` in rotation
// by the item's index; a single item is returned alone.
QString JoinText(const QString& separators, const QStringList& list, int first = 0, int last = -1);

// Makes every separated item prefix + item + suffix and joins them again.
QString WrapText(const QString& prefix, const QString& suffix, const QString& text,
                 const QString& separators);

// The program's own folder, always ending with "/". Decided once at start by
// SetAppDir; until then it is the folder of the running program.
QString AppDir();
void SetAppDir(const QString& folder);

// Appends the path separator ("/" here) to a non-empty path that lacks one.
QString AddBackslash(const QString& path);

// 0 when the file does not exist; throws FileError when it exists but its size
// cannot be read. Never opens the file, so a FIFO cannot block it.
qint64 FileSizeOf(const QString& fileName);

enum FileAttr : int {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolume = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrLink = 64,
    AttrAll = 63,
};

// OR of the bits of the letters r h s v d a l * present; other characters count for nothing.
int AttrFromLetters(const QString& letters);

// Scale that fits width x height into the box (the smaller of the two ratios, no
// upper limit); a box width of 0 or less means scale 1. Returns 0 and leaves the
// outputs alone when the size is empty. Fitted sizes round halves to even.
double FitScale(int width, int height, int boxWidth, int boxHeight, int& fittedWidth,
                int& fittedHeight);

// Deletes the folder and everything in it; entries that cannot be deleted are
// passed over and the final removal then fails. Symbolic links are removed, never followed.
bool DeleteFolder(const QString& folder);

// The platform's integer conversion: leading blanks and a sign allowed, "$" or
// "0x" marks hexadecimal, the whole rest must be digits of a 32-bit value.
std::optional<qint32> StrToInt(const QString& text);

// Rounds to the nearest integer, halves to the even neighbour.
qint64 RoundHalfEven(double value);

} // namespace vistorn
