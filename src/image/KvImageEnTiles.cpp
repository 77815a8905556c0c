// The picture too large to hold whole (TiledPicture.h): shown fitted, its detail read into a
// scratch file behind it, turned and flipped in view as a JPEG's lossless save will write
// it, and refused, with the reason, to what needs it whole.

#include "image/KvImageEn.h"
#include "image/TiledPicture.h"
#include "imaging/Geometry.h"
#include "imaging/Imaging.h"
#include "imaging/Limits.h"
#include "imaging/ShrinkOnLoad.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "widgets/ImageView.h"

#include <QFileInfo>

namespace vistorn {

// The viewport's size times the device pixel ratio is the box in device pixels that the decode
// fits its own picture into when `decoded.shown` is null.
void KvImageEn::showTiled(const DecodedImage& decoded) {
    tiled = std::make_shared<TiledPicture>(FileName, decoded.shown, decoded.fullSize,
                                           View->viewport()->size() * View->devicePixelRatioF());
    // Shown at once, before the full read ends; with no fitted picture yet the view gets a null
    // copy until FittedReady shows the one the decode made.
    showTurned();
    connect(tiled.get(), &TiledPicture::FittedReady, this, [this] { showTurned(); });
    const QString name = platform::shownName(QFileInfo(FileName).fileName());
    // `name` is worked out once and captured by value, so each progress note reuses it.
    connect(tiled.get(), &TiledPicture::Progress, this, [this, name](int percent) {
        Q_EMIT LoadNote(QStringLiteral("Reading \"%1\" at full resolution: %2 % (Esc cancels)")
                            .arg(name)
                            .arg(percent));
    });
    // An empty note clears the progress line once the scratch file is complete.
    connect(tiled.get(), &TiledPicture::Decoded, this, [this] { Q_EMIT LoadNote({}); });
    connect(tiled.get(), &TiledPicture::Failed, this,
            [this, name](const QString& reason, bool cancelled) {
                // With nothing shown yet (its fitted picture was to come from this read), the
                // file could not be shown at all.
                const bool nothingShown = tiled->Fitted().isNull();
                // A cancel is never reported as a failed load; a failure after a fitted picture
                // was shown leaves that picture on screen and only notes the missing detail.
                if (nothingShown && !cancelled) {
                    loadError = reason;
                    const QString message =
                        QStringLiteral("Cannot show \"%1\": %2").arg(name, reason);
                    View->setMessage(message);
                    Q_EMIT LoadNote(message);
                    Q_EMIT LoadFailed(FileName, message);
                    return;
                }
                Q_EMIT LoadNote(
                    cancelled ? (nothingShown ? QStringLiteral("\"%1\" is not shown: reading it "
                                                               "was cancelled.")
                                              : QStringLiteral("\"%1\" is shown without its full "
                                                               "detail: reading it was cancelled."))
                                    .arg(name)
                              : QStringLiteral("Cannot show \"%1\" at full resolution: %2")
                                    .arg(name, reason));
            });
    // Clears any note still showing from an earlier load.
    Q_EMIT LoadNote({});
}

// Both calls read the turn set by SetTurn, so the fitted copy, the size and the tiles are shown in
// the same orientation.
void KvImageEn::showTurned() {
    View->setFittedCopy(tiled->Fitted(), tiled->Size());
    View->setTiles(tiled);
}

// Only a JPEG's quarter turns and flips are recorded for a picture this large, since SaveLossless
// can write just those; false makes Act show the refusal instead.
bool KvImageEn::turnTiled(const QString& action) {
    const std::optional<imaging::ImageHeader> header =
        imaging::peekImage(platform::nativePath(FileName));
    // A file whose header cannot be read is treated as not a JPEG.
    if (!header || header->format != imaging::ImageFormat::Jpeg)
        return false;
    std::optional<EditStep> step;
    if (action == QLatin1String("RotateRight"))
        step = EditStep::Turn(1);
    else if (action == QLatin1String("RotateLeft"))
        step = EditStep::Turn(3);
    else if (action == QLatin1String("FlipHoriz") || action == QLatin1String("FlipVert"))
        step = EditStep::Flip(action == QLatin1String("FlipHoriz"));
    else
        return false;
    // The step is recorded like any other, so Undo, Redo and SaveLossless see it.
    history.Add(*step, nullptr, nullptr); // the steps alone: no pixels are held
    turnTilesAsRecorded();
    editsChanged();
    return true;
}

// Every recorded step is replayed from orientation 1 instead of applying only the newest, so the
// result is also right after Undo or Redo.
void KvImageEn::turnTilesAsRecorded() {
    // The steps so far, each as the orientation it applies, give the one the tiles are read in.
    int orientation = 1;
    for (const EditStep& step : Edits().Steps()) {
        // EXIF orientations for 0 to 3 clockwise quarter turns: Turn(1) gives 6, Turn(3) gives 8.
        static constexpr int clockwise[] = {1, 6, 3, 8}; // by quarter turns
        // Any step that is not a Turn is taken as a flip: 2 mirrors left to right, 4 top to
        // bottom.
        const int applied = step.kind == EditStep::Kind::Turn ? clockwise[step.quarterTurns % 4]
                            : step.horizontal                 ? 2
                                                              : 4;
        orientation = imaging::combineOrientations(orientation, applied);
    }
    // SetTurn drops the tiles made in the old orientation, so the view asks for them again.
    tiled->SetTurn(orientation);
    showTurned();
}

// Disconnecting before Cancel keeps the Failed signal that the cancel leads to from reaching this
// object's handlers.
void KvImageEn::dropTiles() {
    if (!tiled)
        return;
    tiled->disconnect(this);
    tiled->Cancel();
    // The view is cleared of the tiles before the pointer is released, so it does not draw from
    // this source again.
    View->setTiles(nullptr);
    tiled.reset();
}

// Only a decode still running is cancelled; Failed follows with `cancelled` set.
void KvImageEn::CancelFullResolution() {
    if (tiled && tiled->Decoding())
        tiled->Cancel();
}

bool KvImageEn::ReadingFullResolution() const {
    return tiled && tiled->Decoding();
}

// With no tiled picture there is nothing to wait for, so it counts as settled.
bool KvImageEn::TilesSettled() const {
    return !tiled || tiled->Settled();
}

// The size is taken as turned; a turn swaps width and height but keeps their product. The 64-bit
// product matters: 60000 × 60000 is 3.6 billion, beyond an int.
bool KvImageEn::TooLargeForMemory() const {
    const QSize size = tiled ? tiled->Size() : QSize();
    return tiled &&
           std::uint64_t(size.width()) * std::uint64_t(size.height()) > imaging::pixelLimit();
}

// Returns true after telling the user why, and callers return at once; megapixels print with no
// decimals, so 30000 × 20000 shows as 600.
bool KvImageEn::RefuseWhenTooLarge(const QString& title) {
    if (!TooLargeForMemory())
        return false;
    const QSize size = tiled->Size();
    const double megapixels = double(size.width()) * size.height() / 1e6;
    platform::Prompter::tell(
        View->window(), platform::Prompt::Kind::Information, title,
        QStringLiteral("\"%1\" has %2 megapixels: too many to edit, save in another form or "
                       "print, which need the whole picture in memory (up to %3 megapixels). "
                       "It can still be viewed at any zoom.")
            .arg(platform::shownName(QFileInfo(FileName).fileName()))
            .arg(megapixels, 0, 'f', 0)
            .arg(double(imaging::pixelLimit()) / 1e6, 0, 'f', 0));
    return true;
}

} // namespace vistorn
