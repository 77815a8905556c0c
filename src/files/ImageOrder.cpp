/*
 * Maps each sort order to and from its settings word, gathers the facts of a file that the orders
 * go by, and ranks a list of names by them. StatFacts takes size and modification time from one
 * stat; ReadFacts puts the EXIF date over its `taken`, and both dates become wall-clock
 * nanoseconds counted as if UTC, so a camera's local time and a file's local time compare
 * directly. ImageOrder sorts indices rather than names, settles ties with CompareNames and falls
 * back to name order when the facts are not one for each name.
 */
#include "files/ImageOrder.h"

#include "files/KvFindFiles.h"
#include "imaging/TakenDate.h"
#include "platform/NativeNames.h"

#include <QFileInfo>
#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace vistorn {

namespace {

struct OrderWord {
    SortOrder order;
    const char* word;
};

// The one table both lookups walk, so a word and its order can never disagree.
constexpr OrderWord words[] = {{SortOrder::Name, "Name"},
                               {SortOrder::DateTaken, "DateTaken"},
                               {SortOrder::Modified, "Modified"},
                               {SortOrder::Size, "Size"},
                               {SortOrder::Type, "Type"}};

constexpr qint64 NanosPerSecond = 1000000000;

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar (H. Hinnant's
// formula); a day past the month's end simply runs on into the next.
qint64 daysFromCivil(qint64 year, int month, int day) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the end. Traced for 1 January 1970: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
    // 135080, and 4 × 146097 + 135080 − 719468 gives 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round down for negative years.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

qint64 wallClock(qint64 year, int month, int day, int hour, int minute, int second) {
    return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60 + second;
}

// The modification time as the local clock showed it, for comparing with EXIF dates.
qint64 localWallClock(const timespec& when) {
    std::tm local{};
    const std::time_t seconds = when.tv_sec;
    // When the local time cannot be worked out, the UTC time stands in for it.
    if (::localtime_r(&seconds, &local) == nullptr)
        return qint64(when.tv_sec) * NanosPerSecond + when.tv_nsec;
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return wallClock(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec) *
               NanosPerSecond +
           when.tv_nsec;
}

} // namespace

QString SortOrderKey(SortOrder order) {
    for (const OrderWord& word : words)
        if (word.order == order)
            return QString::fromLatin1(word.word);
    return QStringLiteral("Name");
}

SortOrder SortOrderFromKey(const QString& key) {
    for (const OrderWord& word : words)
        if (key == QLatin1String(word.word))
            return word.order;
    return SortOrder::Name;
}

bool NeedsFacts(SortOrder order) {
    return order == SortOrder::DateTaken || order == SortOrder::Modified ||
           order == SortOrder::Size;
}

bool NeedsDates(SortOrder order) {
    return order == SortOrder::DateTaken;
}

ImageFacts StatFacts(const QString& path) {
    struct stat status {};
    // A file that cannot be looked at keeps all zeros.
    if (::stat(platform::nativeName(path).constData(), &status) != 0)
        return {};
    ImageFacts facts;
    facts.size = qint64(status.st_size);
    facts.modified = qint64(status.st_mtim.tv_sec) * NanosPerSecond + status.st_mtim.tv_nsec;
    facts.taken = localWallClock(status.st_mtim);
    return facts;
}

ImageFacts ReadFacts(const QString& path) {
    ImageFacts facts = StatFacts(path);
    if (const auto date = imaging::readTakenDate(platform::nativePath(path)))
        facts.taken =
            wallClock(date->year, date->month, date->day, date->hour, date->minute, date->second) *
            NanosPerSecond;
    return facts;
}

QList<int> ImageOrder(const QStringList& names, const std::vector<ImageFacts>& facts,
                      SortOrder order, bool reverse) {
    const int count = int(names.size());
    QList<int> placed(count);
    for (int i = 0; i < count; ++i)
        placed[i] = i;
    // Checked before any sorting, so byKey never indexes past the end of `facts`.
    if (NeedsFacts(order) && facts.size() != std::size_t(count))
        order = SortOrder::Name; // no facts to go by: the names still give an order
    std::vector<QString> types;
    // Suffixes are worked out once here rather than twice for every comparison.
    if (order == SortOrder::Type) {
        types.reserve(std::size_t(count));
        for (const QString& name : names)
            types.push_back(QFileInfo(name).suffix());
    }
    // Negative, zero or positive as image a goes before, with or after image b.
    const auto byKey = [&](int a, int b) -> int {
        const auto compare = [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); };
        switch (order) {
        case SortOrder::DateTaken:
            return compare(facts[std::size_t(a)].taken, facts[std::size_t(b)].taken);
        case SortOrder::Modified:
            return compare(facts[std::size_t(a)].modified, facts[std::size_t(b)].modified);
        case SortOrder::Size:
            return compare(facts[std::size_t(a)].size, facts[std::size_t(b)].size);
        case SortOrder::Type:
            // Only the suffix counts: "a.JPG" and "b.jpg" tie and so go by name.
            return types[std::size_t(a)].compare(types[std::size_t(b)], Qt::CaseInsensitive);
        case SortOrder::Name:
            break;
        }
        // Name gives every pair a tie, leaving the whole order to the name comparison below.
        return 0;
    };
    std::sort(placed.begin(), placed.end(), [&](int a, int b) {
        const int key = byKey(a, b);
        return key != 0 ? key < 0 : CompareNames(names.at(a), names.at(b)) < 0;
    });
    // Reversing after the sort turns the ties round as well, so equal keys come in reverse name
    // order.
    if (reverse)
        std::reverse(placed.begin(), placed.end());
    return placed;
}

} // namespace vistorn
