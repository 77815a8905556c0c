#pragma once
// A FIFO where a data file is expected. A writer waits on it; should the code under
// test open it for reading and wait, the writer fills it with `content` and closes it,
// so the reader returns with that content (which the test then finds) instead of
// hanging the test.

#include <QByteArray>
#include <QString>
#include <thread>

namespace vistorn::test {

class FifoBait {
public:
    FifoBait(const QString& path, QByteArray content);
    // Releases the writer if nothing opened the FIFO, and waits for it.
    ~FifoBait();
    FifoBait(const FifoBait&) = delete;
    FifoBait& operator=(const FifoBait&) = delete;

    bool made() const { return made_; }

private:
    QByteArray path_;
    QByteArray content_;
    bool made_ = false;
    std::thread writer_;
};

} // namespace vistorn::test
