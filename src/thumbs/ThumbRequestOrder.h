#pragma once
// The order in which a folder's thumbnails are asked for: the items in view first, then
// those below them, then those above. Moving the view changes what comes next; what was
// asked for already stays asked.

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
    // The next item to ask for, which counts as asked from now on; -1 when all are.
    int Next();
    bool Asked(int index) const;
    bool Done() const { return unasked == 0; }

private:
    std::vector<bool> asked;
    int unasked = 0;
    int ahead = 0;  // searched from here first: the view and what follows it
    int behind = 0; // every item before it is asked for
};

} // namespace vistorn
