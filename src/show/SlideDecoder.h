#pragma once
// Decodes the slides of a show on the background pool, fitted into the screen with a good
// filter and turned upright, and keeps the one on display and its neighbours ready, so that
// a step or a timer tick finds the next picture decoded. Nothing else is held.

#include "platform/BackgroundWork.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

namespace vistorn {

struct Slide {
    QImage image; // null when the file could not be shown
    QString error;
    QSize box; // what it was fitted into
};

class SlideDecoder {
public:
    struct Wanted {
        int number = 0; // the strip's identifier of the slide
        QString path;
    };

    // `ready` runs on the UI thread whenever a decode has come back, with its number.
    explicit SlideDecoder(std::function<void(int number)> ready);
    ~SlideDecoder();
    SlideDecoder(const SlideDecoder&) = delete;
    SlideDecoder& operator=(const SlideDecoder&) = delete;

    // Keeps decodes of these slides fitted into `box`, the first most urgent, and starts the
    // missing ones; every other decode is dropped. The others start only once the first is
    // decoded, after the event that called this: the owner calls it again as it draws the
    // first slide. A slide decoded for another box is still handed out until its new decode
    // is back.
    void Keep(const QList<Wanted>& wanted, const QSize& box);
    // The latest decode of the slide, or null while there is none.
    const Slide* Find(int number) const;
    void Clear();
    // Decodes held or on their way.
    int Count() const { return int(entries.size()); }

private:
    struct Entry {
        QString path;
        QSize pendingBox; // of the decode on its way; empty when none is
        std::shared_ptr<std::atomic<bool>> cancelled;
        quint64 job = 0;
        bool done = false;
        Slide slide;
    };
    void start(const Wanted& wanted, const QSize& box, int priority);
    void startNeighbours();
    void arrive(int number, quint64 job, Slide slide);
    bool decodedFor(int number, const QSize& box) const;
    // Neither decoded for `box` nor on its way.
    bool missing(const Wanted& wanted, const QSize& box) const;

    std::function<void(int)> ready;
    std::shared_ptr<platform::JobCount> jobs = std::make_shared<platform::JobCount>();
    std::unordered_map<int, Entry> entries;
    // What the last Keep asked for, which the neighbours' posted start reads.
    QList<Wanted> lastWanted;
    QSize lastBox;
    bool neighboursPosted = false;
    quint64 nextJob = 1;
    // Results that come back after the decoder is gone find this expired.
    std::shared_ptr<SlideDecoder*> self = std::make_shared<SlideDecoder*>(this);
};

} // namespace vistorn
