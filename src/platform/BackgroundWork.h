#pragma once
// The one owner of the program's background threads. Decodes, thumbnails, prefetches,
// scaled copies and previews all run on its pool, sized to the cores, so that the
// program never has more busy threads than the machine has cores; files it writes go
// through one more thread, which mostly waits for the disk, and jobs of a millisecond that
// must not wait behind a decode (cached thumbnails) through another. It is made on first
// use as a child of the application object, which ends it when the program exits.
//
// Owners share the pool, so none may clear it or wait for all of it: each counts its
// own jobs with a JobCount, cancels them by its own flag or generation number, and
// waits only for those.

#include <QObject>
#include <QThreadPool>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vistorn::platform {

// Order on the pool: what is on screen first, thumbnails last.
namespace JobPriority {
constexpr int Thumbnails = -1; // made for the cache, most of them off screen
constexpr int StripLoads = 0;  // cached thumbnails scrolled into view
constexpr int Prefetch = 1;    // the images likely to be shown next
constexpr int ScaledCopy = 2;  // the smooth copy of the shown image
constexpr int Shown = 3;       // the image the user asked for
} // namespace JobPriority

// The jobs of one owner that have been started and not yet finished.
class JobCount {
public:
    // A job holds a Ticket from the moment it is handed to the pool until it ends.
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<JobCount> count);
        Ticket(Ticket&& other) noexcept = default;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();

    private:
        std::shared_ptr<JobCount> count;
    };

    int running() const;
    // Blocks until every job holding a ticket of this count has ended.
    void waitUntilIdle() const;

private:
    friend class Ticket;
    mutable std::mutex lock;
    mutable std::condition_variable idle;
    int jobs = 0;
};

class BackgroundWork : public QObject {
public:
    static BackgroundWork& instance();

    // Decoding, scaling, encoding: everything but the UI.
    QThreadPool* pool() { return &threads; }
    // Starts `job` on the pool, counted in `count` until it ends. Safe from any thread.
    template <typename Job>
    void start(const std::shared_ptr<JobCount>& count, Job job, int priority = 0) {
        threads.start(counted(count, std::move(job)), priority);
    }
    // Starts `job` on the one thread that writes files, so that the pool's threads keep
    // decoding while a file is synced to disk. Safe from any thread.
    template <typename Job> void startWriting(const std::shared_ptr<JobCount>& count, Job job) {
        writer.start(counted(count, std::move(job)));
    }
    // Starts a job of a millisecond or two (reading a small file, such as a cached
    // thumbnail) on a lane of its own, so that it never waits behind the decodes that fill
    // the pool. Safe from any thread.
    template <typename Job> void startQuick(const std::shared_ptr<JobCount>& count, Job job) {
        quick.start(counted(count, std::move(job)));
    }

private:
    explicit BackgroundWork(QObject* parent);
    ~BackgroundWork() override;

    template <typename Job> static auto counted(const std::shared_ptr<JobCount>& count, Job job) {
        return
            [ticket = std::make_shared<JobCount::Ticket>(count), job = std::move(job)]() mutable {
                job();
                (void)ticket;
            };
    }

    QThreadPool threads;
    QThreadPool writer;
    QThreadPool quick;
};

} // namespace vistorn::platform
