// The colour and font commands: the navigator's and the viewer's colours, with the
// colour dialog's custom colours kept in colors.dat, and the navigator's font.

#include "imaging/ImagingError.h"
#include "platform/Prompter.h"
#include "settings/KvApplication.h"
#include "shell/CustomColors.h"
#include "shell/TDChoice.h"
#include "shell/TDMain.h"
#include "text/ColorCode.h"
#include "text/FontString.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QToolButton>

namespace vistorn {

namespace {

template <typename Handler>
void WireCommand(TDMain* form, std::initializer_list<const char*> names, Handler command) {
    const auto handler = [form, command] {
        if (form->Group()) // nothing once the close has begun
            platform::Prompter::guard(form, command);
    };
    for (const char* name : names) {
        const QString objectName = QString::fromLatin1(name);
        if (auto* tool = form->findChild<QToolButton*>(objectName)) {
            tool->setEnabled(true);
            QObject::connect(tool, &QToolButton::clicked, form, handler);
        } else if (auto* item = form->findChild<QAction*>(objectName)) {
            item->setEnabled(true);
            QObject::connect(item, &QAction::triggered, form, handler);
        }
    }
}

} // namespace

void TDMain::wireAppearance() {
    auto* colorDialog = new QColorDialog(this);
    colorDialog->setObjectName(QStringLiteral("DChooseColor"));
    // Qt's own dialog: it shows the sixteen custom colours on every desktop.
    colorDialog->setOption(QColorDialog::DontUseNativeDialog);
    auto* fontDialog = new QFontDialog(this);
    fontDialog->setObjectName(QStringLiteral("DFont"));
    fontDialog->setOption(QFontDialog::DontUseNativeDialog);
    WireCommand(this, {"BSetColor"}, [this] { BSetColorClick(); });
    WireCommand(this, {"SetNavigatorWindowColor1"},
                [this] { SetColors(QStringLiteral("Navigator")); });
    WireCommand(this, {"SetImageBackgroundColor1"}, [this] { SetColors(QStringLiteral("Image")); });
    WireCommand(this, {"BSetFont", "SetFont1"}, [this] { BSetFontClick(); });
}

void TDMain::BSetColorClick() {
    auto* choice = findChild<TDChoice*>(QStringLiteral("DChoice"));
    const QString answer = choice->Ask(
        QStringLiteral("Vistorn"),
        QStringLiteral("Do you want to set the color for the image backgrounds or the navigator "
                       "windows?"),
        QStringLiteral("Image|Navigator"));
    if (!answer.isEmpty() && group)
        SetColors(answer);
}

void TDMain::SetColors(const QString& which) {
    const bool navigator = which == QLatin1String("Navigator");
    if (!navigator && which != QLatin1String("Image"))
        return;
    const QString colorsFile = AppDir() + QStringLiteral("colors.dat");
    LoadCustomColors(colorsFile);
    auto* dialog = findChild<QColorDialog*>(QStringLiteral("DChooseColor"));
    dialog->setCurrentColor(ColorFromCode(navigator ? navColor : showColor, palette()));
    if (dialog->exec() != QDialog::Accepted || !group)
        return;
    const qint32 chosen = CodeFromColor(dialog->selectedColor());
    if (navigator) {
        applyNavigatorColor(chosen);
    } else {
        applyShowColor(chosen);
    }
    try {
        SaveCustomColors(colorsFile);
    } catch (const imaging::ImagingError& error) {
        // The colour is applied all the same; only the custom colours are not kept.
        platform::Prompter::tell(this, platform::Prompt::Kind::Warning, QStringLiteral("Vistorn"),
                                 QStringLiteral("The custom colours could not be written to "
                                                "\"%1\": %2")
                                     .arg(colorsFile, QString::fromUtf8(error.what())));
    }
    if (navigator) {
        // The strip is filled again in the new colour; the image on screen stays current.
        const QString current = group->CurrentFile;
        group->OpenFolder(currentFolder);
        keepCurrentAfterRefill(current);
    }
}

void TDMain::BSetFontClick() {
    auto* dialog = findChild<QFontDialog*>(QStringLiteral("DFont"));
    dialog->setCurrentFont(CtrlDir->font());
    if (dialog->exec() != QDialog::Accepted || !group)
        return;
    const QString fontString = FontToString(dialog->selectedFont(), navFontColor);
    // Kept in the settings at once, so applying Application Settings later keeps it too.
    application->SetValue(QStringLiteral("Font"), fontString);
    const QString current = group->CurrentFile;
    // The captions first: the tree's font below sets the group's font string too, and
    // the group lays the strip out again only when that string changes.
    group->SetThumbFont(fontString);
    applyNavigatorFont(fontString);
    keepCurrentAfterRefill(current);
    if (group && group->CurrentIndex < 0 && CtrlThumbs->selectedIndex() >= 0)
        group->SelectImage(this, CtrlThumbs->selectedIndex());
}

} // namespace vistorn
