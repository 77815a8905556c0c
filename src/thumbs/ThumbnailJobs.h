#pragma once
// The thumbnail cache's work on the shared background pool: each job decodes, fits,
// sharpens and encodes one thumbnail and writes its file, so that no thumbnail file is
// ever written on the UI thread. Results come back to the UI thread in the order the
// jobs were queued, whatever order the workers finished in.

#include "imaging/Geometry.h"
#include "thumbs/ThumbnailMaker.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vistorn {

namespace platform {
class JobCount;
}

class ThumbnailJobs : public QObject {
    Q_OBJECT
public:
    struct Job {
        // The strip item's identity, not its place: an image deleted meanwhile moves the
        // items behind it, and a result must still reach its own item.
        quint64 item = 0;
        QString imagePath;
        QString name;
        QString thumb; // the thumbnail file; empty when it cannot be stored
        qint64 stamp = 0;
        int width = 96;
        int height = 96;
        int quality = 1;
        imaging::Filter otherFilter = imaging::Filter::Linear;
        bool cameraPreview = false;
        quint64 writtenMark = 0; // KvImageCache::FileWritten's mark when it was queued
    };
    struct Result {
        Job job;
        Thumbnail made;
        bool written = false; // the thumbnail file holds `made`
        QString writeError;   // why it does not, when writing it was tried
        qint64 oldSize = 0;   // bytes of the file it replaced
        qint64 newSize = 0;
    };
    using Commit = std::function<void(Result&)>;

    explicit ThumbnailJobs(Commit commit, QObject* parent = nullptr);
    // Waits for the jobs that are running; queued ones are dropped.
    ~ThumbnailJobs() override;

    void Queue(Job job);
    // Drops every queued and running job; nothing of theirs is committed.
    void Cancel();
    // Commits what has come back so far, in order: a slice at a time from the event loop,
    // or all of it now.
    void CommitArrived();
    void CommitNow() { drain(true); }
    // Blocks until no job is running; their results still arrive through the event loop.
    void WaitUntilIdle() const;
    // Starts nothing more, waits for the running jobs and commits everything they made,
    // even where an earlier job never ran.
    void Finish();

private:
    struct Shared; // what the workers and the UI thread both touch
    struct Arrived {
        quint64 sequence = 0;
        Result result;
    };

    void drain(bool everything);
    void store(Arrived& arrived);

    Commit commit;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<platform::JobCount> count;
    quint64 generation = 0;
    quint64 nextSequence = 0;
    quint64 nextCommit = 0;
    std::map<quint64, Result> waiting; // came back before an earlier one
};

} // namespace vistorn
