#pragma once
// The main window: navigator, thumbnail strip and viewer panes, and the
// sequences that run when it starts, changes folders and closes.

#include <QMainWindow>
#include <memory>

class QComboBox;
class QLabel;
class QSplitter;
class QTimer;
class QToolButton;

namespace vistorn {

class KvApplication;
class KvImageEn;
class KvImageGroup;
class TDShowFull;

namespace widgets {
class FolderLink;
class FolderTree;
class ImageView;
class PlacesDropdown;
class ThumbStrip;
} // namespace widgets

class TDMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TDMain(QWidget* parent = nullptr);
    ~TDMain() override;

    // A folder, or an image whose folder opens with it selected, shown at start
    // in place of the stored folder.
    void SetStartPath(const QString& path);
    // Opens a folder, or an image's folder with that image shown, as a drop on the window does.
    void OpenPath(const QString& path);

    // Closes as the close button does but asks nothing: an unsaved edit is left unsaved
    // and open dialogs are dismissed. For a logout or a termination signal.
    void EndSession();

    static QString Caption();
    static QString ClosingCaption();

    KvApplication* Application() const { return application.get(); }
    KvImageGroup* Group() const { return group; }
    KvImageEn* Viewer() const { return viewer; }
    TDShowFull* ShowFull() const { return DShowFull; }

    // Settles an unsaved edit of the current image by the save policy; true when the
    // caller may go on.
    bool SettleChanges(bool ask, bool allowCancel);
    QString CurrentFolder() const { return currentFolder; }
    bool Starting() const { return starting; }
    int SavePolicy() const { return savePolicy; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildPanes();
    void buildToolbar(QWidget* panel);
    void buildMenu();
    QToolButton* addToolButton(QWidget* panel, const char* name, const char* hint);

    void FormCreate();
    void FormShow();
    void CtrlStartTimerTimer();
    void finishStart(bool restoreLayout);
    void CtrlDirChange();
    void CtrlThumbsImageSelect(QObject* sender, int index);
    bool FormCloseQuery();
    void CtrlCloseTimerTimer();
    void FormClose();
    void FormDestroy();

    void wireViewerCommands();
    void wireModeButtons();
    void wireHelp();
    void wireAbout();
    void BPrevClick();
    void BNextClick();
    void BPlayClick();
    void BFullScreenClick();
    void MPlayClick();
    void showPlaying();
    void BSelModeChange();
    void CtrlImageMouseUp(Qt::MouseButton button);
    void CtrlSelTimerTimer();
    void BBrightenClick();
    void BDarkenClick();
    void MReloadImageClick();
    void MSaveImageClick();
    void BDeleteClick();
    // Deletes the current image after asking: to the Trash, or for good (Shift+Delete, or
    // when the Trash refuses it and the user agrees).
    void deleteCurrentImage(bool toTrash);
    // The Options menu's switch between the two (stored in app.inf).
    void wireDeleteToTrash();
    void MnuRenameClick();
    void MSaveImageAsClick(), wireSaveAs();
    void wireSettings();
    void MThumbSettingsClick();
    void clearThumbnailCache();
    void keepCurrentAfterRefill(const QString& current);
    void wireAppearance();
    void BSetColorClick();
    void SetColors(const QString& which);
    void BSetFontClick();
    void wirePrint();
    // The monitor's profile and the Color Management switch (TDMainColour.cpp).
    void wireColourManagement();
    void showColoursAgain();
    // Thumbnails from camera previews, and their switch (TDMainCameraThumbnails.cpp).
    void wireCameraThumbnails();
    void MPrintImageClick();
    void showZoomInList();
    // Pause and step an animated picture (TDMainAnimation.cpp).
    void wireAnimationControls();
    void showAnimationState();
    // Undo and Redo of edits, and Undo Delete (TDMainUndo.cpp).
    void wireUndo();
    void showUndo();
    // The Show menu's sort orders and Reverse Order, stored in app.inf (TDMainSort.cpp).
    void wireSortOrders();
    // The Image Information panel beside the viewer, and its switch (TDMainInformation.cpp).
    void wireInformation();

    void applyStoredAppearance();
    void applyNavigatorFont(const QString& fontString);
    void applyNavigatorColor(qint32 code);
    void applyShowColor(qint32 code);
    void storeWindowKeys();
    void openStartFolder();
    void showFirstImage();
    bool showImageFile(const QString& file);
    void reportSettingsError(const QString& message);
    void showThumbnailProgress(int done, int total);
    void showStatusNote(const QString& note, bool aboutImage);

    std::unique_ptr<KvApplication> application;
    KvImageGroup* group = nullptr; // frees itself through Release
    KvImageEn* viewer = nullptr;
    bool starting = true;
    bool startTimerRan = false; // the window and its folder were restored from the settings
    bool returningToFolder = false;
    int savePolicy = 0;
    bool deleteToTrash = false;
    QString currentFolder;
    QString startPath;
    QString startImage;
    bool shownOnce = false;
    bool settingsErrorShown = false;
    bool endingSession = false;
    qint32 navFontColor = 0;
    qint32 navColor = 0;
    qint32 showColor = 0;

    QWidget* PnlMain = nullptr;
    QWidget* PnlNav = nullptr;
    QWidget* PnlDir = nullptr;
    widgets::PlacesDropdown* CtrlDirDropdown = nullptr;
    widgets::FolderTree* CtrlDir = nullptr;
    widgets::FolderLink* CtrlDirLink = nullptr;
    QSplitter* CtrlSplitNav = nullptr;
    widgets::ThumbStrip* CtrlThumbs = nullptr;
    QSplitter* CtrlSplitMain = nullptr;
    QWidget* PnlSlide = nullptr;
    QWidget* PnlImageControls = nullptr;
    widgets::ImageView* CtrlImage = nullptr;
    QComboBox* DZoom = nullptr;
    QTimer* CtrlStartTimer = nullptr;
    QTimer* CtrlCloseTimer = nullptr;
    QTimer* CtrlSelTimer = nullptr;
    QMetaObject::Connection dirChangeConnection;
    TDShowFull* DShowFull = nullptr; // made at start-up, kept for the run
    // Notes that must outlast the thumbnail progress: a permanent part of the status bar.
    QLabel* LStatusNote = nullptr;
    // "frame 3 of 12" while an animated picture is shown.
    QLabel* LFrameNote = nullptr;
    bool imageNoteShown = false;
};

} // namespace vistorn
