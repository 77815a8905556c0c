/*
 * Holds the shared text, path, file and number helpers; apart from the one remembered program
 * folder, each works only on its arguments and the file system.
 */
#include "text/TextHelpers.h"

#include "platform/NativeNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace vistorn {

// Items are appended to what the list already holds; a leading separator or two in a row give
// empty items, so "a||b|" with "|" adds "a", "" and "b".
void SplitText(const QString& text, const QString& separators, QStringList& list) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (separators.contains(text.at(i))) {
            list.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        list.append(text.mid(start));
}

QString JoinText(const QString& separators, const QStringList& list, int first, int last) {
    if (last < 0 || last >= list.size())
        last = int(list.size()) - 1;
    if (last < first || first < 0)
        return {};
    // With two or more items even the last one gets a separator: "a" and "b" joined with "|" give
    // "a|b|".
    if (last == first)
        return list.at(first);
    QString joined;
    for (int k = first; k <= last; ++k) {
        joined += list.at(k);
        // The separator is picked by the item's index in the whole list, not by its place in the
        // range.
        joined += separators.at(k % separators.size());
    }
    return joined;
}

QString WrapText(const QString& prefix, const QString& suffix, const QString& text,
                 const QString& separators) {
    QStringList items;
    SplitText(text, separators, items);
    for (QString& item : items)
        item = prefix + item + suffix;
    // Each item gets back a separator chosen by rotation, not the one it was cut at: "a|b" wrapped
    // in "<" and ">" gives "<a>|<b>|", while a lone "a" gives "<a>".
    return JoinText(separators, items);
}

namespace {
QString& appDirSlot() {
    static QString folder;
    return folder;
}
} // namespace

QString AppDir() {
    QString& folder = appDirSlot();
    // Until SetAppDir is called nothing is stored, so the running program's folder is asked for
    // again on each call.
    if (folder.isEmpty())
        return AddBackslash(QCoreApplication::applicationDirPath());
    return folder;
}

void SetAppDir(const QString& folder) {
    // A relative folder is resolved against the current directory at the time of this call.
    appDirSlot() = AddBackslash(QDir::cleanPath(QDir(folder).absolutePath()));
}

QString AddBackslash(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

qint64 FileSizeOf(const QString& fileName) {
    struct stat info {};
    const QByteArray native = platform::nativeName(fileName);
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return 0;
        throw FileError(
            QStringLiteral("Cannot read the size of \"%1\": %2")
                .arg(platform::shownName(fileName), QString::fromLocal8Bit(strerror(errno)))
                .toStdString());
    }
    // stat follows links, so a link to a regular file gives that file's size, while a folder, FIFO
    // or device gives 0.
    return S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
}

int AttrFromLetters(const QString& letters) {
    int mask = 0;
    for (QChar letter : letters) {
        switch (letter.unicode()) {
        case 'r':
            mask |= AttrReadOnly;
            break;
        case 'h':
            mask |= AttrHidden;
            break;
        case 's':
            mask |= AttrSystem;
            break;
        case 'v':
            mask |= AttrVolume;
            break;
        case 'd':
            mask |= AttrDirectory;
            break;
        case 'a':
            mask |= AttrArchive;
            break;
        case 'l':
            mask |= AttrLink;
            break;
        // AttrAll is 63, so '*' sets every bit but AttrLink.
        case '*':
            mask |= AttrAll;
            break;
        default:
            break;
        }
    }
    return mask;
}

qint64 RoundHalfEven(double value) {
    return qint64(std::nearbyint(value)); // the default rounding mode is to nearest, ties to even
}

double FitScale(int width, int height, int boxWidth, int boxHeight, int& fittedWidth,
                int& fittedHeight) {
    if (width <= 0 || height <= 0)
        return 0;
    double sx = 1;
    double sy = 1;
    if (boxWidth > 0) {
        sx = double(boxWidth) / width;
        sy = double(boxHeight) / height;
    }
    // The smaller ratio keeps both sides inside the box: 200 x 100 fitted into 50 x 50 gives 0.25
    // and 50 x 25.
    const double scale = sx < sy ? sx : sy;
    fittedWidth = int(RoundHalfEven(scale * width));
    fittedHeight = int(RoundHalfEven(scale * height));
    return scale;
}

namespace {
void deleteContents(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // A link to a folder is removed as a file, so what it points to is kept; failures are
        // passed over so the rest is still tried.
        if (entry.isDir() && !entry.isSymLink()) {
            deleteContents(path);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);
        }
    }
}
} // namespace

bool DeleteFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // An empty name, something that is not a folder, or a link to a folder is refused with false
    // before anything is deleted.
    if (!info.isDir() || info.isSymLink())
        return false;
    deleteContents(folder);
    return QDir().rmdir(folder);
}

std::optional<qint32> StrToInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    int base = 10;
    // "$" or "0x" is only seen directly after the sign, so "-$1F" is -31 and "$ 1F" fails.
    if (text.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        i += 1;
    } else if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    const QString digits = text.mid(i);
    const auto isDigit = [base](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (base == 16 && QStringLiteral("abcdefABCDEF").contains(c));
    };
    // The digit check comes first because toLongLong accepts blanks and a sign of its own, which
    // must not pass here; an empty rest, such as "$" alone, fails.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qint64 value = negative ? -magnitude : magnitude;
    // Hexadecimal spells the bit pattern, so "$FFFFFFFF" is -1 as the platform reads it.
    if (base == 16 && !negative && value > 0x7FFFFFFF && value <= 0xFFFFFFFFLL)
        return qint32(quint32(value));
    // Decimal and negative values must fit qint32 as they stand: "2147483648" fails, while
    // "$80000000" was taken as a bit pattern above.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return qint32(value);
}

} // namespace vistorn
