#pragma once
// A picture too large to decode into memory: its file is decoded once, on the pool, into a
// scratch file outside the heap, and the view's tiles are read back from there as they come
// into view, a few at a time, and kept within a memory budget.

#include "platform/BackgroundWork.h"
#include "widgets/TileLayer.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace vistorn {

namespace imaging {
class ScratchPicture;
}

class TiledPicture : public QObject, public widgets::TileSource {
    Q_OBJECT
public:
    // Tiles made and kept for drawing, at most.
    static constexpr std::uint64_t DefaultBudget = std::uint64_t(256) << 20;

    // Starts decoding `path` at once; `fitted` is its fitted picture and `size` its size as
    // shown. Without a fitted picture the decode makes one fitted into `box` (FittedReady).
    // The scratch file goes to $TMPDIR, else /var/tmp, which lies on disk where /tmp may be
    // memory.
    TiledPicture(const QString& path, const QImage& fitted, const QSize& size, const QSize& box,
                 std::uint64_t bytes = DefaultBudget);
    // Stops the decode and waits for its jobs; the scratch file has no name, so nothing stays.
    ~TiledPicture() override;

    // Stops the decode (the user pressed Esc): Failed follows, with cancelled set.
    void Cancel();
    bool Decoding() const { return decoding; }
    bool Ready() const { return scratch != nullptr; }
    // Drops the tiles made, so they are made again (the monitor's colours changed).
    void Forget();
    // Shows the picture turned by an EXIF `orientation` (1..8) from how it was loaded: the
    // quarter turns and flips not yet written to its file.
    void SetTurn(int orientation);
    // The fitted picture and the full size, both turned so.
    QImage Fitted() const;
    QSize Size() const;

    // Whether every tile the last paint asked for is in.
    bool Settled() const { return wanted.empty() && running.isEmpty(); }

    void beginRequests() override;
    QImage tile(int shrink, int column, int row) override;

    // Where the scratch file goes.
    static QString ScratchDirectory();

Q_SIGNALS:
    void Progress(int percent);
    void Decoded();
    // The fitted picture the decode made is in (just before Decoded).
    void FittedReady();
    // The decode failed or was cancelled; `reason` fits after "Cannot show ... in detail: ".
    void Failed(const QString& reason, bool cancelled);

private:
    struct Key {
        int shrink, column, row;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.shrink, key.column, key.row);
        }
    };
    void pump();
    void startTile(const Key& key);
    void tileMade(const Key& key, const QImage& made, std::uint64_t generation);

    std::uint64_t budget;
    QImage fitted;
    QSize size;
    int turn = 1;
    std::shared_ptr<const imaging::ScratchPicture> scratch;
    bool decoding = true;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();

    struct Made {
        QImage image;
        std::uint64_t used = 0; // when it was last drawn, in `clock` ticks
    };
    QHash<Key, Made> made;
    std::uint64_t clock = 0;
    std::uint64_t madeBytes = 0;
    std::deque<Key> wanted;       // asked for by the last paint and not yet started
    QList<Key> running;           // being made
    std::uint64_t generation = 0; // bumped by Forget: tiles made before are dropped
};

} // namespace vistorn
