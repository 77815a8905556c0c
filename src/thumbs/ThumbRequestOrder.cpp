/*
 * Keeps one asked flag per item and a count of those not yet asked, so Done needs no scan. Next
 * searches from the `ahead` cursor to the end, then from the `behind` cursor. Remove and Reorder
 * keep both cursors valid, since Next indexes with them unchecked.
 */
#include "thumbs/ThumbRequestOrder.h"

#include <algorithm>

namespace vistorn {

void ThumbRequestOrder::Reset(int count) {
    asked.assign(std::size_t(std::max(count, 0)), false);
    unasked = int(asked.size());
    ahead = 0;
    behind = 0;
}

void ThumbRequestOrder::Append(int count) {
    if (count <= 0)
        return;
    asked.resize(asked.size() + std::size_t(count), false);
    unasked += count;
}

void ThumbRequestOrder::Remove(int index) {
    if (index < 0 || index >= int(asked.size()))
        return;
    // `unasked` counts only items not yet asked, so removing an asked item leaves it alone.
    if (!asked[std::size_t(index)])
        --unasked;
    asked.erase(asked.begin() + index);
    if (ahead > index)
        --ahead;
    if (behind > index)
        --behind;
}

void ThumbRequestOrder::Reorder(const QList<int>& order) {
    if (order.size() != qsizetype(asked.size()))
        return;
    std::vector<bool> moved(asked.size());
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const int from = order[qsizetype(i)];
        if (from < 0 || from >= int(asked.size()))
            return;
        // An out-of-range index returns before `asked` is replaced, so a bad order leaves
        // everything as it was.
        moved[i] = asked[std::size_t(from)];
    }
    asked = std::move(moved);
    ahead = 0; // the caller looks from the view again
    behind = 0;
}

void ThumbRequestOrder::LookFrom(int index) {
    ahead = std::clamp(index, 0, int(asked.size()));
}

int ThumbRequestOrder::Next() {
    if (unasked == 0)
        return -1;
    const int count = int(asked.size());
    while (ahead < count && asked[std::size_t(ahead)])
        ++ahead;
    int index = ahead;
    if (index >= count) {
        // Below the view all is asked for: the items above it follow.
        while (asked[std::size_t(behind)])
            ++behind;
        index = behind;
    }
    asked[std::size_t(index)] = true;
    --unasked;
    return index;
}

bool ThumbRequestOrder::Asked(int index) const {
    return index >= 0 && index < int(asked.size()) && asked[std::size_t(index)];
}

} // namespace vistorn
