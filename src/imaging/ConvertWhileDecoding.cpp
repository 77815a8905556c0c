#include "imaging/ConvertWhileDecoding.h"

#include "imaging/ColourConversion.h"
#include "imaging/DisplayColour.h"

#include <algorithm>

namespace vistorn::imaging {

namespace {

// Rows a helper takes at a time: enough to be worth a lock, few enough to stay in cache
// behind the decoder and to leave little for the end.
constexpr int kRowsAtATime = 32;

} // namespace

ConvertWhileDecoding::ConvertWhileDecoding(IccProfile monitor) : monitor_(std::move(monitor)) {}

ConvertWhileDecoding::~ConvertWhileDecoding() {
    end();
}

void ConvertWhileDecoding::started() noexcept {
    std::lock_guard lock(mutex_);
    started_ = true;
}

void ConvertWhileDecoding::begin(const Image& picture) noexcept {
    std::lock_guard lock(mutex_);
    // A picture the loader turns upright afterwards is converted whole, once turned.
    if (ended_ || picture.empty() || picture.orientation() != 1)
        return;
    try {
        auto conversion = conversionFor(picture, monitor_);
        if (!conversion)
            return;
        converted_ =
            picture.withSameMetadata(picture.width(), picture.height(), picture.channels());
        conversion_ = std::move(conversion);
        source_ = picture.rows();
    } catch (...) {
        // Without memory or a transform now, finish() converts as toProfile does, or not.
    }
}

void ConvertWhileDecoding::rowsDone(int rows) noexcept {
    {
        std::lock_guard lock(mutex_);
        if (!conversion_)
            return;
        decodedRows_ = rows;
    }
    changed_.notify_all();
}

void ConvertWhileDecoding::end() noexcept {
    std::unique_lock lock(mutex_);
    ended_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return busy_ == 0; });
}

void ConvertWhileDecoding::help() noexcept {
    std::unique_lock lock(mutex_);
    if (!started_)
        return;
    for (;;) {
        changed_.wait(lock, [this] { return ended_ || (conversion_ && decodedRows_ > nextRow_); });
        if (ended_)
            return;
        const int first = nextRow_;
        const int last = std::min(decodedRows_, first + kRowsAtATime);
        nextRow_ = last;
        ++busy_;
        lock.unlock();
        // Each taker writes its own rows; the buffers stay put until end() has seen busy_ at 0.
        convertRows(source_, converted_, *conversion_, first, last);
        lock.lock();
        --busy_;
        alongside_ += last - first;
        if (busy_ == 0 && ended_)
            changed_.notify_all();
    }
}

std::shared_ptr<const Image>
ConvertWhileDecoding::finish(const std::shared_ptr<const Image>& decoded, int threads) {
    end();
    std::unique_lock lock(mutex_);
    const bool followed = conversion_ && decoded && decoded->data() == source_.data &&
                          decoded->width() == source_.width &&
                          decoded->height() == source_.height &&
                          decoded->channels() == source_.channels;
    if (!followed) {
        lock.unlock();
        return toProfile(decoded, monitor_, threads);
    }
    convertBands(decoded->rows(), converted_, *conversion_, nextRow_, decoded->height(), threads);
    nextRow_ = decoded->height();
    converted_.metadata() = decoded->metadata();
    converted_.setOrientation(decoded->orientation());
    converted_.setSourceDepth(decoded->sourceDepth());
    converted_.setSourceProfile(convertedProfile(*conversion_));
    conversion_.reset();
    source_ = {};
    return std::make_shared<const Image>(std::move(converted_));
}

int ConvertWhileDecoding::rowsConvertedAlongside() const {
    std::lock_guard lock(mutex_);
    return alongside_;
}

} // namespace vistorn::imaging
