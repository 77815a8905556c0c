/*
 * One frameless, always-on-top window serves first as the start-up splash and then as the About
 * box, and firstShowing tells the two apart. ShowCentred sets the focus and input flags from
 * firstShowing and shows the window. showEvent then starts CtrlSplash, with SplashMs the first
 * time and AboutMs after that. When the timer fires the window hides, firstShowing turns false,
 * the OK button appears, and if the settings say an update check is due, askForUpdate puts the
 * question into the shared TDChoice without a modal loop of its own. In the About box, OK, Enter
 * or Esc stop the timer and hide the window.
 */
#include "shell/TDAbout.h"

#include "settings/KvApplication.h"
#include "shell/TDChoice.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vistorn {

namespace {

// The timer's interval at the first showing. FormShow replaces it with AboutMs only once
// firstShowing is false, and it never goes back.
constexpr int SplashMs = 3400;
constexpr int AboutMs = 11000;

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

} // namespace

// QUrl::fromUserInput turns a plain path into a file URL and a bare host into a web URL. An
// invalid result is dropped without a word.
void OpenDocument(QWidget*, const QString& target) {
    const QUrl url = QUrl::fromUserInput(target);
    if (url.isValid())
        QDesktopServices::openUrl(url); // its failure is not reported, by design
}

void OpenUpdatesPage(QWidget* window) {
    OpenDocument(window, QString::fromLatin1(UpdatesPageAddress));
}

TDAbout::TDAbout(KvApplication* applicationSettings, TDChoice* updateChoice, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      settings(applicationSettings), choice(updateChoice) {
    setObjectName(QStringLiteral("DAbout"));
    // Not the program's name: the main window is the one window found by that name.
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(479, 277);

    // Two nested one-pixel panels, sunken outside and raised inside, draw the border in place of
    // the missing window frame.
    auto* outer = new QFrame(this);
    outer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    outer->setLineWidth(1);
    auto* inner = new QFrame(outer);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setLineWidth(1);
    (new QVBoxLayout(this))->addWidget(outer);
    layout()->setContentsMargins(0, 0, 0, 0);
    (new QVBoxLayout(outer))->addWidget(inner);
    outer->layout()->setContentsMargins(1, 1, 1, 1);

    ProgramIcon = NamedLabel("ProgramIcon", QString(), inner);
    ProgramIcon->setFixedSize(234, 250);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/vistorn/icon.png")).pixmap(QSize(234, 234)));
    ProductName = NamedLabel("ProductName", QStringLiteral("Vistorn"), inner);
    QFont bold = ProductName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.6);
    ProductName->setFont(bold);
    Version = NamedLabel("Version", QStringLiteral("Version 4.00"), inner);
    OKButton = new QPushButton(QStringLiteral("OK"), inner);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setFlat(true);
    // Hidden during the splash. CtrlSplashTimer shows it when the splash ends, so only the About
    // box has it.
    OKButton->hide();

    auto* text = new QVBoxLayout;
    text->addWidget(ProductName);
    text->addWidget(Version);
    text->addSpacing(12);
    text->addWidget(NamedLabel("Notice1",
                               QStringLiteral("Free software under the GNU General Public "
                                              "License, version 3 or later."),
                               inner));
    text->addWidget(NamedLabel("Notice2", QStringLiteral("https://vistorn.org"), inner));
    text->addWidget(NamedLabel(
        "Notice3", QStringLiteral("Browse, view, edit and convert your pictures."), inner));
    text->addStretch(1);
    text->addWidget(OKButton, 0, Qt::AlignRight);
    auto* row = new QHBoxLayout(inner);
    row->addWidget(ProgramIcon);
    row->addLayout(text, 1);

    CtrlSplash = new QTimer(this);
    CtrlSplash->setObjectName(QStringLiteral("CtrlSplash"));
    CtrlSplash->setInterval(SplashMs);
    CtrlSplash->setSingleShot(true);
    connect(CtrlSplash, &QTimer::timeout, this, &TDAbout::CtrlSplashTimer);
    connect(OKButton, &QPushButton::clicked, this, &TDAbout::OKButtonClick);
}

void TDAbout::ShowCentred() {
    // The splash takes neither the focus nor the mouse: the main window under it is
    // usable at once. The About box takes the keyboard, so Enter or Esc closes it.
    setAttribute(Qt::WA_ShowWithoutActivating, firstShowing);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, firstShowing);
    setWindowFlag(Qt::WindowTransparentForInput, firstShowing);
    // Centred on the screen of the main window, not always on the first screen.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    // With no parent, or a parent not yet on a screen, the primary screen is used. If there is no
    // screen at all, the position stays as it is.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
    show();
    // The splash neither takes focus nor raises itself.
    if (firstShowing)
        return;
    OKButton->setFocus();
    // Once the window system has the window: asked for before, the request can be lost.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
}

void TDAbout::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // During the splash these keys fall through to QWidget's handling.
        if (!firstShowing) {
            OKButtonClick();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void TDAbout::showEvent(QShowEvent* event) {
    // Every show restarts the timer, so an About box left alone hides itself after AboutMs.
    FormShow();
    QWidget::showEvent(event);
}

void TDAbout::FormShow() {
    if (!firstShowing)
        CtrlSplash->setInterval(AboutMs);
    CtrlSplash->start();
}

void TDAbout::CtrlSplashTimer() {
    // This runs whenever the timer ends a showing, splash or About box alike, so the update check
    // is made each time.
    CtrlSplash->stop();
    OKButton->show();
    hide();
    // Set after hiding, so the next ShowCentred treats the window as the About box.
    firstShowing = false;
    if (settings->UpdateDue(60, 8))
        askForUpdate();
}

// Asked without a loop of its own, so the main window's start-up and events run on; a
// question already open in the dialog is answered first.
void TDAbout::askForUpdate() {
    // Another question is open in the shared dialog. A queued single-shot connection retries once
    // that question has fully finished, so Prepare does not overwrite it.
    if (choice->isVisible()) {
        connect(choice, &QDialog::finished, this, &TDAbout::askForUpdate,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    choice->Prepare(QStringLiteral("Check for Updates"),
                    QStringLiteral("Vistorn is an evolving program, with bug fixes and new "
                                   "features added from time to time. Would you like to check "
                                   "the web for a free update for the program?"),
                    QStringLiteral("Check Updates|No Thanks"));
    // Single-shot, so this handler does not react to later questions put through the same dialog.
    // Closing without a button leaves Chosen empty, and then no page is opened.
    connect(
        choice, &QDialog::finished, this,
        [this] {
            if (choice->Chosen() == QLatin1String("Check Updates"))
                OpenUpdatesPage(this);
        },
        Qt::SingleShotConnection);
    // open() returns at once, and the answer arrives through finished.
    choice->open();
}

void TDAbout::OKButtonClick() {
    // Stopping the timer keeps it from firing after a manual close and running CtrlSplashTimer
    // with its update check.
    CtrlSplash->stop();
    hide();
}

} // namespace vistorn
