#pragma once
// The open folder as the main window shows it: its images in file-manager
// order, one strip item each, the current image in the viewer, and the slide
// timer that steps through them in the window. Opening a folder lets window
// events run after every image, so a second folder change or a close can come
// in while a folder fills; the group frees itself only after such a scan unwinds.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

namespace vistorn {

class KvFindFiles;
class KvImageCache;
class KvImageEn;

namespace widgets {
class ImageView;
class ThumbStrip;
} // namespace widgets

class KvImageGroup : public QObject {
    Q_OBJECT
public:
    explicit KvImageGroup(const QString& cacheFolder);

    // Shows images in `view` through `image` (one is made when none is given).
    void Attach(widgets::ImageView* view, widgets::ThumbStrip* strip, KvImageEn* image = nullptr);
    void SetThumbSettings(int width, int height, int maxCacheSize, int quality);
    void ApplyThumbSettings(int width, int height, const QString& font, int maxCacheSize,
                            int quality);
    void SetThumbFont(const QString& font);
    // Lists the images of `folder` ("" for none) into the strip; none is current afterwards.
    void OpenFolder(const QString& folder, bool subfolders = false);
    void AddImage(const QString& name);
    void SelectImage(QObject* sender, int index);
    void NextImage();
    void PrevImage();
    void StartShow();
    void StopShow();
    // Renames an image (-1: the current one); with `ask`, the user is asked for the name.
    // Returns whether the file was renamed; a refused or failed rename changes nothing.
    bool RenameImage(const QString& newName, int index, bool ask);
    // Deletes an image file (-1: the current one); returns whether it was deleted.
    bool DeleteImage(int index);
    void RefreshImage(int index);
    // Ends the group: now, or once a scan running below this call has unwound.
    void Release();

    // Whether a file name has the extension of an image the program reads.
    static bool IsImageName(const QString& name);

    KvImageCache* Cache() const { return cache; }
    KvImageEn* ViewerImage() const { return viewerImage; }

    // Asked before the slide show moves on, so an edit is settled, never dropped;
    // false stops the show.
    std::function<bool()> SettleBeforeMove;

    QString CacheFolder;
    QString Folder;
    QStringList Names;
    QStringList Files;
    int CurrentIndex = -1;
    QString CurrentFile;
    int ThumbWidth = 96;
    int ThumbHeight = 96;
    int ThumbQuality = 80;
    QString ThumbFont;
    int SlideDelay = 4000;
    int ImageDelay = 0;

private:
    ~KvImageGroup() override;
    void SlideTick();
    void takeThumbValues(int width, int height, int quality);
    void layOutStrip();
    void releaseScanner();
    void selectInStrip(int index);
    void prefetchNeighbours(int index);
    int resolve(int index) const;
    QString validatedNewName(const QString& oldName, const QString& newName) const;

    KvImageCache* cache = nullptr;
    widgets::ImageView* viewer = nullptr;
    widgets::ThumbStrip* strip = nullptr;
    KvImageEn* viewerImage = nullptr;
    QTimer* slideTimer = nullptr;
    KvFindFiles* scanner = nullptr;
    int scanDepth = 0;
    QElapsedTimer sinceEvents;
    quint64 openings = 0; // counts OpenFolder calls, so an outdated one stops
    bool closing = false;
    bool suppressSelect = false;
};

} // namespace vistorn
