#pragma once
// The Save Image As dialog on the offscreen platform: runs it over a copy in a
// temporary program folder, answering its message boxes and its save dialog.

#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "convert/TDConvertImage.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "text/TextHelpers.h"
#include "widgets/ImageView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace vistorn::test {

inline QSet<QRgb> ColoursOf(const QImage& image) {
    QSet<QRgb> colours;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(rgb.pixel(x, y) & 0xFFFFFF);
    return colours;
}

class ConvertDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        TDConvertImage::AskSaveFile = [this](QWidget*, const QString& title,
                                             const QString& proposed, const QString& filter) {
            asked << QStringList{title, proposed, filter};
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
    }
    void TearDown() override { TDConvertImage::AskSaveFile = {}; }

    // The copy of the shown image, as the main window makes it before a run.
    QString makeCopy(const imaging::Image& image, const QString& extension = "png") {
        const QString copy = home.file("src." + extension);
        imaging::saveImage(image, copy.toStdString());
        return copy;
    }
    // Runs the dialog for `fileName`; `inDialog` acts while it is open and leaves it open
    // (Cancel) or closes it.
    bool run(const QString& fileName, const std::function<void()>& inDialog,
             const imaging::Image& image = test::Colourful(640, 480)) {
        const QString copy = makeCopy(image);
        QTimer::singleShot(0, &dialog, [this, inDialog] {
            inDialog();
            if (dialog.isVisible())
                dialog.BCancel->click();
        });
        return dialog.Execute(fileName, copy);
    }
    void chooseFormat(const QString& format) {
        dialog.CmbFormat->setCurrentText(format);
        ASSERT_EQ(dialog.CmbFormat->currentText(), format);
    }
    // Files in the program's folder other than the run's copy.
    QStringList leftInHome() const {
        QStringList names = QDir(home.path()).entryList(QDir::Files);
        names.removeIf([](const QString& name) { return name.startsWith("src."); });
        return names;
    }

    test::TempFolder home;
    test::TempFolder pictures;
    TDConvertImage dialog;
    RecordingPrompter prompter{QMessageBox::Yes};
    QStringList chosen;       // answers of the save dialog, in turn
    QList<QStringList> asked; // what the save dialog was shown
};

} // namespace vistorn::test
