#pragma once
// The frames of an animated GIF, WebP or PNG (APNG), composed one at a time onto the full
// canvas, for a player to show in turn. Only the canvas and what the format needs to compose
// the next frame are held, never all frames: each next() decodes one frame.

#include "imaging/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistorn::imaging {

struct AnimationFrame {
    Image canvas;    // the whole composed canvas, RGBA, transparent where nothing was drawn
    int delayMs = 0; // as the file stores it; see shownDelayMs
    int index = 0;   // 0-based
};

// How long a frame stays on screen: browsers show a delay under 20 ms as 100 ms, because
// files made for old players that ignored tiny delays would otherwise race.
int shownDelayMs(int storedMs) noexcept;

// Decodes an animation frame by frame, sequentially: rewind() starts again from the first
// frame. The canvas starts transparent and the background colour a file names is ignored,
// as browsers do. A decoder opened on a path reads GIF and APNG from the file as frames are
// decoded, holding only the current frame's data (WebP, whose library needs it whole, is read
// at open); one opened on bytes holds them. It is used by one thread at a time.
//
// open() reads the file's structure only and decodes no pixels. It throws ImagingError when
// the file cannot be read (CannotOpen), when an animation's canvas exceeds the pixel limit
// (TooLarge), or when a file that declares an animation is too damaged to reach its frames
// (Corrupt). A file too damaged to tell gives null, for the still decoder to report. A frame
// whose pixels turn out to be damaged, the first included, makes next() return false with a
// note; so does a file that stops inside a frame, after the frames before it.
//
// GIF: the logical screen grows to take in the first frame, as browsers do (a screen of
// 0 × 0 becomes the first frame's size); later frames are clipped to it. A NETSCAPE2.0 loop
// count N > 0 means N repeats after the first play, so loopCount() gives N + 1; no loop
// extension gives 1.
class AnimationDecoder {
public:
    // Null when the file holds no animation: a still image, a single frame, or a format
    // that cannot animate.
    static std::unique_ptr<AnimationDecoder> open(const std::string& path);
    static std::unique_ptr<AnimationDecoder> open(std::vector<std::uint8_t> bytes);

    virtual ~AnimationDecoder();
    AnimationDecoder(const AnimationDecoder&) = delete;
    AnimationDecoder& operator=(const AnimationDecoder&) = delete;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // The frames the file holds whole, found by a scan of its structure at open.
    int frameCount() const noexcept { return frameCount_; }
    // How many times to play the animation; 0 means forever.
    int loopCount() const noexcept { return loopCount_; }
    // The profile the frames' numbers are in, as the still decoders read it (null for sRGB,
    // and always for GIF); next() sets it on every frame's canvas.
    const IccProfile& sourceProfile() const noexcept { return sourceProfile_; }

    // Composes the next frame into `frame` (its canvas is reused when it has the right
    // shape). False at the end of the animation, or when a frame is damaged or the file ends
    // inside it; then note() says why and the last good frame is the animation's end.
    bool next(AnimationFrame& frame);
    // Back to before the first frame; clears the note.
    void rewind();
    // Empty unless a damaged or missing frame ended the animation, as a sentence for the
    // user with frames counted from 1: "Frame 7 is damaged: …", "Frame 7 is missing: the file
    // ends inside it." or "The file is damaged after frame 6."
    const std::string& note() const noexcept { return note_; }

protected:
    AnimationDecoder(int width, int height, int frameCount, int loopCount);
    void setSourceProfile(IccProfile profile) noexcept { sourceProfile_ = std::move(profile); }

    // Composes frame `index`, copies the canvas into `out` and gives the frame's stored
    // delay. Throws ImagingError for a damaged frame; false when the file holds no more.
    virtual bool composeNext(int index, Image& out, int& delayMs) = 0;
    virtual void restart() = 0;
    // Why the frames ended early when the file stops short of the last one it began (a
    // cut-short or damaged tail); empty when the file ended cleanly.
    virtual std::string endNote() const { return {}; }

private:
    int width_;
    int height_;
    int frameCount_;
    int loopCount_;
    int nextIndex_ = 0;
    bool ended_ = false;
    std::string note_;
    IccProfile sourceProfile_;
};

} // namespace vistorn::imaging
