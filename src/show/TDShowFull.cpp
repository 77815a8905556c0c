/*
 * Builds the full-screen show window: a panel filling it through a zero-margin layout, a
 * single-image strip on the panel and a hidden image view, which KvImageShow finds by the suffix
 * "Show". PlayFrom and ShowFrom load the slides and then cover a screen. A click on the strip, Esc
 * or F11 closes the window, and closing stops the timer and frees the decoded images.
 */
#include "show/TDShowFull.h"

#include "show/KvImageShow.h"
#include "widgets/AnimationPlayer.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace vistorn {

TDShowFull::TDShowFull(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("DShowFull"));
    setWindowModality(Qt::ApplicationModal);
    resize(529, 409);

    PnlShow = new QWidget(this);
    PnlShow->setObjectName(QStringLiteral("PnlShow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PnlShow);

    CtrlSlidesShow = new widgets::ThumbStrip(PnlShow);
    CtrlSlidesShow->setObjectName(QStringLiteral("CtrlSlidesShow"));
    // A first placement only; the show's layout sets the strip's size from the panel's once the
    // panel is resized.
    CtrlSlidesShow->setGeometry(0, 106, 521, 265);
    CtrlSlidesShow->setFrameShape(QFrame::NoFrame);
    CtrlSlidesShow->setDisplayMode(widgets::ThumbStrip::DisplayMode::SingleImage);
    CtrlSlidesShow->setBottomGap(0);
    CtrlSlidesShow->setFrameColor(Qt::red);
    CtrlSlidesShow->setImageBorderColor(Qt::black);
    // Focus given to the panel goes to the strip, whose key releases drive the show.
    PnlShow->setFocusProxy(CtrlSlidesShow);

    CtrlImageSShow = new widgets::ImageView(PnlShow);
    CtrlImageSShow->setObjectName(QStringLiteral("CtrlImageSShow"));
    CtrlImageSShow->setGeometry(8, 376, 17, 25);
    CtrlImageSShow->hide();

    // Made after the strip and the view exist, since the show looks them up by name in its
    // constructor.
    show = std::make_unique<KvImageShow>(PnlShow, QStringLiteral("Show"));
    connect(CtrlSlidesShow, &widgets::ThumbStrip::clicked, this, [this] { close(); });
    connect(CtrlSlidesShow, &widgets::ThumbStrip::keyReleased, this,
            [this](QObject*, int key, Qt::KeyboardModifiers) { CtrlSlidesShowKeyUp(key); });
}

TDShowFull::~TDShowFull() {
    // Reset before the base destructor deletes the children, so the show stops and deletes its
    // timer while the timer still exists.
    show.reset(); // its timer is one of this window's children
}

void TDShowFull::PlayFrom(const QStringList& paths, int delay, int startIndex) {
    show->BeginPlay(paths, delay, startIndex);
    showModal();
}

void TDShowFull::ShowFrom(const QStringList& paths, int delay, int startIndex) {
    show->BeginShow(paths, delay, startIndex);
    showModal();
}

void TDShowFull::showModal() {
    // Cover the screen the main window is on.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // create() makes the native window, without which windowHandle() is null and the screen cannot
    // be set.
    if (!windowHandle())
        create();
    windowHandle()->setScreen(screen);
    setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
}

void TDShowFull::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TDShowFull::FormShow() {
    // Set again on every show from the screen the window actually landed on.
    if (QScreen* screen = this->screen())
        setGeometry(screen->geometry());
    if (CtrlSlidesShow->isVisible())
        CtrlSlidesShow->setFocus();
}

void TDShowFull::closeEvent(QCloseEvent* event) {
    // Closing only hides the window, so the show and its strip are reused for the next show.
    show->StopPlay();
    show->FreeImages(); // a screenful or three, of no use until the next show
    QWidget::closeEvent(event);
}

// Keys act when they are let go, whatever Shift, Ctrl or Alt are held.
void TDShowFull::CtrlSlidesShowKeyUp(int key) {
    switch (key) {
    case Qt::Key_F5:
    case Qt::Key_Left:
        show->PrevSlide();
        break;
    case Qt::Key_F6:
    case Qt::Key_Right:
        show->NextSlide();
        break;
    case Qt::Key_Escape:
    case Qt::Key_F11:
        close();
        break;
    // An animated slide: pause, and a frame forward or back, as in the main window.
    case Qt::Key_Space:
        show->Animation().setPaused(!show->Animation().paused());
        break;
    case Qt::Key_Period:
        show->Animation().stepForward();
        break;
    case Qt::Key_Comma:
        show->Animation().stepBack();
        break;
    default:
        break;
    }
}

} // namespace vistorn
