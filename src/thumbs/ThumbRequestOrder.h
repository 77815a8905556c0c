#pragma once
// The order in which a folder's thumbnails are asked for: the items in view first, then
// those below them, then those above. Moving the view changes what comes next; what was
// asked for already stays asked.

#include <QList>
#include <algorithm>
#include <vector>

namespace vistorn {

class ThumbRequestOrder {
public:
    // `count` items, none asked for yet, the view at the top.
    void Reset(int count);
    // Items appended at the end, not asked for yet.
    void Append(int count);
    // The item is gone; those behind it move up by one.
    void Remove(int index);
    // The first item in view: asking goes on from there.
    void LookFrom(int index);
    // The items were put in a new order: element i is the index of the item now i-th.
    void Reorder(const QList<int>& order);
    // The next item to ask for, which counts as asked from now on; -1 when all are.
    int Next();
    // Of the items from `first` to `last` (those in view) not asked for yet, the one that
    // `before` puts first, which counts as asked from now on; -1 when all of them are. The
    // thumbnail cache writes its lists in the order it is asked, so the group asks for the
    // items in view by name: the lists then come out the same whatever order they are shown in.
    template <typename Before> int NextAmong(int first, int last, Before before) {
        last = std::min(last, int(asked.size()) - 1);
        int best = -1;
        for (int i = std::max(first, 0); i <= last; ++i)
            if (!asked[std::size_t(i)] && (best < 0 || before(i, best)))
                best = i;
        if (best >= 0) {
            asked[std::size_t(best)] = true;
            --unasked;
        }
        return best;
    }
    bool Asked(int index) const;
    bool Done() const { return unasked == 0; }

private:
    std::vector<bool> asked;
    int unasked = 0;
    int ahead = 0;  // searched from here first: the view and what follows it
    int behind = 0; // every item before it is asked for
};

} // namespace vistorn
