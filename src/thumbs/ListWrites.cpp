/*
 * Queues list writes on the background writing thread and keeps, under the shared queue's lock, a
 * count per file of writes queued or running. Each job lowers its file's count, drops the file at
 * zero and wakes waiters, while WaitFor and WaitForAll block until their file, or every file, is
 * gone from the count.
 */
#include "thumbs/ListWrites.h"

#include "thumbs/NameValueList.h"

namespace vistorn {

ListWrites::ListWrites(std::function<void(const QString&)> failedCall)
    : failed(std::move(failedCall)) {}

ListWrites::~ListWrites() {
    WaitForAll();
}

void ListWrites::Write(const QStringList& lines, const QString& file) {
    {
        const std::lock_guard hold(queue->lock);
        // The count rises before the job starts, so a WaitFor called right after Write already
        // sees the file as pending.
        ++queue->pending[file];
    }
    platform::BackgroundWork::instance().startWriting(
        jobs, [queue = queue, failedCall = failed, lines, file] {
            QString error;
            if (!NameValueList::WriteLines(lines, file, &error) && failedCall)
                failedCall(error);
            const std::lock_guard hold(queue->lock);
            if (--queue->pending[file] == 0)
                queue->pending.remove(file);
            queue->changed.notify_all();
        });
}

void ListWrites::WaitFor(const QString& file) {
    std::unique_lock hold(queue->lock);
    queue->changed.wait(hold, [&] { return !queue->pending.contains(file); });
}

void ListWrites::WaitForAll() {
    std::unique_lock hold(queue->lock);
    queue->changed.wait(hold, [&] { return queue->pending.isEmpty(); });
}

} // namespace vistorn
