// The cache's lists are written on the file-writing thread, in order, and a reader that
// waits for a file sees the last lines handed over for it.
#include "thumbs/ListWrites.h"

#include "TempFolder.h"
#include "platform/BackgroundWork.h"

#include <QFile>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace vistorn;

namespace {

// Keeps the file-writing thread busy until released, so what is queued behind it waits.
class HeldWriter {
public:
    HeldWriter() {
        platform::BackgroundWork::instance().startWriting(
            jobs, [released = release.get_future().share()] { released.wait(); });
    }
    ~HeldWriter() { Release(); }
    void Release() {
        std::call_once(once, [this] { release.set_value(); });
        jobs->waitUntilIdle();
    }

private:
    std::promise<void> release;
    std::once_flag once;
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();
};

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ListWrites, AReaderWaitsForTheLastLinesQueuedForItsFile) {
    test::TempFolder folder;
    const QString list = folder.file("filedates.dat");
    const QString other = folder.file("filesizes.dat");
    ListWrites writes(nullptr);
    HeldWriter held;
    writes.Write({QStringLiteral("a.jpg=1")}, list);
    writes.Write({QStringLiteral("b.jpg=2")}, other);
    writes.Write({QStringLiteral("a.jpg=3"), QStringLiteral("c.jpg=4")}, list);
    std::atomic<bool> waited = false;
    std::thread reader([&] {
        writes.WaitFor(list);
        waited = true;
    });
    EXPECT_FALSE(waited.load()); // nothing can be written while the thread is held
    EXPECT_EQ(Contents(list), "<missing>");
    held.Release();
    reader.join();
    EXPECT_EQ(Contents(list), "a.jpg=3\r\nc.jpg=4\r\n");
    writes.WaitForAll();
    EXPECT_EQ(Contents(other), "b.jpg=2\r\n");
}

TEST(ListWrites, AFailedWriteIsReportedWithItsReason) {
    test::TempFolder folder;
    QString reason;
    std::mutex lock;
    {
        ListWrites writes([&](const QString& why) {
            const std::lock_guard hold(lock);
            reason = why;
        });
        writes.Write({QStringLiteral("x=1")}, folder.file("missing/filedates.dat"));
    } // the destructor waits for the write
    EXPECT_TRUE(reason.contains(QStringLiteral("No such file or directory")))
        << reason.toStdString();
}

} // namespace
