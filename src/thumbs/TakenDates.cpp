#include "thumbs/TakenDates.h"

#include "platform/BackgroundWork.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>

namespace vistorn {

namespace {

// Files one job reads: enough that ten thousand files are a few hundred jobs, few enough
// that a cancel is heard soon and the thumbnails' jobs get a turn between them.
constexpr int FilesPerJob = 32;

} // namespace

// One read: the paths, the facts each job fills in at its own places, and how many jobs
// are still to end.
struct TakenDates::Batch {
    QStringList names;
    QStringList paths;
    std::vector<ImageFacts> facts;
    std::atomic<int> jobsLeft{0};
    std::atomic<bool> cancelled{false};
};

TakenDates::TakenDates(QObject* parent)
    : QObject(parent), jobs(std::make_shared<platform::JobCount>()) {}

TakenDates::~TakenDates() {
    Cancel();
    jobs->waitUntilIdle(); // the jobs post to this object; none may outlive it
}

void TakenDates::Read(const QString& folder, const QStringList& names, Done onDone) {
    Cancel();
    auto batch = std::make_shared<Batch>();
    batch->names = names;
    for (const QString& name : names)
        batch->paths.append(folder + name);
    batch->facts.resize(std::size_t(names.size()));
    const int count = int(names.size());
    const int jobCount = (count + FilesPerJob - 1) / FilesPerJob;
    batch->jobsLeft = jobCount;
    current = batch;
    done = std::move(onDone);
    if (jobCount == 0) {
        QMetaObject::invokeMethod(
            this, [this, batch] { finish(batch); }, Qt::QueuedConnection);
        return;
    }
    for (int first = 0; first < count; first += FilesPerJob) {
        const int end = std::min(count, first + FilesPerJob);
        // Above the thumbnails being made: the order decides which of them are in view.
        platform::BackgroundWork::instance().start(
            jobs,
            [this, batch, first, end] {
                for (int i = first; i < end; ++i) {
                    if (batch->cancelled)
                        return;
                    batch->facts[std::size_t(i)] = ReadFacts(batch->paths.at(i));
                }
                if (--batch->jobsLeft == 0 && !batch->cancelled)
                    QMetaObject::invokeMethod(
                        this, [this, batch] { finish(batch); }, Qt::QueuedConnection);
            },
            platform::JobPriority::StripLoads);
    }
}

void TakenDates::Cancel() {
    if (current)
        current->cancelled = true;
    current.reset();
}

void TakenDates::finish(const std::shared_ptr<Batch>& batch) {
    if (batch != current)
        return; // cancelled, or read again, after this one was posted
    current.reset();
    // Handed over before the call, which may start another read.
    Done handOver = std::move(done);
    done = nullptr;
    if (handOver)
        handOver(batch->names, std::move(batch->facts));
}

} // namespace vistorn
