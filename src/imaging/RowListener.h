#pragma once
// For code that works on a picture while it decodes, on another thread. A decoder that can
// tell its progress calls begin() with the picture it fills, before the first row, then
// rowsDone() as rows from the top are final; whoever runs the decode calls end() on every
// way out, after which nobody may read the rows through what begin() gave. Decoders that
// cannot tell only see end() called.

#include "imaging/Image.h"

namespace vistorn::imaging {

class RowListener {
public:
    virtual ~RowListener() = default;
    // `picture` has its size, metadata, orientation and source profile; its rows are
    // written after this returns.
    virtual void begin(const Image& picture) noexcept = 0;
    // Rows 0 to `rows` are final.
    virtual void rowsDone(int rows) noexcept = 0;
    // The decode is over, finished or not; returns once nobody reads the rows any more.
    // May be called more than once.
    virtual void end() noexcept = 0;
};

// Calls end() when it goes out of scope: declared after the picture it guards, it ends the
// listening before the picture can be freed.
class RowListenerEnd {
public:
    explicit RowListenerEnd(RowListener* listener) noexcept : listener_(listener) {}
    RowListenerEnd(const RowListenerEnd&) = delete;
    RowListenerEnd& operator=(const RowListenerEnd&) = delete;
    ~RowListenerEnd() {
        if (listener_)
            listener_->end();
    }

private:
    RowListener* listener_;
};

} // namespace vistorn::imaging
