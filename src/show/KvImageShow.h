#pragma once
// Plays a list of image files one at a time in a single-image strip that fills a panel,
// stepped by the user or timed. The strip asks for each picture when it draws it; the
// pictures come from a decoder that keeps the slide on display and its neighbours ready.

#include "show/SlideDecoder.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QImage;
class QTimer;
class QWidget;

namespace vistorn {

namespace widgets {
class AnimationPlayer;
class ImageView;
class ThumbStrip;
} // namespace widgets

class KvImageShow : public QObject {
public:
    // Finds "CtrlSlides" + suffix and "CtrlImageS" + suffix on the panel's window.
    KvImageShow(QWidget* panel, const QString& suffix);
    ~KvImageShow() override;

    void BeginShow(const QStringList& paths, int delay, int startIndex);
    void BeginPlay(const QStringList& paths, int delay, int startIndex);
    void NextSlide();
    void PrevSlide();
    void StopPlay();
    void LayoutPanel();
    // Lets go of the decoded slides while no show runs; the list of slides stays.
    void FreeImages();

    QString Suffix;
    QPointer<QWidget> Panel;
    QPointer<widgets::ThumbStrip> Strip;
    QPointer<widgets::ImageView> LoadView;
    QStringList Paths;
    int CurrentIndex = 0;
    int StartDelay = 6000;
    // Background of the panel and the strip: a colour code, negative for the system's
    // button-face colour. Read when a slide is shown.
    qint32 BackColor = 0;
    QTimer* PlayTimer = nullptr; // owned by the panel's window

    bool Playing() const;
    // The decodes kept for the slide on display and its neighbours.
    const SlideDecoder& Decoder() const { return decoder; }
    // Plays the slide on display when it is animated, fitted into the strip's box; a timed
    // show still moves on after its delay, wherever the animation is.
    widgets::AnimationPlayer& Animation() { return *animation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const QStringList& paths, int delay, int startIndex);
    void ShowSlide(int index);
    void PlayTick();
    void SupplyImage(QObject* sender, int identifier, QImage* bitmap);
    // The slide on display and its neighbours, the most urgent first.
    QList<SlideDecoder::Wanted> slidesAround(int index) const;
    void playSlideAnimation();
    QSize slideBox() const;

    SlideDecoder decoder;
    std::unique_ptr<widgets::AnimationPlayer> animation;
    int animatedSlide = -1; // the slide the player plays, -1 for none
    QSize animationBox;
};

} // namespace vistorn
