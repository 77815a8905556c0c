#pragma once
// The open folder as the main window shows it: its images in file-manager
// order, one strip item each, the current image in the viewer, and the slide
// timer that steps through them in the window. Opening a folder lists it at once;
// the thumbnails are then asked of the cache a slice at a time from the event
// loop, so the window stays responsive and a second folder change or a close
// simply stops the slices. The group is freed from the event loop after Release.

#include "files/ImageOrder.h"
#include "thumbs/ThumbRequestOrder.h"
#include "thumbs/ThumbSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTimer;

namespace vistorn {

class KvImageCache;
class KvImageEn;
class TakenDates;

namespace widgets {
class ImageView;
class ThumbStrip;
} // namespace widgets

// ThumbWidth, ThumbHeight and ThumbQuality come from ThumbSettings: 96 x 96, quality 80.
class KvImageGroup : public QObject, public ThumbSettings {
    Q_OBJECT
public:
    explicit KvImageGroup(const QString& cacheFolder, QObject* parent = nullptr);

    // Shows images in `view` through `image` (one is made when none is given).
    void Attach(widgets::ImageView* view, widgets::ThumbStrip* strip, KvImageEn* image = nullptr);
    void SetThumbSettings(int width, int height, int maxCacheSize, int quality);
    void ApplyThumbSettings(int width, int height, const QString& font, int maxCacheSize,
                            int quality);
    void SetThumbFont(const QString& font);
    // Whether JPEG thumbnails may come from their camera's preview. Turning it off with
    // `remakeCache` empties the cache and fills the folder again, so no stale preview stays.
    void SetCameraThumbnails(bool use, bool remakeCache);
    // Lists the images of `folder` ("" for none) into the strip; none is current afterwards.
    // Their thumbnails are requested afterwards, from the event loop (Filling).
    void OpenFolder(const QString& folder, bool subfolders = false);
    // Thumbnails of the open folder not yet requested, or requested and not yet back.
    bool Filling() const;
    // The order the images are listed in (by name unless set). Setting another sorts the
    // open folder again, keeping the selected image selected and in view, and its strip
    // items with their thumbnails; the date-taken order comes once every date is read.
    void SetSortOrder(SortOrder order, bool reverse);
    SortOrder Order() const { return sortOrder; }
    bool Reversed() const { return sortReverse; }
    // The open folder is listed by name while the dates for the date-taken order are read.
    bool Sorting() const;
    void AddImage(const QString& name);
    void SelectImage(QObject* sender, int index);
    void NextImage();
    void PrevImage();
    void StartShow();
    void StopShow();
    // Whether the slide timer runs (a show cannot start in an empty folder or a hidden view).
    bool Playing() const;
    // Renames an image (-1: the current one); with `ask`, the user is asked for the name.
    // Returns whether the file was renamed; a refused or failed rename changes nothing.
    bool RenameImage(const QString& newName, int index, bool ask);
    // Deletes an image file (-1: the current one); returns whether it was deleted. The
    // viewer's unsaved edits of it go with it, and stay when the file could not be deleted.
    // A delete for good cannot be undone: the trashed image remembered before is forgotten.
    bool DeleteImage(int index);
    // Moves an image file (-1: the current one) to the Trash and remembers it for
    // UndoDelete. When it cannot be moved nothing is told: the file, the strip and the edits
    // stay, `why` (when given) says why, and false is returned.
    bool TrashImage(int index, QString* why = nullptr);
    // Whether the last trashed image can be put back: it was moved to the Trash since this
    // folder was opened, and no delete happened after it.
    bool CanUndoDelete() const { return trashed.has_value(); }
    // Puts the last trashed image back where it was, never over a file that has taken its
    // name meanwhile, back at its place in the strip, selected and shown. An unsaved edit
    // of the image shown is settled first through SettleBeforeMove. Returns whether it was
    // put back; when not, the user has been told why and the copy stays in the Trash.
    bool UndoDelete();
    void RefreshImage(int index);
    // The program has written `path` (a saved edit, Save As): its thumbnail and cache
    // entries are remade even when its time and size look unchanged, at once when it is
    // listed in the open folder, otherwise when its folder is next opened.
    void FileWritten(const QString& path);
    // Ends the group: stops the fill, saves the cache and frees the group from the event
    // loop, so a caller below this call may still return through it.
    void Release();

    // A file of the open folder that the scan passed over because its name has no image
    // extension is listed after the others when its content is an image; returns its index,
    // or -1 when it is no image of the open folder.
    int IncludeImage(const QString& path);

    // Whether a file name has the extension of an image the program reads.
    static bool IsImageName(const QString& name);
    // Whether a file's first bytes are those of an image format the program reads.
    static bool IsImageContent(const QString& path);

    KvImageCache* Cache() const { return cache; }
    KvImageEn* ViewerImage() const { return viewerImage; }

    // Asked before the group moves to another image by itself (the slide show, an undone
    // delete), so an edit is settled, never dropped; false stops the move.
    std::function<bool()> SettleBeforeMove;

Q_SIGNALS:
    // The show stopped by itself: an edit was kept rather than settled, or the folder is empty.
    void ShowStopped();
    // CanUndoDelete() changed, or another trashed image is now the one it would put back.
    void UndoDeleteChanged();
    // The listed images were put in another order; CurrentIndex follows its image.
    void Reordered();

public:
    QString CacheFolder;
    QString Folder;
    QStringList Names;
    QStringList Files;
    int CurrentIndex = -1;
    QString CurrentFile;
    QString ThumbFont;
    int SlideDelay = 4000;
    int ImageDelay = 0;

private:
    ~KvImageGroup() override;
    void SlideTick();
    void appendImage(const QString& name);
    void appendImages(const QStringList& names);
    void layOutStrip();
    void requestThumbs();
    void resumeThumbs();
    void selectInStrip(int index);
    void prefetchNeighbours(int index, bool back);
    int resolve(int index) const;
    int indexOfFile(const QString& path) const;
    QString validatedNewName(const QString& oldName, const QString& newName) const;
    // Drops the listed image whose file has gone, its edits with it, and shows a neighbour.
    void removeListed(int index);
    // Lists an image of the open folder at `index`, moving those from there on down one.
    void insertImage(int index, const QString& name);
    void forgetTrashed();
    // The images of a folder just scanned, in the chosen order as far as it is known now.
    QStringList inOrderNow(const QStringList& names);
    // Sorts the listed images now, or reads their dates first for the date-taken order.
    void sortListed();
    void sortByDates(const QStringList& names, std::vector<ImageFacts> facts);
    // Moves the images into a new order: element i is the index of the image that goes i-th.
    void applyOrder(const QList<int>& order);

    // The image last moved to the Trash: where it was, its place in the strip, and the
    // path of its copy in the Trash.
    struct TrashedImage {
        QString path;
        int index = -1;
        QString pathInTrash;
    };
    std::optional<TrashedImage> trashed;

    KvImageCache* cache = nullptr;
    widgets::ImageView* viewer = nullptr;
    widgets::ThumbStrip* strip = nullptr;
    KvImageEn* viewerImage = nullptr;
    QTimer* slideTimer = nullptr;
    QTimer* thumbRequests = nullptr; // asks the cache for the next slice of thumbnails
    ThumbRequestOrder thumbOrder;    // which item's thumbnail is asked for next
    bool closing = false;
    bool suppressSelect = false;
    SortOrder sortOrder = SortOrder::Name;
    bool sortReverse = false;
    TakenDates* takenDates = nullptr; // the dates being read for the date-taken order
};

} // namespace vistorn
