/*
 * A settings dialog named "DSettings", made once and reused. It offers thumbnail width, height and
 * quality, a cache-clear request, JPEG save quality, save policy and slide delay. FormShow loads
 * the lists from the KvApplication store each time the dialog is opened. BSaveClick writes every
 * list back and accepts, while Cancel rejects without writing. The cache button only sets a flag,
 * and the caller reads it after the dialog closes, whether the user saved or cancelled.
 */
#include "shell/TDSettings.h"

#include "settings/KvApplication.h"
#include "text/TextHelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace vistorn {

namespace {

// Width and height share this list, stored as text. A stored value missing from it, e.g. "100",
// leaves the list with no selection when the dialog opens.
const QStringList thumbSides = {"32",  "48",  "64",  "80",  "96",  "112", "128", "160",
                                "192", "224", "256", "288", "320", "352", "384"};

QComboBox* NamedList(const char* name, const QStringList& entries, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(entries);
    return list;
}

// An index outside the list leaves it without a selection.
void SelectIndex(QComboBox* list, int index) {
    // For example, index 5 in a three-entry list becomes -1, which clears the selection.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

TDSettings::TDSettings(KvApplication* applicationSettings, QWidget* parent)
    : QDialog(parent), settings(applicationSettings) {
    setObjectName(QStringLiteral("DSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    resize(332, 371);

    auto* thumbnails = new QGroupBox(QStringLiteral("Thumbnails"), this);
    DWidth = NamedList("DWidth", thumbSides, thumbnails);
    DHeight = NamedList("DHeight", thumbSides, thumbnails);
    // The selected position is stored as ThumbQuality: 0 is high and 2 is low.
    DQuality = NamedList("DQuality",
                         {"High (slow load times)", "Medium ", "Low (fast loads, poor images)"},
                         thumbnails);
    BClearCache = new QPushButton(QStringLiteral("Clear Thumbnail Cache"), thumbnails);
    BClearCache->setObjectName(QStringLiteral("BClearCache"));
    // With auto-default off, Enter falls through to the default Save button instead of clearing
    // the cache.
    BClearCache->setAutoDefault(false);
    auto* thumbForm = new QFormLayout(thumbnails);
    thumbForm->addRow(QStringLiteral("Width"), DWidth);
    thumbForm->addRow(QStringLiteral("Height"), DHeight);
    thumbForm->addRow(QStringLiteral("Quality"), DQuality);
    thumbForm->addRow(BClearCache);

    // The position, 0 to 4, is stored as ImageSaveQuality; FormShow falls back to 3 when the
    // stored text is not an integer.
    DImageSaveQuality = NamedList("DImageSaveQuality",
                                  {"Very Low Quality / Very Small File", "Low Quality / Small File",
                                   "Medium Quality / Medium Size", "High Quality / Large Size",
                                   "Very High Quality / Very Large Size"},
                                  this);
    // The position, 0 to 2, is stored as ImageSavePolicy, with a fallback of 0, "Always ask before
    // saving".
    DImageSavePolicy = NamedList(
        "DImageSavePolicy",
        {"Always ask before saving", "Ask only on lossy saves", "Don't ask, just save"}, this);
    // The entries are seconds from 3 to 15, so the list position is the delay minus 3.
    DDelay = NamedList(
        "DDelay", {"3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, this);

    BSave = new QPushButton(QStringLiteral("Save"), this);
    BSave->setObjectName(QStringLiteral("BSave"));
    BSave->setDefault(true);
    BCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BCancel->setObjectName(QStringLiteral("BCancel"));
    BCancel->setAutoDefault(false);

    auto* column = new QVBoxLayout(this);
    column->addWidget(thumbnails);
    column->addWidget(new QLabel(QStringLiteral("Image Save Quality (for modified JPEG images)")));
    column->addWidget(DImageSaveQuality);
    column->addWidget(new QLabel(QStringLiteral("Image Saving Policy (for modified images)")));
    column->addWidget(DImageSavePolicy);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("Slide Delay")));
    delayRow->addWidget(DDelay);
    delayRow->addStretch(1);
    column->addLayout(delayRow);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BSave);
    buttons->addWidget(BCancel);
    column->addLayout(buttons);

    // Only the user's own choice of a width moves the height; FormShow's does not.
    connect(DWidth, &QComboBox::activated, this, &TDSettings::DWidthChange);
    connect(BClearCache, &QPushButton::clicked, this, &TDSettings::BClearCacheClick);
    connect(BSave, &QPushButton::clicked, this, &TDSettings::BSaveClick);
    // Cancel writes nothing, but a cache-clear request already made stays set for the caller.
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDSettings::showEvent(QShowEvent* event) {
    // Filled when it is opened, not when the desktop shows it again after minimising,
    // which would undo the user's unsaved choices.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TDSettings::FormShow() {
    // The flag is reset on every opening, so an earlier request is not carried into a new session
    // of the dialog.
    clearCache = false;
    // findText returns -1 for text not in the list, which leaves the list unselected.
    DWidth->setCurrentIndex(DWidth->findText(settings->GetValue(QStringLiteral("ThumbW"))));
    DHeight->setCurrentIndex(DHeight->findText(settings->GetValue(QStringLiteral("ThumbH"))));
    SelectIndex(DImageSaveQuality,
                StrToInt(settings->GetValue(QStringLiteral("ImageSaveQuality"))).value_or(3));
    SelectIndex(DImageSavePolicy,
                StrToInt(settings->GetValue(QStringLiteral("ImageSavePolicy"))).value_or(0));
    // GetInt has no fallback here, and an out-of-range number leaves the list unselected.
    SelectIndex(DQuality, settings->GetInt(QStringLiteral("ThumbQuality")));
    const QString delay = QStringLiteral("Delay");
    // Counted in 64 bits, so the smallest stored integer does not wrap round into the list.
    const qint64 delayIndex = settings->HasKey(delay) ? qint64(settings->GetInt(delay)) - 3 : 3;
    // Worked cases: a stored 7 gives index 4, shown as "7". A missing key gives index 3, shown as
    // "6". A stored 20 gives 17, which is clamped to 13, the count, and SelectIndex then turns it
    // into no selection.
    SelectIndex(DDelay, int(std::clamp<qint64>(delayIndex, -1, DDelay->count())));
}

void TDSettings::DWidthChange(int index) {
    // The height list holds the same entries as the width list, so the same index picks the same
    // value. The height can still be changed afterwards.
    DHeight->setCurrentIndex(index);
}

void TDSettings::BClearCacheClick() {
    // Only a flag is set here; the cache is cleared by the caller once the dialog has closed.
    clearCache = true;
}

void TDSettings::BSaveClick() {
    settings->SetValue(QStringLiteral("ThumbW"), DWidth->currentText());
    settings->SetValue(QStringLiteral("ThumbH"), DHeight->currentText());
    settings->SetInt(QStringLiteral("ImageSaveQuality"), DImageSaveQuality->currentIndex());
    settings->SetInt(QStringLiteral("ImageSavePolicy"), DImageSavePolicy->currentIndex());
    settings->SetInt(QStringLiteral("ThumbQuality"), DQuality->currentIndex());
    // The list position is converted back to seconds, e.g. index 4 is stored as 7.
    settings->SetInt(QStringLiteral("Delay"), DDelay->currentIndex() + 3);
    accept();
}

} // namespace vistorn
