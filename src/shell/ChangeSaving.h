#pragma once
// Settling the edits of the current image by the save policy: asking or not,
// writing a JPEG's quarter turns and flips losslessly, re-encoding otherwise.

#include <QString>

class QWidget;

namespace vistorn {

class KvImageEn;
class KvImageGroup;

enum class SavePolicy { AlwaysAsk = 0, AskOnLossy = 1, NeverAsk = 2 };

// Whether the user is asked before the edit is saved.
bool ShouldAsk(int savePolicy, bool contentKept, bool losslessJpeg, bool isJpeg, bool ask);

// Sets the viewer's JPEG quality and smoothing from a quality level 0..4; other levels set nothing.
void ApplySaveQualityLevel(KvImageEn& viewer, int level);

struct ChangeSaving {
    KvImageEn* viewer = nullptr;
    KvImageGroup* group = nullptr;
    int savePolicy = 0;
    int saveQualityLevel = 3;
    QWidget* parent = nullptr;

    // Settles the current image's edits; true when the caller may go on. False when the
    // user cancelled or kept an edit that could not be saved (the edits and the file are
    // then as they were).
    bool SettleChanges(bool ask, bool allowCancel) const;

private:
    // Tells why the edit cannot be saved and offers to discard it; true when discarded.
    bool refuse(const QString& why) const;
};

} // namespace vistorn
