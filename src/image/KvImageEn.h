#pragma once
// The image of an image view: loads, shows, edits and saves it, binds a
// form's edit buttons, menu items and zoom list by their names, and keeps the
// edit state that decides how a change is written back to the file.

#include "image/DecodedImage.h"
#include "image/EditHistory.h"
#include "image/KvImage.h"
#include "imaging/FileStamp.h"
#include "imaging/Image.h"
#include "imaging/ImageSaver.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <memory>

class QComboBox;
class QSlider;

namespace vistorn {

class TiledPicture;

namespace widgets {
class AnimationPlayer;
class ImageView;
} // namespace widgets

class KvImageEn : public QObject, public KvImage {
    Q_OBJECT
public:
    // The edits a bound control can name (prefix + action + suffix).
    static const QString ActionNames;

    explicit KvImageEn(widgets::ImageView* view, QObject* parent = nullptr);
    // A decode still running is cancelled and its watcher let go before the binding goes.
    ~KvImageEn() override;

    void BindControls(QObject* owner, const QString& nameSuffix, const QString& buttonPrefix,
                      const QString& menuPrefix);
    void ActionClick(QObject* sender);
    // Performs one named edit ("Crop", "RotateRight", "RotateLeft", "FlipHoriz", ... or the
    // same name ending in "P") and records it.
    void Act(const QString& name);
    void ZoomChanged();
    void NotifyChanged();
    // Forgets the edits (they were saved, or let go); the picture stays as it is shown.
    void ClearEdits();
    // Steps back or forward through the edits not yet saved; undoing them all shows the
    // picture as loaded, with nothing left to save.
    bool CanUndo() const { return history.CanUndo(); }
    bool CanRedo() const { return history.CanRedo(); }
    void Undo();
    void Redo();
    // Gamma correction of the picture (1.2 brightens, 0.8 darkens).
    void ApplyGamma(double gamma);

    void ShowSelection(const SelectionRect& rect) override;
    void Reload() override;
    void Load(const QString& fileName) override;
    void Save(const QString& fileName) override;
    // Saves in the format that `extension` names, whatever the file is called: a file
    // keeps the format it holds when an edit is written back.
    // `lossless` asks formats that have both kinds (WebP) for the lossless one.
    void SaveInFormat(const QString& fileName, const std::string& extension, bool lossless = false);
    void SaveLossless(const QString& fileName) override;
    void GetInfo(QStringList& lines) override;
    void GetDetails(int& width, int& height, int& colorDepth, qint64& fileSize) override;
    void GetSize(int& width, int& height) override;
    int ColorCount() override;
    qint64 BitmapHandle() override;
    void SetJpegOptions(int quality, int smoothing) override;
    void GetJpegOptions(int& quality, int& smoothing) override;
    void Resample(int width, int height, bool keepAspect, const QString& filter) override;
    void RotateBy(int tenthsOfDegree) override;
    void SetControl(QWidget* control) override;
    void SetZoom(int percent) override;
    int GetZoom() override;
    // "Hand", "Zoom" and "Rect" scroll, zoom into a box and select a rectangle; any other
    // name, the empty one included, leaves the left button doing nothing.
    void SetMouseMode(const QString& name) override;
    void SetViewSize(int, int, int, int width, int height) override;
    void ClearModified(QString& text) override;

    // Shows nothing (no current image); drops the edit record.
    void Blank();
    // Decodes these files ahead, so showing one of them next is immediate.
    void Prefetch(const QStringList& paths);
    // The files decoded ahead, the most wanted first.
    QStringList Prefetched() const { return prefetcher.Kept(); }
    // The decoded image at full size, waiting for its decode when it is still running;
    // empty when nothing is loaded or the file could not be decoded.
    const imaging::Image& Picture();
    // Draws the picture again from its pixels, as the monitor's colours now want it.
    void ShowAgain();
    // Replaces the picture after an edit and shows it; an animation stops on its frame.
    void SetPicture(imaging::Image picture);
    // The animation of the file shown (KvImageEnAnimation.cpp): it starts once the file's
    // first picture is shown, and each frame it shows becomes the picture, so edits and
    // Save Image As take the frame on screen. It plays nothing for a still.
    widgets::AnimationPlayer& Animation() { return *animation; }
    // "frame 3 of 12" while an animated file is shown; empty otherwise.
    QString FrameNote() const;
    // A picture too large to hold whole (KvImageEnTiles.cpp) is shown fitted while it is
    // read at full resolution into a scratch file for its detail; the user may stop that.
    void CancelFullResolution();
    bool ReadingFullResolution() const;
    // Whether every tile the last paint asked for is drawn (always, without tiles).
    bool TilesSettled() const;
    // Whether the picture shown has more pixels than may be decoded into memory.
    bool TooLargeForMemory() const;
    // Tells the user why the picture shown is too large for `title`'s work, which needs it
    // whole, and returns true; false when it can be done (Picture() then decodes it whole).
    bool RefuseWhenTooLarge(const QString& title);
    // Whether the current file ended early, so only part of it is shown.
    bool Incomplete() const { return incomplete; }
    // Why the current file could not be shown; empty when it could.
    QString LoadError() const { return loadError; }
    // Whether the file on disk is still the one loaded (or last saved) here.
    bool FileUnchanged() const;
    // The file shown was renamed from `oldPath`: it keeps its stamp under the new name, so
    // an unsaved edit is still saved into it.
    void FileRenamed(const QString& oldPath, const QString& newPath);

    widgets::ImageView* View = nullptr;
    bool ZoomSyncing = false;
    QObject* Owner = nullptr;
    QSlider* ZoomTrack = nullptr;
    QComboBox* ZoomList = nullptr;
    QString ButtonPrefix;
    QString MenuPrefix;
    QString NameSuffix;

    // The edits since the last load or settle, and what the save rules ask of them.
    const EditRecord& Edits() const { return history.Record(); }
    bool Modified() const { return Edits().Modified(); }
    bool ContentKept() const { return Edits().ContentKept(); }
    bool LosslessJpeg() const { return Edits().LosslessJpeg(); }
    int Rotation() const { return Edits().Rotation(); }
    bool FlipHoriz() const { return Edits().FlipHoriz(); }
    bool FlipVert() const { return Edits().FlipVert(); }

Q_SIGNALS:
    // The file chosen by Load could not be decoded; the message names it and says why.
    void LoadFailed(const QString& path, const QString& message);
    // After each load, and on Blank: what the user should be told of the image shown
    // (that it could not be shown, or only in part); empty when it loaded whole.
    void LoadNote(const QString& note);
    // An animation started, showed another frame, paused, resumed or stopped.
    void AnimationChanged();
    // Whether there is something to undo or redo may have changed.
    void HistoryChanged();

private:
    // Makes the step of the picture shown, shows it and records it.
    void applyEdit(const EditStep& step);
    void showStep(std::shared_ptr<const imaging::Image> shown);
    void editsChanged();
    void showCropGrid();
    void startDecode(const QString& path);
    void dropPending();
    void takeDecode();
    void showPreview(int resultIndex);
    void showPicture();
    void stampFile();
    void wireAnimation();
    void showAnimationFrame();
    void showTiled(const DecodedImage& decoded);
    void showTurned();
    // Records a quarter turn or flip of a JPEG picture too large to hold, which its file
    // takes losslessly; false for any other edit or file.
    bool turnTiled(const QString& action);
    void turnTilesAsRecorded();
    void dropTiles();

    // Shared with the QImage on screen, which draws from the same pixels; an edit makes a
    // new picture rather than changing this one.
    std::shared_ptr<const imaging::Image> picture;
    QFuture<DecodedImage> pending;
    QFutureWatcher<DecodedImage> pendingWatcher;
    QString loadError;
    bool incomplete = false;
    std::optional<imaging::FileStamp> loadedStamp;
    imaging::SaveOptions saveOptions;
    EditHistory history;
    Prefetcher prefetcher;
    QStringList deferredPrefetch;        // asked for while the picture was on its way
    std::shared_ptr<TiledPicture> tiled; // the picture shown when it is too large to hold
    // Last, so it stops (waiting for its jobs) before the rest goes.
    std::unique_ptr<widgets::AnimationPlayer> animation;
};

} // namespace vistorn
