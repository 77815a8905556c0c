/*
 * Runs a slide show over a list of paths. load clears the decoder, fills the strip with one item
 * per path numbered from 1, and shows the start slide. The strip then asks SupplyImage for each
 * picture, which tells the decoder what to keep and hands back an animation frame, a decode or a
 * placeholder card. A decode that comes back redraws its item, which asks SupplyImage again, and
 * the repeating PlayTimer steps to the next slide.
 */
#include "show/KvImageShow.h"

#include "platform/NativeNames.h"
#include "show/SlidePlaceholder.h"
#include "text/ColorCode.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace vistorn {

// Items are numbered index + 1 in load, so decoder number n redraws item n - 1.
KvImageShow::KvImageShow(QWidget* panel, const QString& suffix)
    : Suffix(suffix), Panel(panel), decoder([this](int number) {
          // A slide drawn from a decode of another size, or not yet drawn, is drawn anew.
          if (Strip)
              Strip->redrawItem(number - 1);
      }) {
    QWidget* window = panel->window();
    PlayTimer = new QTimer(window);
    PlayTimer->setSingleShot(false);
    connect(PlayTimer, &QTimer::timeout, this, [this] { PlayTick(); });
    // findChild searches the window's descendants by name, so suffix "Show" finds "CtrlSlidesShow"
    // and "CtrlImageSShow". Without a strip, stepping and supplying images do nothing.
    Strip = window->findChild<widgets::ThumbStrip*>(QStringLiteral("CtrlSlides") + suffix);
    LoadView = window->findChild<widgets::ImageView*>(QStringLiteral("CtrlImageS") + suffix);
    if (Strip) {
        connect(Strip, &widgets::ThumbStrip::imageRequested, this,
                [this](QObject* sender, int identifier, QImage* bitmap) {
                    SupplyImage(sender, identifier, bitmap);
                });
    }
    panel->installEventFilter(this);
    animation =
        std::make_unique<widgets::AnimationPlayer>(Strip ? static_cast<QWidget*>(Strip) : panel);
    // Each new frame redraws the animated item, and SupplyImage answers that redraw with the
    // player's current frame.
    connect(animation.get(), &widgets::AnimationPlayer::frameShown, this, [this] {
        if (Strip && animatedSlide >= 0)
            Strip->redrawItem(animatedSlide);
    });
}

KvImageShow::~KvImageShow() {
    if (Panel)
        Panel->removeEventFilter(this);
    animation.reset();
    StopPlay();
    delete PlayTimer;
}

bool KvImageShow::Playing() const {
    return PlayTimer->isActive();
}

void KvImageShow::BeginShow(const QStringList& paths, int delay, int startIndex) {
    load(paths, delay, startIndex);
}

void KvImageShow::BeginPlay(const QStringList& paths, int delay, int startIndex) {
    load(paths, delay, startIndex);
    // The first step comes one delay after the start slide is shown; the timer repeats until
    // stopped.
    PlayTimer->setInterval(StartDelay);
    PlayTimer->start();
}

void KvImageShow::load(const QStringList& paths, int delay, int startIndex) {
    // Stopped first so no tick steps through the old list while it is replaced; Clear cancels the
    // old list's decodes.
    StopPlay();
    StartDelay = delay;
    decoder.Clear();
    Paths = paths;
    if (Strip) {
        Strip->clear();
        for (int i = 0; i < Paths.size(); ++i)
            Strip->setItemNumber(Strip->addItem(), i + 1);
    }
    ShowSlide(startIndex);
    LayoutPanel();
}

void KvImageShow::ShowSlide(int index) {
    // Set first for the case without a strip; with a strip it becomes whatever index the strip
    // actually displays.
    CurrentIndex = index;
    const QColor color = BackColor >= 0 ? ColorFromCode(BackColor, QApplication::palette())
                                        : QApplication::palette().color(QPalette::Button);
    if (Panel) {
        QPalette palette = Panel->palette();
        palette.setColor(QPalette::Window, color);
        Panel->setPalette(palette);
        Panel->setAutoFillBackground(true);
    }
    if (!Strip)
        return;
    Strip->setStripColor(color);
    Strip->setThumbColor(color);
    Strip->displayItem(index);
    CurrentIndex = Strip->displayedIndex();
    playSlideAnimation();
}

QSize KvImageShow::slideBox() const {
    return Strip ? QSize(Strip->thumbWidth(), Strip->thumbHeight()) : QSize();
}

// The player opens every slide; a still plays nothing and costs a look at its first bytes.
void KvImageShow::playSlideAnimation() {
    animation->stop();
    animatedSlide = -1;
    if (!Strip || CurrentIndex < 0 || CurrentIndex >= Paths.size())
        return;
    animatedSlide = CurrentIndex;
    animationBox = slideBox();
    animation->play(Paths[CurrentIndex], animationBox);
}

void KvImageShow::NextSlide() {
    // Wraps at the end: with 5 slides, 4 steps to 0.
    const int count = int(Paths.size());
    if (count == 0 || !Strip)
        return;
    ShowSlide((Strip->displayedIndex() + 1) % count);
}

void KvImageShow::PrevSlide() {
    const int count = int(Paths.size());
    if (count == 0 || !Strip)
        return;
    // count is added so the operand stays non-negative: with 5 slides, 0 steps back to (5 + 0 - 1)
    // % 5 = 4.
    ShowSlide((count + Strip->displayedIndex() - 1) % count);
}

// The delay the user chose holds for every slide, not only the first.
void KvImageShow::PlayTick() {
    PlayTimer->stop();
    NextSlide();
    PlayTimer->setInterval(StartDelay);
    PlayTimer->start();
}

void KvImageShow::StopPlay() {
    if (PlayTimer)
        PlayTimer->stop();
}

void KvImageShow::FreeImages() {
    animation->stop();
    animatedSlide = -1;
    decoder.Clear();
    if (LoadView)
        LoadView->clear();
    if (Strip)
        Strip->clear();
}

void KvImageShow::SupplyImage(QObject*, int identifier, QImage* bitmap) {
    const int index = identifier - 1;
    // Identifiers are the numbers set in load, so identifier 1 is Paths[0]; unknown identifiers
    // leave the bitmap untouched.
    if (index < 0 || index >= Paths.size() || !Strip)
        return;
    const QSize box(Strip->thumbWidth(), Strip->thumbHeight());
    // Every request states again which slides to keep, so the decoder follows whatever the strip
    // draws and drops the rest.
    decoder.Keep(slidesAround(index), box);
    if (index == animatedSlide && !animation->shownImage().isNull()) {
        *bitmap = animation->shownImage();
        return;
    }
    const Slide* slide = decoder.Find(identifier);
    if (slide == nullptr)
        return; // drawn once its decode is back
    if (slide->image.isNull()) {
        *bitmap = SlidePlaceholder(box, platform::shownName(QFileInfo(Paths[index]).fileName()),
                                   slide->error);
        return;
    }
    if (!LoadView) {
        *bitmap = slide->image;
        return;
    }
    // The decode passes through LoadView, and the strip gets what that view holds.
    LoadView->setImage(slide->image);
    *bitmap = LoadView->image();
}

QList<SlideDecoder::Wanted> KvImageShow::slidesAround(int index) const {
    const int count = int(Paths.size());
    // For 3 slides and index 0 the numbers are 1, 2, 3; for 2 slides only 1 and 2, both neighbours
    // being the same slide.
    QList<SlideDecoder::Wanted> wanted{{index + 1, Paths[index]}};
    for (const int step : {1, -1}) {
        const int neighbour = (index + step + count) % count;
        if (neighbour != index && std::none_of(wanted.begin(), wanted.end(), [&](const auto& w) {
                return w.number == neighbour + 1;
            }))
            wanted.append({neighbour + 1, Paths[neighbour]});
    }
    return wanted;
}

void KvImageShow::LayoutPanel() {
    if (!Strip || !Panel)
        return;
    // Keeps the strip's x and leaves 2 pixels above, right and below: an 800x600 panel with the
    // strip at x 0 gives a 798x596 strip and 795x593 thumbnails.
    const int top = 2;
    const int left = Strip->x();
    const int width = std::max(1, Panel->width() - left - 2);
    const int height = std::max(1, Panel->height() - top - 2);
    Strip->setGeometry(left, top, width, height);
    Strip->setThumbSize(std::max(1, width - 3), std::max(1, height - 3));
    // Frames fitted into the old box are decoded again for the new one.
    if (animatedSlide >= 0 && animationBox != slideBox())
        playSlideAnimation();
}

bool KvImageShow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel && event->type() == QEvent::Resize)
        LayoutPanel();
    return QObject::eventFilter(watched, event);
}

} // namespace vistorn
