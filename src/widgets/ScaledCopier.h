#pragma once
// Makes high-quality (Lanczos) scaled copies of the view's image, or of the part in view
// when it is enlarged, on a worker and keeps the one made last. Only the newest request matters:
// older ones that have not started are skipped, and results for another image or size are dropped.

#include <QFutureWatcher>
#include <QImage>
#include <QRect>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vistorn::widgets {

// Identifies a scaled copy: which image, which part of it (null for the whole image), at
// what size in device pixels. Null when no copy is wanted.
struct CopyKey {
    qint64 image = 0;
    QSize size;
    QRect part;
    bool isNull() const { return size.isEmpty(); }
    bool operator==(const CopyKey&) const = default;
};

class ScaledCopier {
public:
    // `wanted` says which copy the view needs now; `arrived` is told when that copy is in.
    ScaledCopier(std::function<CopyKey()> wanted, std::function<void()> arrived);
    ~ScaledCopier();

    // The copy for `wanted` when it is in, else null. Drops a copy made for anything else
    // and asks for the wanted one, made from `source`, unless it is already on its way.
    const QImage* copyFor(const CopyKey& wanted, const QImage& source);
    bool has(const CopyKey& key) const;
    // Takes `copy`, made elsewhere at the same quality, as the copy for `key`.
    void adopt(const CopyKey& key, const QImage& copy);
    // Forgets the copy; with an image key, only one made from another image.
    void drop();
    void dropUnlessOf(qint64 image);

private:
    struct ScaledCopy {
        CopyKey key;
        QImage image;
    };

    void cancelRunning();
    void request(const CopyKey& key, const QImage& source);
    void start(const CopyKey& key, const QImage& source);
    void finished();

    std::function<CopyKey()> wanted_;
    std::function<void()> arrived_;
    ScaledCopy copy_;
    CopyKey pendingKey_;  // the copy asked for last and not yet in
    bool busy_ = false;   // a resample is running
    QImage queuedSource_; // what the request waiting for it is made from
    std::shared_ptr<std::atomic<std::uint64_t>> newestRequest_;
    QFutureWatcher<ScaledCopy> watcher_;
};

} // namespace vistorn::widgets
