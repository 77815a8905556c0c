#include "thumbs/ThumbnailJobs.h"

#include "platform/AtomicWrite.h"
#include "platform/BackgroundWork.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <exception>
#include <optional>
#include <utility>

namespace vistorn {

namespace {

// Longest stretch the UI thread spends committing finished thumbnails at a time.
constexpr int DrainBudgetMs = 20;

qint64 SizeOnDisk(const QString& file) {
    const QFileInfo info(file);
    return info.isFile() ? info.size() : 0;
}

// Writes the thumbnail file; runs on the worker. Empty when written, else why not.
QString WriteThumb(const QString& thumb, const Thumbnail& made) {
    // The subfolder may have been removed behind the cache's back.
    QDir().mkpath(QFileInfo(thumb).path());
    try {
        // A thumbnail cut short by a crash is found by its size and made again.
        platform::writeFileAtomically(thumb, made.bytes, imaging::Flush::ToKernel);
        return {};
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
}

} // namespace

struct ThumbnailJobs::Shared {
    std::atomic<quint64> generation{0};
    std::atomic<bool> stopped{false};
    std::mutex lock; // guards the two below
    std::deque<Arrived> arrived;
    bool drainPosted = false;
};

ThumbnailJobs::ThumbnailJobs(Commit onCommit, QObject* parent)
    : QObject(parent), commit(std::move(onCommit)), shared(std::make_shared<Shared>()),
      count(std::make_shared<platform::JobCount>()) {}

ThumbnailJobs::~ThumbnailJobs() {
    shared->generation.fetch_add(1);
    shared->stopped = true;
    count->waitUntilIdle(); // the workers post to this object; none may outlive it
}

void ThumbnailJobs::Queue(Job job) {
    const quint64 sequence = nextSequence++;
    const quint64 wanted = generation;
    platform::BackgroundWork* work = &platform::BackgroundWork::instance();
    // Hands a finished result to the UI thread; runs on a worker.
    auto deliver = [this, wanted, state = shared](Arrived arrived) {
        bool post = false;
        {
            const std::lock_guard<std::mutex> hold(state->lock);
            if (state->generation != wanted)
                return;
            state->arrived.push_back(std::move(arrived));
            post = !std::exchange(state->drainPosted, true);
        }
        if (post)
            QMetaObject::invokeMethod(this, &ThumbnailJobs::CommitArrived, Qt::QueuedConnection);
    };
    work->start(
        count,
        [work, counted = count, job = std::move(job), sequence, wanted, state = shared,
         deliver]() mutable {
            if (state->stopped || state->generation != wanted)
                return;
            Arrived arrived{sequence, {job, {}, false, 0, 0}};
            arrived.result.made =
                MakeThumbnail(job.imagePath, job.width, job.height, job.quality,
                              QFileInfo(job.name).suffix(), job.otherFilter, job.cameraPreview);
            if (!arrived.result.made.ok() || job.thumb.isEmpty()) {
                deliver(std::move(arrived));
                return;
            }
            work->startWriting(
                counted, [arrived = std::move(arrived), wanted, state, deliver]() mutable {
                    Result& result = arrived.result;
                    if (state->generation == wanted) { // a left folder's thumbnail is not written
                        result.oldSize = SizeOnDisk(result.job.thumb);
                        result.writeError = WriteThumb(result.job.thumb, result.made);
                        result.written = result.writeError.isEmpty();
                        result.newSize = result.written ? SizeOnDisk(result.job.thumb) : 0;
                    }
                    deliver(std::move(arrived));
                });
        },
        platform::JobPriority::Thumbnails);
}

void ThumbnailJobs::Cancel() {
    shared->generation = ++generation;
    nextSequence = 0;
    nextCommit = 0;
    waiting.clear();
    const std::lock_guard<std::mutex> hold(shared->lock);
    shared->arrived.clear();
}

void ThumbnailJobs::CommitArrived() {
    drain(false);
}

void ThumbnailJobs::WaitUntilIdle() const {
    count->waitUntilIdle();
}

void ThumbnailJobs::Finish() {
    shared->stopped = true;
    count->waitUntilIdle();
    drain(true);
    for (auto& [sequence, result] : waiting)
        commit(result);
    waiting.clear();
}

void ThumbnailJobs::drain(bool everything) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        std::optional<Arrived> next;
        {
            const std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->arrived.empty()) {
                shared->drainPosted = false;
                return;
            }
            if (!everything && elapsed.elapsed() > DrainBudgetMs) {
                // Let the window paint and the user act; the rest follows next turn.
                QMetaObject::invokeMethod(this, &ThumbnailJobs::CommitArrived,
                                          Qt::QueuedConnection);
                return;
            }
            next.emplace(std::move(shared->arrived.front()));
            shared->arrived.pop_front();
        }
        store(*next);
    }
}

// Results are committed in the order of the Queue calls, so that the lists come out
// the same however the workers raced.
void ThumbnailJobs::store(Arrived& arrived) {
    waiting.emplace(arrived.sequence, std::move(arrived.result));
    for (auto next = waiting.find(nextCommit); next != waiting.end();
         next = waiting.find(nextCommit)) {
        Result result = std::move(next->second);
        waiting.erase(next);
        ++nextCommit;
        commit(result);
    }
}

} // namespace vistorn

#include "moc_ThumbnailJobs.cpp"
