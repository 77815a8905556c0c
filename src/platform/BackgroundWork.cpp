#include "platform/BackgroundWork.h"

#include "imaging/VipsBackend.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace vistorn::platform {

JobCount::Ticket::Ticket(std::shared_ptr<JobCount> counted) : count(std::move(counted)) {
    const std::lock_guard<std::mutex> hold(count->lock);
    ++count->jobs;
}

JobCount::Ticket::~Ticket() {
    if (!count)
        return; // moved from
    const std::lock_guard<std::mutex> hold(count->lock);
    if (--count->jobs == 0)
        count->idle.notify_all();
}

int JobCount::running() const {
    const std::lock_guard<std::mutex> hold(lock);
    return jobs;
}

void JobCount::waitUntilIdle() const {
    std::unique_lock<std::mutex> hold(lock);
    idle.wait(hold, [this] { return jobs == 0; });
}

BackgroundWork& BackgroundWork::instance() {
    static QPointer<BackgroundWork> work;
    if (!work)
        work = new BackgroundWork(QCoreApplication::instance());
    return *work;
}

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent) {
    const int cores = qMax(1, QThread::idealThreadCount());
    threads.setMaxThreadCount(cores);
    writer.setMaxThreadCount(1);
    quick.setMaxThreadCount(1);
    // Each job already has a core of its own; libvips threads of its own would only
    // compete with the other jobs for the same cores.
    imaging::setVipsThreadsPerJob(1);
}

BackgroundWork::~BackgroundWork() {
    threads.clear();
    threads.waitForDone();
    quick.clear();
    quick.waitForDone();
    writer.waitForDone(); // a thumbnail being written is finished, never cut off
}

} // namespace vistorn::platform
