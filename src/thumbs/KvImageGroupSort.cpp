// The order the strip lists a folder in. Name, type, size and modification time are known
// from the scan and a stat, so the folder is listed in that order at once. The date taken
// needs each file's EXIF block: the folder is listed by name at once, the heads are read on
// the pool, and the strip is sorted once when the last one is in. Sorting moves the strip's
// items, so no thumbnail is made or loaded again, and leaves the thumbnail cache alone.

#include "thumbs/KvImageGroup.h"
#include "thumbs/TakenDates.h"
#include "widgets/ThumbStrip.h"

#include <QHash>

namespace vistorn {

namespace {

std::vector<ImageFacts> statAll(const QString& folder, const QStringList& names) {
    std::vector<ImageFacts> facts;
    facts.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        facts.push_back(StatFacts(folder + name));
    return facts;
}

} // namespace

void KvImageGroup::SetSortOrder(SortOrder order, bool reverse) {
    if (order == sortOrder && reverse == sortReverse)
        return;
    sortOrder = order;
    sortReverse = reverse;
    if (!closing)
        sortListed();
}

bool KvImageGroup::Sorting() const {
    return takenDates->Running();
}

QStringList KvImageGroup::inOrderNow(const QStringList& names) {
    // Until the dates are read the folder is listed by name, in the direction chosen.
    const SortOrder now = NeedsDates(sortOrder) ? SortOrder::Name : sortOrder;
    if (now == SortOrder::Name && !sortReverse)
        return names; // the scan's own order
    const std::vector<ImageFacts> facts =
        NeedsFacts(now) ? statAll(Folder, names) : std::vector<ImageFacts>();
    QStringList ordered;
    ordered.reserve(names.size());
    for (const int index : ImageOrder(names, facts, now, sortReverse))
        ordered.append(names.at(index));
    return ordered;
}

void KvImageGroup::sortListed() {
    takenDates->Cancel();
    if (Names.isEmpty())
        return;
    if (NeedsDates(sortOrder)) {
        takenDates->Read(Folder, Names,
                         [this](const QStringList& names, std::vector<ImageFacts> facts) {
                             sortByDates(names, std::move(facts));
                         });
        return;
    }
    const std::vector<ImageFacts> facts =
        NeedsFacts(sortOrder) ? statAll(Folder, Names) : std::vector<ImageFacts>();
    applyOrder(ImageOrder(Names, facts, sortOrder, sortReverse));
}

void KvImageGroup::sortByDates(const QStringList& names, std::vector<ImageFacts> facts) {
    if (closing || !NeedsDates(sortOrder))
        return;
    // Images renamed or put back while the dates were read are read now; those deleted
    // meanwhile are simply not asked for.
    QHash<QString, qsizetype> read;
    read.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        read.insert(names.at(i), i);
    std::vector<ImageFacts> listed;
    listed.reserve(std::size_t(Names.size()));
    for (const QString& name : Names) {
        const auto found = read.constFind(name);
        listed.push_back(found != read.constEnd() ? facts[std::size_t(*found)]
                                                  : ReadFacts(Folder + name));
    }
    applyOrder(ImageOrder(Names, listed, sortOrder, sortReverse));
}

void KvImageGroup::applyOrder(const QList<int>& order) {
    if (order.size() != Files.size())
        return;
    bool moved = false;
    for (int i = 0; i < order.size() && !moved; ++i)
        moved = order.at(i) != i;
    if (!moved)
        return;
    QStringList names;
    QStringList files;
    names.reserve(order.size());
    files.reserve(order.size());
    for (const int from : order) {
        names.append(Names.at(from));
        files.append(Files.at(from));
    }
    Names = names;
    Files = files;
    if (CurrentIndex >= 0)
        CurrentIndex = int(order.indexOf(CurrentIndex));
    thumbOrder.Reorder(order);
    if (strip) {
        // The strip keeps each item's thumbnail and the selection, and scrolls to it.
        strip->reorder(order);
        thumbOrder.LookFrom(strip->visibleRange().first);
        resumeThumbs();
    }
    Q_EMIT Reordered();
}

} // namespace vistorn
