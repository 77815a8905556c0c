#pragma once
// Plays an animated GIF, WebP or PNG in a widget: frames are decoded a few ahead on the shared
// pool, each converted for the monitor there, and shown in turn by a single-shot timer on the
// UI thread. Only the frame shown, the one before it and a small ring ahead are ever held.
// It lives with the widgets so that the viewer and the full-screen show can both own one.

#include "imaging/Image.h"
#include "platform/BackgroundWork.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

class QWidget;

namespace vistorn::widgets {

class AnimationPlayer : public QObject {
    Q_OBJECT
public:
    // The ring ahead holds at most this many frames, and no more than fit in RingBytes (but
    // always one).
    static constexpr int RingFrames = 3;
    static constexpr qint64 RingBytes = 64LL * 1024 * 1024;

    // Frames play only while `shownIn` is visible and its window is not minimised.
    explicit AnimationPlayer(QWidget* shownIn, QObject* parent = nullptr);
    // Waits for this player's own jobs on the pool, which give up early once told to.
    ~AnimationPlayer() override;
    AnimationPlayer(const AnimationPlayer&) = delete;
    AnimationPlayer& operator=(const AnimationPlayer&) = delete;

    // Stops what plays and opens `path` on the pool; an animation then plays from its first
    // frame, a still or an unreadable file plays nothing. With a `fitBox`, frames are shrunk
    // to fit into it (never enlarged) and the decoded frames are not kept.
    void play(const QString& path, const QSize& fitBox = {});
    // Stops and lets go of every frame; decodes on their way are dropped when they come back.
    void stop();

    // An animation is open: playing, paused or at its end.
    bool animated() const { return isAnimation; }
    int frameCount() const { return count; }
    // How many times it plays; 0 for forever.
    int loopCount() const { return loops; }
    // The frame on screen counted from 1; 0 when none is.
    int frameNumber() const { return current ? current->index + 1 : 0; }
    // The frame on screen as decoded (RGBA, not converted for the monitor); null when none is
    // or the player fits frames into a box.
    std::shared_ptr<const imaging::Image> decodedFrame() const;
    // The frame on screen converted for the monitor; over the decoded frame's own pixels when
    // nothing needed converting.
    QImage shownImage() const;
    // How long the frame on screen stays: imaging::shownDelayMs of its stored delay.
    int shownIntervalMs() const { return interval; }

    void setPaused(bool paused);
    bool paused() const { return pausedByUser; }
    // Another window of the program covers the one it plays in (the full-screen show): it
    // plays nothing, as when hidden, and goes on when uncovered.
    void setCovered(bool covered);
    // Both pause first. Back one frame is instant; further back decodes again from the start.
    void stepForward();
    void stepBack();

    // For tests: frames decoded ahead and waiting, and the most the ring may hold.
    int ringSize() const { return int(ahead.size()); }
    int ringCapacity() const { return capacity; }
    // The timer for the next frame runs.
    bool timerRunning() const { return timer.isActive(); }

Q_SIGNALS:
    // An animation was opened; frameCount() and loopCount() are known now.
    void started();
    // The frame `index` (from 0) is on screen now.
    void frameShown(int index);
    // A damaged frame ended the animation early: the note says which and why.
    void damaged(const QString& note);
    // Opened, stopped, paused or resumed.
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Session;
    struct Decoded;
    struct Frame {
        int index = 0;
        int loop = 0;
        int delayMs = 0;
        QImage shown;
        std::shared_ptr<const imaging::Image> decoded;
        QString endNote; // the last good frame: why the ones after it cannot be shown
    };
    struct Position {
        int index = 0;
        int loop = 0;
    };

    // Runs on the pool: opens the file on first use, composes frame `index` and converts it
    // for the monitor (shrunk into the box, when there is one).
    static Decoded decodeFrame(Session& session, quint64 generation, int index);
    void request(Position position);
    void seek(Position position);
    void arrive(Decoded decoded);
    void fill();
    void advance();
    void show(Frame frame, bool keepPrevious);
    void startTimer();
    void visibilityChanged();
    bool visibleNow() const;
    std::optional<Position> after(const Frame& frame) const;
    void dropDecodesOnTheirWay();
    template <typename Work> void guarded(Work work);

    QPointer<QWidget> shownIn;
    QPointer<QWidget> window;
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();
    std::shared_ptr<Session> session;
    quint64 generation = 0;
    QTimer timer;

    std::optional<Frame> current;
    std::optional<Frame> previous;
    std::deque<Frame> ahead;
    int capacity = 1;
    int count = 0;
    int loops = 1;
    int interval = 0;
    bool isAnimation = false;
    bool requesting = false;    // a decode for this generation is on its way
    Position requested;         // which
    bool showOnArrival = false; // a step or the start waits for the frame on its way
    bool due = false;           // the frame on screen has had its time
    bool noMoreDecodes = false; // a damaged frame ended the animation
    bool pausedByUser = false;
    bool covered = false;
    bool wasVisible = false;
};

} // namespace vistorn::widgets
