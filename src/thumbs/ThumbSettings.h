#pragma once
// The thumbnail size and quality, as the group and the cache each hold them under the names
// the settings and the shell read. Settings arrive with "not set" as a size of 0 or less and a
// quality below 0; taking them over keeps the held value for those.

namespace vistorn {

struct ThumbSettings {
    ThumbSettings(int width, int height, int quality)
        : ThumbWidth(width), ThumbHeight(height), ThumbQuality(quality) {}

    // Takes the values that are set: a positive size, a quality of 0 or more. Returns whether
    // any of them differed from the one held.
    bool TakeThumbValues(int width, int height, int quality) {
        const bool changed = (width > 0 && width != ThumbWidth) ||
                             (height > 0 && height != ThumbHeight) ||
                             (quality >= 0 && quality != ThumbQuality);
        if (width > 0)
            ThumbWidth = width;
        if (height > 0)
            ThumbHeight = height;
        if (quality >= 0)
            ThumbQuality = quality;
        return changed;
    }

    int ThumbWidth;
    int ThumbHeight;
    int ThumbQuality;
    // A JPEG's thumbnail may come from the preview its camera stored (app.inf CameraThumbnails).
    bool CameraThumbnails = true;
};

} // namespace vistorn
