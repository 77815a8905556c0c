#pragma once
// The edits made to the picture on screen since it was loaded or last settled, one step
// each, and what they come to for the save: whether the file's content is kept (every step
// a quarter turn or a mirror), whether a JPEG may take them losslessly (crops too), and the
// net turn, mirrors and crop that write them. Plain values, so undo can replay steps.

#include "imaging/Geometry.h"
#include "imaging/JpegTransform.h"

#include <optional>
#include <vector>

namespace vistorn {

struct EditStep {
    enum class Kind { Turn, Flip, Crop, Gamma, Equalize, Resample, FreeRotate };
    Kind kind = Kind::Turn;
    int quarterTurns = 0;      // Turn: quarter turns clockwise, 1 to 3
    bool horizontal = false;   // Flip: left to right; otherwise top to bottom
    int x = 0, y = 0;          // Crop: the corner of the area kept
    int width = 0, height = 0; // Crop: the area kept; Resample: the new size
    double amount = 0;         // Gamma: the gamma; FreeRotate: degrees clockwise
    imaging::Filter filter = imaging::Filter::None; // Resample

    static EditStep Turn(int quarterTurns);
    static EditStep Flip(bool horizontal);
    static EditStep Crop(int x, int y, int width, int height);
    static EditStep Gamma(double gamma);
    static EditStep Equalize();
    static EditStep Resample(int width, int height, imaging::Filter filter);
    static EditStep FreeRotate(double degrees);

    // A quarter turn or a mirror: the picture's pixels are moved, none is changed.
    bool keepsContent() const { return kind == Kind::Turn || kind == Kind::Flip; }
};

class EditRecord {
public:
    // The size of the picture the first step is made of, which crops and turns are mapped in.
    void SetLoadedSize(int width, int height);
    void Add(const EditStep& step);
    // A new record starts: the file now holds what is shown, or the edits were let go.
    void Clear();

    const std::vector<EditStep>& Steps() const { return steps; }
    // Something was done since the last load or settle, even when it nets to nothing.
    bool Modified() const { return !steps.empty(); }
    // Every step is a quarter turn or a mirror; the save rules ask by both names.
    bool ContentKept() const { return changedPixels == 0 && !crop; }
    // Turns, mirrors and crops only, which a JPEG may take without loss when the crop's
    // corner falls on its block grid.
    bool LosslessJpeg() const { return changedPixels == 0; }
    // The net of the turns and mirrors: a turn counter-clockwise by this many degrees,
    // then the mirrors.
    int Rotation() const { return rotation; }
    bool FlipHoriz() const { return flipHoriz; }
    bool FlipVert() const { return flipVert; }
    // The area kept, in the picture as turned and mirrored; none when nothing was cropped.
    std::optional<imaging::LosslessCrop> Crop() const { return crop; }

private:
    void moveCrop(const EditStep& step);

    std::vector<EditStep> steps;
    int changedPixels = 0; // steps that are no turn or mirror
    int rotation = 0;
    bool flipHoriz = false;
    bool flipVert = false;
    int fullWidth = 0, fullHeight = 0; // the loaded picture, turned as the steps turned it
    std::optional<imaging::LosslessCrop> crop;
};

// The lossless steps that write a recorded rotation and flips into a file: the rotation
// first, then the mirrors. Both mirrors together are a half turn, and none at all is an
// empty list, so a net identity writes nothing.
std::vector<imaging::LosslessTransform> LosslessSteps(int rotation, bool flipHoriz, bool flipVert);
std::vector<imaging::LosslessTransform> LosslessSteps(const EditRecord& record);

} // namespace vistorn
