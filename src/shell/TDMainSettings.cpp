// Options > Application Settings: the settings dialog, and applying what it stored.

#include "platform/Prompter.h"
#include "settings/KvApplication.h"
#include "shell/SettingRanges.h"
#include "shell/TDMain.h"
#include "shell/TDSettings.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ThumbStrip.h"

#include <QAction>

namespace vistorn {

void TDMain::wireSettings() {
    new TDSettings(application.get(), this);
    QAction* item = findChild<QAction*>(QStringLiteral("MThumbSettings"));
    item->setEnabled(true);
    platform::connectGuarded(item, &QAction::triggered, this, this, [this] {
        if (group)
            MThumbSettingsClick();
    });
}

void TDMain::MThumbSettingsClick() {
    auto* dialog = findChild<TDSettings*>(QStringLiteral("DSettings"));
    const bool saved = dialog->exec() == QDialog::Accepted;
    if (!group)
        return; // the session ended while the dialog was open
    const QString current = group->CurrentFile;
    if (dialog->ClearCacheRequested())
        clearThumbnailCache();
    if (saved) {
        group->ApplyThumbSettings(
            SaneThumbSide(application->GetInt(QStringLiteral("ThumbW"))),
            SaneThumbSide(application->GetInt(QStringLiteral("ThumbH"))),
            application->GetValue(QStringLiteral("Font")),
            application->GetInt(QStringLiteral("MaxCacheSize")),
            SaneThumbQuality(application->GetInt(QStringLiteral("ThumbQuality"))));
        group->SlideDelay = SaneSlideDelayMs(application->GetInt(QStringLiteral("Delay")));
        savePolicy = SaneSavePolicy(application->GetInt(QStringLiteral("ImageSavePolicy")));
    }
    keepCurrentAfterRefill(current);
}

// The open folder may still be filling: its outstanding thumbnail jobs are dropped
// (and the running ones waited for) by the cache before the files go, and the folder
// is then listed again so every thumbnail is made afresh into the empty cache.
void TDMain::clearThumbnailCache() {
    KvImageCache* cache = group->Cache();
    if (!cache)
        return;
    cache->Clear();
    group->OpenFolder(group->Folder);
}

// Refilling the strip leaves no image current; the one on screen stays current, without
// being read again, so an unsaved edit of it is neither lost nor moved.
void TDMain::keepCurrentAfterRefill(const QString& current) {
    if (!group || group->CurrentIndex >= 0 || current.isEmpty())
        return;
    const int index = int(group->Files.indexOf(current));
    if (index < 0)
        return;
    CtrlThumbs->setSelectedIndex(index);
    group->CurrentIndex = index;
    group->CurrentFile = current;
}

} // namespace vistorn
