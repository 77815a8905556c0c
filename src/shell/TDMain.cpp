#include "shell/TDMain.h"

#include "image/KvImageEn.h"
#include "platform/Prompter.h"
#include "settings/KvApplication.h"
#include "shell/SettingRanges.h"
#include "shell/TDAbout.h"
#include "shell/TDChoice.h"
#include "show/KvImageShow.h"
#include "show/TDShowFull.h"
#include "text/ColorCode.h"
#include "text/FontString.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/ImageView.h"
#include "widgets/PlacesDropdown.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

namespace vistorn {

namespace {
const QString keyDir = QStringLiteral("Dir");
const QString keyNavWidth = QStringLiteral("NavWidth");
const QString keyNavHeight = QStringLiteral("NavHeight");
const QString keyFont = QStringLiteral("Font");
const QString keyBackgroundColor = QStringLiteral("BackgroundColor");
const QString keyShowColor = QStringLiteral("ShowColor");
// Gives the first pane of a two-pane splitter its size, kept inside the splitter so
// neither pane vanishes; the second takes the rest.
void SetFirstPaneSize(QSplitter* splitter, int size) {
    const int total =
        (splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height()) -
        splitter->handleWidth();
    const int first = qBound(1, size, qMax(total - 1, 1));
    splitter->setSizes({first, qMax(total - first, 1)});
}

} // namespace

TDMain::TDMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("DMain"));
    resize(992, 678);
    setAcceptDrops(true);
    buildPanes();
    DShowFull = new TDShowFull(this);
    applyNavigatorColor(CodeFromColor(CtrlDir->palette().color(QPalette::Base)));
    applyShowColor(0);
    platform::connectGuarded(CtrlStartTimer, &QTimer::timeout, this, this,
                             [this] { CtrlStartTimerTimer(); });
    connect(CtrlCloseTimer, &QTimer::timeout, this, &TDMain::CtrlCloseTimerTimer);
    dirChangeConnection = platform::connectGuarded(CtrlDir, &widgets::FolderTree::folderChanged,
                                                   this, this, [this] { CtrlDirChange(); });
    QAction* exit = findChild<QAction*>(QStringLiteral("Exit1"));
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    wireHelp();
    FormCreate();
    wireSettings();
    new TDAbout(application.get(), new TDChoice(this), this);
    wireAppearance();
    wireAbout();
    wirePrint();
}

TDMain::~TDMain() {
    FormDestroy();
}

QString TDMain::Caption() {
    return QStringLiteral("Vistorn %1  -  free software under the GNU GPL")
        .arg(QCoreApplication::applicationVersion());
}

QString TDMain::ClosingCaption() {
    return QStringLiteral("  > > > > > > > >  CLOSING APPLICATION  < < < < < < < <  ");
}

void TDMain::SetStartPath(const QString& path) {
    const QFileInfo info(path);
    startImage = info.isDir() ? QString() : info.absoluteFilePath();
    startPath = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void TDMain::FormCreate() {
    starting = true;
    application = std::make_unique<KvApplication>(this);
    application->Load();
}

void TDMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce) {
        shownOnce = true;
        FormShow();
    }
}

void TDMain::FormShow() {
    setWindowTitle(Caption());
    findChild<TDAbout*>(QStringLiteral("DAbout"))->ShowCentred(); // the splash
    group = new KvImageGroup(AppDir() + QStringLiteral("cache/"), this);
    const bool hasDelay = application->HasKey(QStringLiteral("Delay"));
    group->SlideDelay =
        hasDelay ? SaneSlideDelayMs(application->GetInt(QStringLiteral("Delay"))) : 6000;
    viewer = new KvImageEn(CtrlImage, this);
    group->Attach(CtrlImage, CtrlThumbs, viewer);
    // Every thumbnail choice passes through the main window, which settles edits first.
    platform::connectGuarded(
        CtrlThumbs, &widgets::ThumbStrip::imageSelected, this, this,
        [this](QObject* sender, int index) { CtrlThumbsImageSelect(sender, index); });
    if (KvImageCache* cache = group->Cache()) {
        connect(cache, &KvImageCache::progress, this, &TDMain::showThumbnailProgress);
        if (cache->InMemoryOnly())
            showStatusNote(cache->InMemoryReason(), false);
        connect(cache, &KvImageCache::storeFailed, this,
                [this](const QString& note) { showStatusNote(note, false); });
    }
    connect(viewer, &KvImageEn::LoadNote, this,
            [this](const QString& note) { showStatusNote(note, true); });
    applyStoredAppearance();
    savePolicy = SaneSavePolicy(application->GetInt(QStringLiteral("ImageSavePolicy")));
    viewer->BindControls(this, QString(), QStringLiteral("B"), QStringLiteral("M"));
    wireViewerCommands();
    wireAnimationControls();
    wireUndo();
    wireSaveAs();
    wireColourManagement();
    wireCameraThumbnails();
    wireSortOrders();
    wireInformation();
    DZoom->setCurrentText(QStringLiteral("Fit"));
    viewer->ZoomChanged();
    findChild<QToolButton*>(QStringLiteral("BCrop"))->setEnabled(false);
    CtrlStartTimer->start();
    if (!application->LastError().isEmpty())
        QTimer::singleShot(0, this, [this] { reportSettingsError(application->LastError()); });
}

void TDMain::applyStoredAppearance() {
    if (application->HasKey(keyFont)) {
        try {
            applyNavigatorFont(application->GetValue(keyFont));
        } catch (const FontStringError& error) {
            // A damaged font line keeps the design font; the line itself stays in the file.
            qWarning("%s", error.what());
        }
    }
    if (application->HasKey(keyBackgroundColor))
        applyNavigatorColor(application->GetInt(keyBackgroundColor));
    if (application->HasKey(keyShowColor))
        applyShowColor(application->GetInt(keyShowColor));
}

void TDMain::applyNavigatorFont(const QString& fontString) {
    QFont font = CtrlDir->font();
    qint32 color = navFontColor;
    FontFromString(fontString, font, color);
    navFontColor = color;
    CtrlDir->setFont(font);
    QPalette palette = CtrlDir->palette();
    palette.setColor(QPalette::Text, ColorFromCode(color, palette));
    CtrlDir->setPalette(palette);
    // The drop-down's rows stay readable with a large tree font.
    if (font.pointSize() > 11)
        font.setPointSize(11);
    CtrlDirDropdown->setFont(font);
    group->ThumbFont = fontString;
}

void TDMain::applyNavigatorColor(qint32 code) {
    navColor = code;
    const QColor color = ColorFromCode(code, QApplication::palette());
    for (QWidget* widget :
         {static_cast<QWidget*>(CtrlDir), static_cast<QWidget*>(CtrlDirDropdown)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, color);
        widget->setPalette(palette);
    }
    CtrlThumbs->setStripColor(color);
    CtrlThumbs->setThumbColor(color);
}

void TDMain::applyShowColor(qint32 code) {
    showColor = code;
    CtrlImage->setBackgroundColor(ColorFromCode(code, QApplication::palette()));
    DShowFull->Show()->BackColor = code;
}

void TDMain::CtrlStartTimerTimer() {
    CtrlStartTimer->stop();
    if (!group)
        return; // the close began first
    startTimerRan = true;
    const bool restoreLayout = application->HasKey(keyNavHeight);
    if (!restoreLayout && startPath.isEmpty()) {
        starting = false; // first run: the user picks a folder
        return;
    }
    const QString folder = startPath.isEmpty() ? application->GetValue(keyDir) : startPath;
    if (QFileInfo(folder).isDir())
        CtrlDir->selectPath(folder);
    group->SetThumbSettings(SaneThumbSide(application->GetInt(QStringLiteral("ThumbW"))),
                            SaneThumbSide(application->GetInt(QStringLiteral("ThumbH"))),
                            application->GetInt(QStringLiteral("MaxCacheSize")),
                            SaneThumbQuality(application->GetInt(QStringLiteral("ThumbQuality"))));
    if (restoreLayout && application->HasKey(QStringLiteral("WindowWidth")))
        SetOuterGeometry(this, application->GetInt(QStringLiteral("WindowLeft")),
                         application->GetInt(QStringLiteral("WindowTop")),
                         application->GetInt(QStringLiteral("WindowWidth")),
                         application->GetInt(QStringLiteral("WindowHeight")));
    // The rest runs once the restored window has been laid out and painted.
    QTimer::singleShot(0, this, [this, restoreLayout] {
        platform::Prompter::guard(this, [&] { finishStart(restoreLayout); });
    });
}

void TDMain::finishStart(bool restoreLayout) {
    if (restoreLayout) {
        SetFirstPaneSize(CtrlSplitMain, application->GetInt(keyNavWidth));
        SetFirstPaneSize(CtrlSplitNav, application->GetInt(keyNavHeight));
    }
    if (!group)
        return; // a close request came in meanwhile
    openStartFolder();
    // Cleared even when no folder could be opened, or the navigator would stay dead for the run.
    starting = false;
}

void TDMain::openStartFolder() {
    group->OpenFolder(currentFolder);
    if (!group || currentFolder.isEmpty())
        return; // a close came in during the fill; the group is on its way out
    if (!showImageFile(startImage))
        showFirstImage();
}

void TDMain::showFirstImage() {
    if (currentFolder.isEmpty() || group->Files.isEmpty())
        return;
    CtrlThumbs->setSelectedIndex(0);
    group->SelectImage(CtrlThumbs, 0);
}

void TDMain::showThumbnailProgress(int done, int total) {
    if (done < total)
        statusBar()->showMessage(QStringLiteral("Thumbnails %1 of %2").arg(done).arg(total));
    else
        statusBar()->clearMessage();
}

// An image's note replaces whatever note stands; an image that loads whole clears only an
// image's note, so the one-time cache note stays until an image has news of its own.
void TDMain::showStatusNote(const QString& note, bool aboutImage) {
    if (aboutImage && note.isEmpty() && !imageNoteShown)
        return;
    if (!LStatusNote) {
        LStatusNote = new QLabel(statusBar());
        LStatusNote->setObjectName(QStringLiteral("LStatusNote"));
        LStatusNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addPermanentWidget(LStatusNote, 1);
    }
    LStatusNote->setText(note);
    LStatusNote->setToolTip(note);
    imageNoteShown = aboutImage && !note.isEmpty();
}

void TDMain::CtrlDirChange() {
    if (returningToFolder)
        return; // the navigator is being put back on the folder of a kept edit
    const QString chosen = AddBackslash(CtrlDir->selectedPath());
    if (group) {
        group->StopShow();
        showPlaying();
    }
    if (!group || starting) {
        currentFolder = chosen;
        return;
    }
    // An edit is settled before its image leaves the screen, never dropped or moved to another
    // file. One the user keeps (its save refused, then cancelled) keeps its folder open.
    if (viewer->Modified() && !SettleChanges(true, false)) {
        const QScopedValueRollback returning(returningToFolder, true);
        CtrlDir->selectPath(currentFolder);
        return;
    }
    currentFolder = chosen;
    group->OpenFolder(currentFolder);
    if (group) // a close during the fill has released it
        showFirstImage();
}

void TDMain::CtrlThumbsImageSelect(QObject* sender, int index) {
    if (!group)
        return; // closing
    if (viewer->Modified() && !SettleChanges(true, false)) {
        CtrlThumbs->setSelectedIndex(group->CurrentIndex); // the save failed: stay with the edit
        return;
    }
    group->SelectImage(sender, index);
}

void TDMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TDMain::FormCloseQuery() {
    // A dialog is open over the window and its caller still holds the group: it is
    // answered first (a session's end dismisses it itself).
    if (QApplication::activeModalWidget())
        return false;
    // Closing must not drop an unsaved edit either; Cancel keeps the window open.
    if (group && viewer->Modified() && !endingSession && !SettleChanges(true, true))
        return false;
    disconnect(dirChangeConnection);
    // A close within the start-up's first moments: the start must not run on without a group.
    CtrlStartTimer->stop();
    setWindowTitle(ClosingCaption());
    if (!group)
        return true;
    group->Release();
    group = nullptr;
    CtrlCloseTimer->start();
    return false;
}

void TDMain::EndSession() {
    endingSession = true;
    // A dialog's own event loop is below us; dismiss it and close once it has unwound.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(50, this, &TDMain::EndSession);
        return;
    }
    close();
}

void TDMain::CtrlCloseTimerTimer() {
    CtrlCloseTimer->stop();
    close();
}

void TDMain::storeWindowKeys() {
    const QRect frame = frameGeometry();
    application->SetInt(QStringLiteral("WindowLeft"), frame.x());
    application->SetInt(QStringLiteral("WindowTop"), frame.y());
    application->SetInt(QStringLiteral("WindowWidth"), frame.width());
    application->SetInt(QStringLiteral("WindowHeight"), frame.height());
    application->SetInt(keyNavWidth, PnlNav->width());
    application->SetInt(keyNavHeight, PnlDir->height());
    application->SetValue(keyDir, CtrlDir->selectedPath());
    application->SetValue(keyFont, FontToString(CtrlDir->font(), navFontColor));
    application->SetInt(keyBackgroundColor, navColor);
    application->SetInt(keyShowColor, showColor);
}

void TDMain::FormClose() {
    // Before the start restored the window and its folder, the stored ones still stand.
    if (IsNormalState(this) && startTimerRan)
        storeWindowKeys();
    if (!application->Save())
        reportSettingsError(application->LastError());
}

void TDMain::reportSettingsError(const QString& message) {
    if (settingsErrorShown)
        return; // one message per run is enough; the program goes on either way
    settingsErrorShown = true;
    if (endingSession) {
        std::fprintf(stderr, "vistorn: %s\n", qPrintable(message));
        return; // nobody is there to answer a message box
    }
    platform::Prompter::tell(this, platform::Prompt::Kind::Warning, QStringLiteral("Vistorn"),
                             message);
}

void TDMain::FormDestroy() {
    if (group)
        group->Release();
    group = nullptr;
}

} // namespace vistorn
