#pragma once
// The settings dialog: thumbnail size and quality, the save quality and policy for
// modified images and the slide delay. Save writes the choices into the settings;
// the main window applies them after the dialog has closed.

#include <QDialog>

class QComboBox;
class QPushButton;

namespace vistorn {

class KvApplication;

class TDSettings : public QDialog {
    Q_OBJECT
public:
    // `settings` (not owned) must outlive the dialog.
    TDSettings(KvApplication* settings, QWidget* parent = nullptr);

    // Whether "Clear Thumbnail Cache" was pressed during the last showing, whatever
    // the dialog ended with.
    bool ClearCacheRequested() const { return clearCache; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void DWidthChange(int index);
    void BClearCacheClick();
    void BSaveClick();

    KvApplication* settings;
    bool clearCache = false;

    QComboBox* DWidth = nullptr;
    QComboBox* DHeight = nullptr;
    QComboBox* DQuality = nullptr;
    QPushButton* BClearCache = nullptr;
    QComboBox* DImageSaveQuality = nullptr;
    QComboBox* DImageSavePolicy = nullptr;
    QComboBox* DDelay = nullptr;
    QPushButton* BSave = nullptr;
    QPushButton* BCancel = nullptr;
};

} // namespace vistorn
