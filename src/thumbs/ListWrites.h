#pragma once
// The cache's lists written on the program's file-writing thread, in the order they were
// handed over, so that leaving a folder of thousands of images never waits for the disk.
// Whoever reads or deletes a list file first waits for the writes queued for it.

#include "platform/BackgroundWork.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vistorn {

class ListWrites {
public:
    // `failed` is called on the writing thread with the reason of each write that failed.
    explicit ListWrites(std::function<void(const QString&)> failed);
    // Waits for every write handed over.
    ~ListWrites();
    ListWrites(const ListWrites&) = delete;
    ListWrites& operator=(const ListWrites&) = delete;

    // Queues `lines` to be written to `file` through a temporary file, with CR LF endings.
    void Write(const QStringList& lines, const QString& file);
    // Blocks until no write to `file` is queued or running.
    void WaitFor(const QString& file);
    // Blocks until every write handed over has ended.
    void WaitForAll();

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable changed;
        QHash<QString, int> pending; // file -> writes queued or running
    };
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();
    std::function<void(const QString&)> failed;
};

} // namespace vistorn
