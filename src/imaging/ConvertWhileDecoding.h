#pragma once
// Converting a picture for the monitor while it decodes. A thread that would otherwise wait
// for the decode (help()) converts each band of rows soon after the decoder wrote it, while
// it is still in cache; when the decode is over, finish() converts what is left on every core.
// On two cores with the other one idle, the converted picture is ready almost as soon as the
// decoded one.

#include "imaging/Image.h"
#include "imaging/RowListener.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vistorn::imaging {

struct Conversion;

class ConvertWhileDecoding final : public RowListener {
public:
    // Into `monitor` (null for sRGB), as toProfile converts.
    explicit ConvertWhileDecoding(IccProfile monitor);
    ~ConvertWhileDecoding() override;
    ConvertWhileDecoding(const ConvertWhileDecoding&) = delete;
    ConvertWhileDecoding& operator=(const ConvertWhileDecoding&) = delete;

    // Called by the thread that runs the decode as it starts: help() only waits for a decode
    // that has started, so a helper never blocks on one that is still queued behind it.
    void started() noexcept;

    // Converts rows as they are decoded until the decode is over. Returns at once when the
    // decode has not started, is over, or gives no rows to follow.
    void help() noexcept;

    // The decoded picture converted as toProfile(decoded, monitor, threads) gives it, reusing
    // the rows converted so far when `decoded` holds the pixels that were followed. After end().
    std::shared_ptr<const Image> finish(const std::shared_ptr<const Image>& decoded, int threads);

    // Rows converted by help() so far, for tests.
    int rowsConvertedAlongside() const;

    void begin(const Image& picture) noexcept override;
    void rowsDone(int rows) noexcept override;
    void end() noexcept override;

private:
    const IccProfile monitor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ended_ = false;
    std::shared_ptr<const Conversion> conversion_; // null: nothing followed
    PixelRows source_;
    Image converted_;
    int decodedRows_ = 0;
    int nextRow_ = 0; // the first row nobody has taken to convert
    int busy_ = 0;    // helpers converting rows right now
    int alongside_ = 0;
};

} // namespace vistorn::imaging
