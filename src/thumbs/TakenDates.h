#pragma once
// The facts of a folder's images, EXIF dates included, read on the background pool a batch
// of files per job, for the date-taken order. They reach the UI thread in one piece once every
// file is read, so the strip is re-sorted once, not image by image. A new read, a cancel or
// the owner going drops what is on its way; the owner waits only for these jobs.

#include "files/ImageOrder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace vistorn {

namespace platform {
class JobCount;
}

class TakenDates : public QObject {
public:
    // Told on the UI thread of the names read and their facts, in the same order.
    using Done = std::function<void(const QStringList& names, std::vector<ImageFacts> facts)>;

    explicit TakenDates(QObject* parent = nullptr);
    // Drops the read under way and waits for its jobs, which end after the file each is on.
    ~TakenDates() override;

    // Reads the facts of `names` in `folder` (which ends with "/"), dropping any read before.
    void Read(const QString& folder, const QStringList& names, Done done);
    void Cancel();
    // A read has started and its result has not been handed over yet.
    bool Running() const { return current != nullptr; }

private:
    struct Batch;
    void finish(const std::shared_ptr<Batch>& batch);

    std::shared_ptr<platform::JobCount> jobs;
    std::shared_ptr<Batch> current;
    Done done;
};

} // namespace vistorn
