#include "files/KvFindFiles.h"

#include "platform/NativeNames.h"
#include "text/TextHelpers.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vistorn {

KvFindFiles* KvFindFiles::Create(FoundHandler onFound) {
    return new KvFindFiles(std::move(onFound));
}

KvFindFiles::KvFindFiles(FoundHandler handler) : onFound(std::move(handler)) {}

void KvFindFiles::Release() {
    if (releasePending)
        return; // already on its way out
    if (!running) {
        delete this;
        return;
    }
    releasePending = true;
    onFound = nullptr;
    running = false;
}

namespace {

// The next run of digits or of other characters from `at`.
QStringView nextRun(QStringView text, qsizetype& at) {
    const qsizetype start = at;
    const bool digits = text.at(at).isDigit();
    while (at < text.size() && text.at(at).isDigit() == digits)
        ++at;
    return text.mid(start, at - start);
}

// Runs of digits compare by value, other text without regard to case.
int compareRuns(QStringView a, QStringView b) {
    if (a.at(0).isDigit() && b.at(0).isDigit()) {
        const auto significant = [](QStringView run) {
            qsizetype zeros = 0;
            while (zeros + 1 < run.size() && run.at(zeros) == QLatin1Char('0'))
                ++zeros;
            return run.mid(zeros);
        };
        const QStringView x = significant(a);
        const QStringView y = significant(b);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return x.compare(y);
    }
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

int CompareNames(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const int order = compareRuns(nextRun(a, i), nextRun(b, j));
        if (order != 0)
            return order;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b); // equal but for case or leading zeros: still a fixed order
}

QStringList SortedNames(QStringList names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
    return names;
}

int AttrOfEntry(const QString& path) {
    const QByteArray native = platform::nativeName(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0)
        return 0;
    int attr = 0;
    struct stat target = link;
    if (S_ISLNK(link.st_mode)) {
        attr |= AttrLink;
        if (::stat(native.constData(), &target) != 0)
            return attr; // a dangling link is no file
    }
    if (S_ISDIR(target.st_mode))
        attr |= AttrDirectory;
    else if (S_ISREG(target.st_mode))
        attr |= AttrArchive;
    if (!(target.st_mode & S_IWUSR))
        attr |= AttrReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        attr |= AttrHidden;
    return attr;
}

bool MatchesMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(
                                         mask, QRegularExpression::UnanchoredWildcardConversion),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && match.capturedLength() == name.size() && match.capturedStart() == 0;
}

namespace {

// Hidden and directory entries are found only when asked for; anything that is
// not a regular file (or a link to one) is never reported.
bool isReportedFile(int attr, int wanted) {
    if ((attr & AttrHidden) && !(wanted & AttrHidden))
        return false;
    if (attr & AttrDirectory)
        return false;
    return (attr & AttrArchive) != 0;
}

struct Entry {
    QString name;
    unsigned char type = DT_UNKNOWN; // as readdir gave it
};

// Every entry of the folder but "." and "..", in file-manager order. Read with readdir
// rather than QDir, which leaves out names that are not UTF-8; such names are kept byte
// for byte (NativeNames).
std::vector<Entry> entriesOf(const QString& folder) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(platform::nativeName(folder).constData());
    if (dir == nullptr)
        return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.push_back({platform::nameFromNative(name), entry->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return CompareNames(a.name, b.name) < 0; });
    return entries;
}

// The attributes the scan decides on. A plain file or folder is known from the folder
// entry alone, which spares a stat per file in a folder of thousands; links, and file
// systems that do not say, are looked up.
int AttrOf(const QString& folder, const Entry& entry) {
    const int hidden = entry.name.startsWith(QLatin1Char('.')) ? AttrHidden : 0;
    switch (entry.type) {
    case DT_REG:
        return AttrArchive | hidden;
    case DT_DIR:
        return AttrDirectory | hidden;
    case DT_LNK:
    case DT_UNKNOWN:
        return AttrOfEntry(folder + entry.name);
    default:
        return hidden; // a device, pipe or socket is no file to report
    }
}

} // namespace

int KvFindFiles::Scan(const QString& folder, const QString& letters, const QString& mask) {
    const QString base = AddBackslash(folder);
    const int wanted = AttrFromLetters(letters);
    running = true;
    found.clear();
    const std::vector<Entry> entries = entriesOf(base);
    // Ends the scan the way the callback left it: stopped, released, or done.
    struct Unwind {
        KvFindFiles* scanner;
        ~Unwind() {
            scanner->running = false;
            if (scanner->releasePending)
                delete scanner;
        }
    } unwind{this};
    for (const Entry& entry : entries) {
        if (MatchesMask(entry.name, mask) && isReportedFile(AttrOf(base, entry), wanted)) {
            found.append(entry.name);
            if (onFound)
                onFound(entry.name);
        }
        if (!running)
            return 0;
    }
    if (releasePending)
        return 0;
    return int(found.size());
}

} // namespace vistorn
