// One decode at a time runs for a player: the decoder reads its file sequentially, so a job
// asks for a frame by number and the decoder walks there (rewinding when the frame lies
// behind it). Every job carries the generation it was asked under; a stop, a seek or a step
// that drops the ring starts a new generation, and anything older is thrown away unseen.
#include "widgets/AnimationPlayer.h"

#include "imaging/Animation.h"
#include "imaging/Geometry.h"
#include "imaging/ImagingError.h"
#include "platform/MonitorColour.h"
#include "platform/NativeNames.h"
#include "widgets/QImageFrom.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace vistorn::widgets {

struct AnimationPlayer::Session {
    std::string path;
    QSize box;
    std::atomic<quint64> generation{0};
    std::mutex lock; // one job at a time walks the decoder
    std::unique_ptr<imaging::AnimationDecoder> decoder;
    bool opened = false;
    int nextIndex = 0;
};

struct AnimationPlayer::Decoded {
    quint64 generation = 0;
    bool opened = false; // this job opened the file
    bool still = false;  // it holds no animation, or could not be opened
    int frameCount = 0;
    int loopCount = 1;
    bool atEnd = false; // no frame: the animation ended before the one asked for
    QString note;
    Frame frame;
    qint64 frameBytes = 0;
};

AnimationPlayer::AnimationPlayer(QWidget* widget, QObject* parent)
    : QObject(parent), shownIn(widget), window(widget ? widget->window() : nullptr) {
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] {
        guarded([this] {
            due = true;
            advance();
        });
    });
    if (shownIn)
        shownIn->installEventFilter(this);
    if (window && window != shownIn)
        window->installEventFilter(this);
    wasVisible = visibleNow();
}

AnimationPlayer::~AnimationPlayer() {
    timer.stop();
    dropDecodesOnTheirWay();
    jobs->waitUntilIdle();
    if (shownIn)
        shownIn->removeEventFilter(this);
    if (window)
        window->removeEventFilter(this);
}

// Nothing thrown here may reach Qt's event loop: a failure stops the animation on the frame
// it shows.
template <typename Work> void AnimationPlayer::guarded(Work work) {
    try {
        work();
    } catch (const std::exception& error) {
        qWarning("Animation stopped: %s", error.what());
        timer.stop();
        dropDecodesOnTheirWay();
        noMoreDecodes = true;
    }
}

void AnimationPlayer::dropDecodesOnTheirWay() {
    ++generation;
    if (session)
        session->generation = generation;
    requesting = false;
    showOnArrival = false;
}

void AnimationPlayer::play(const QString& path, const QSize& fitBox) {
    stop();
    session = std::make_shared<Session>();
    session->path = platform::nativePath(path);
    session->box = fitBox;
    session->generation = generation;
    showOnArrival = true;
    request({0, 0});
}

void AnimationPlayer::stop() {
    timer.stop();
    dropDecodesOnTheirWay();
    const bool wasOpen = isAnimation || session;
    session.reset();
    current.reset();
    previous.reset();
    ahead.clear();
    isAnimation = false;
    count = 0;
    loops = 1;
    interval = 0;
    capacity = 1;
    due = false;
    noMoreDecodes = false;
    pausedByUser = false;
    if (wasOpen)
        Q_EMIT stateChanged();
}

std::shared_ptr<const imaging::Image> AnimationPlayer::decodedFrame() const {
    return current ? current->decoded : nullptr;
}

QImage AnimationPlayer::shownImage() const {
    return current ? current->shown : QImage();
}

void AnimationPlayer::request(Position position) {
    requesting = true;
    requested = position;
    const quint64 asked = generation;
    platform::BackgroundWork::instance().start(
        jobs,
        [this, work = session, asked, index = position.index] {
            if (work->generation != asked)
                return;
            Decoded decoded = decodeFrame(*work, asked, index);
            if (work->generation != asked)
                return;
            // The destructor waits for this job, so the player is still here to post to.
            QMetaObject::invokeMethod(
                this,
                [this, decoded = std::move(decoded)]() mutable {
                    guarded([&] { arrive(std::move(decoded)); });
                },
                Qt::QueuedConnection);
        },
        platform::JobPriority::Shown);
}

// A frame not yet decoded: everything ahead is dropped and the decoder walks to it.
void AnimationPlayer::seek(Position position) {
    ahead.clear();
    dropDecodesOnTheirWay();
    showOnArrival = true;
    request(position);
}

void AnimationPlayer::arrive(Decoded decoded) {
    if (!session || decoded.generation != generation)
        return; // stopped or sought elsewhere meanwhile
    requesting = false;
    if (decoded.still) {
        stop();
        return; // the viewer's own decode tells of a file it cannot show
    }
    if (decoded.opened) {
        isAnimation = true;
        count = std::max(1, decoded.frameCount);
        loops = std::max(0, decoded.loopCount);
        capacity = int(
            std::clamp<qint64>(RingBytes / std::max<qint64>(1, decoded.frameBytes), 1, RingFrames));
        Q_EMIT started();
        Q_EMIT stateChanged();
    }
    if (decoded.atEnd) {
        // The file holds fewer frames than its structure promised: the last good one is its
        // end, and a damaged one ends the playing there.
        if (requested.index > 0)
            count = requested.index;
        showOnArrival = false;
        if (!decoded.note.isEmpty()) {
            noMoreDecodes = true;
            Q_EMIT damaged(decoded.note);
        }
        fill();
        return;
    }
    decoded.frame.loop = requested.loop;
    if (showOnArrival) {
        showOnArrival = false;
        show(std::move(decoded.frame), true);
    } else {
        ahead.push_back(std::move(decoded.frame));
        if (due)
            advance();
    }
    fill();
}

std::optional<AnimationPlayer::Position> AnimationPlayer::after(const Frame& frame) const {
    Position next{frame.index + 1, frame.loop};
    if (next.index >= count) {
        next = {0, frame.loop + 1};
        if (loops != 0 && next.loop >= loops)
            return std::nullopt; // the last play is over: it stays on its last frame
    }
    return next;
}

// Decodes ahead while the ring has room, one frame at a time; nothing while hidden.
void AnimationPlayer::fill() {
    if (!session || !isAnimation || requesting || noMoreDecodes || !visibleNow())
        return;
    if (int(ahead.size()) >= capacity)
        return;
    const Frame* last = !ahead.empty() ? &ahead.back() : current ? &*current : nullptr;
    if (last == nullptr)
        return;
    if (const auto next = after(*last))
        request(*next);
}

// The frame on screen has had its time: the next one shows now, or as soon as it comes.
void AnimationPlayer::advance() {
    if (!due || pausedByUser || !visibleNow())
        return;
    if (ahead.empty()) {
        fill();
        return;
    }
    Frame next = std::move(ahead.front());
    ahead.pop_front();
    show(std::move(next), true);
    fill();
}

void AnimationPlayer::show(Frame frame, bool keepPrevious) {
    if (keepPrevious && current)
        previous = std::move(current);
    else if (!keepPrevious)
        previous.reset();
    current = std::move(frame);
    interval = imaging::shownDelayMs(current->delayMs);
    due = false;
    if (!current->endNote.isEmpty() && !noMoreDecodes) {
        noMoreDecodes = true;
        ahead.clear(); // a next play, decoded ahead, is not played
        dropDecodesOnTheirWay();
        Q_EMIT damaged(current->endNote);
    }
    startTimer();
    Q_EMIT frameShown(current->index);
}

void AnimationPlayer::startTimer() {
    timer.stop();
    if (current && !pausedByUser && visibleNow())
        timer.start(interval);
}

void AnimationPlayer::setPaused(bool paused) {
    if (paused == pausedByUser || (paused && !isAnimation))
        return;
    pausedByUser = paused;
    if (paused) {
        timer.stop();
    } else if (due) {
        advance();
    } else {
        startTimer();
    }
    fill();
    Q_EMIT stateChanged();
}

void AnimationPlayer::stepForward() {
    if (!isAnimation || !current)
        return;
    setPaused(true);
    if (!ahead.empty()) {
        Frame next = std::move(ahead.front());
        ahead.pop_front();
        show(std::move(next), true);
        fill();
        return;
    }
    // Past the last play, or past a damaged frame, stepping starts again from the first.
    const std::optional<Position> next = after(*current);
    const Position wanted = next ? *next : Position{0, 0};
    if (requesting && requested.index == wanted.index) {
        showOnArrival = true; // already on its way
        return;
    }
    seek(wanted);
}

void AnimationPlayer::stepBack() {
    if (!isAnimation || !current)
        return;
    setPaused(true);
    const int target = (current->index + count - 1) % count;
    if (previous && previous->index == target) {
        ahead.push_front(std::move(*current));
        current = std::move(previous);
        previous.reset();
        if (int(ahead.size()) > capacity) {
            // The newest frame ahead makes room; the decode after it is of no use now.
            ahead.pop_back();
            dropDecodesOnTheirWay();
        }
        show(std::move(*current), false);
        fill();
        return;
    }
    seek({target, current->loop});
}

void AnimationPlayer::setCovered(bool cover) {
    covered = cover;
    visibilityChanged();
}

bool AnimationPlayer::visibleNow() const {
    if (covered || !shownIn || !shownIn->isVisible())
        return false;
    const QWidget* top = shownIn->window();
    return !(top->windowState() & Qt::WindowMinimized);
}

bool AnimationPlayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        guarded([this] { visibilityChanged(); });
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Hidden or minimised, the timer stops and no frame is decoded; shown again, the frame on
// screen gets its whole time again.
void AnimationPlayer::visibilityChanged() {
    const bool visible = visibleNow();
    if (visible == wasVisible)
        return;
    wasVisible = visible;
    if (!visible) {
        timer.stop();
        return;
    }
    if (due)
        advance();
    else
        startTimer();
    fill();
}

AnimationPlayer::Decoded AnimationPlayer::decodeFrame(Session& session, quint64 generation,
                                                      int index) {
    Decoded result;
    result.generation = generation;
    const std::lock_guard hold(session.lock);
    if (session.generation != generation)
        return result; // dropped unseen by the caller
    try {
        if (!session.opened) {
            session.opened = true;
            result.opened = true;
            session.decoder = imaging::AnimationDecoder::open(session.path);
            if (!session.decoder) {
                result.still = true;
                return result;
            }
            result.frameCount = session.decoder->frameCount();
            result.loopCount = session.decoder->loopCount();
        }
        if (!session.decoder) {
            result.still = true;
            return result;
        }
        imaging::AnimationDecoder& decoder = *session.decoder;
        if (index < session.nextIndex) {
            decoder.rewind();
            session.nextIndex = 0;
        }
        imaging::AnimationFrame frame;
        do {
            if (session.generation != generation)
                return result;
            if (!decoder.next(frame)) {
                result.atEnd = true;
                result.note = QString::fromStdString(decoder.note());
                session.nextIndex = index + 1; // rewinds before anything else is asked
                return result;
            }
            session.nextIndex = frame.index + 1;
        } while (frame.index < index);
        // After the last whole frame, the decoder says whether the file ends cleanly or
        // tears in a frame it began; nothing more is decoded for that.
        if (frame.index + 1 == decoder.frameCount()) {
            imaging::AnimationFrame probe;
            if (decoder.next(probe))
                session.nextIndex = probe.index + 1;
            else
                result.frame.endNote = QString::fromStdString(decoder.note());
        }
        auto decoded = std::make_shared<const imaging::Image>(std::move(frame.canvas));
        std::shared_ptr<const imaging::Image> forScreen = decoded;
        const QSize& box = session.box;
        if (!box.isEmpty() &&
            (decoded->width() > box.width() || decoded->height() > box.height())) {
            const imaging::Size fitted =
                imaging::fitInto(decoded->width(), decoded->height(), box.width(), box.height());
            forScreen = std::make_shared<const imaging::Image>(imaging::resample(
                *decoded, fitted.width, fitted.height, imaging::Filter::Lanczos3));
        }
        forScreen = platform::forMonitor(std::move(forScreen));
        // Painted from the engine's pixels: a copy in Qt's own format would double what
        // every frame in the ring costs. Shown as decoded, the two are one buffer.
        result.frameBytes = qint64(forScreen->byteCount());
        if (box.isEmpty() && forScreen != decoded)
            result.frameBytes += qint64(decoded->byteCount());
        result.frame.shown = ForPaintingWithoutCopy(std::move(forScreen));
        result.frame.index = frame.index;
        result.frame.delayMs = frame.delayMs;
        if (box.isEmpty())
            result.frame.decoded = std::move(decoded);
    } catch (const imaging::ImagingError& error) {
        // The viewer's own decode reports a file that cannot be read.
        result.still = result.opened;
        result.atEnd = !result.opened;
        result.note = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        result.still = result.opened;
        result.atEnd = !result.opened;
        result.note = QStringLiteral("there is not enough memory for the next frame");
    }
    return result;
}

} // namespace vistorn::widgets
