#include "text/BindEvent.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// A small form with one control of each kind the binding knows.
struct Form {
    QWidget window;
    QAction* action = new QAction(&window);
    QPushButton* button = new QPushButton(&window);
    QToolButton* tool = new QToolButton(&window);
    QLineEdit* edit = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    QSlider* slider = new QSlider(&window);
    QLabel* label = new QLabel(&window);
    QStringList calls;

    Form() {
        action->setObjectName("MCrop");
        button->setObjectName("BOk");
        tool->setObjectName("BCrop");
        edit->setObjectName("EdWidth");
        combo->setObjectName("DZoom");
        combo->setEditable(true);
        slider->setObjectName("TrackQuality");
        label->setObjectName("LQuality");
    }
    EventHandler recorder(const QString& tag) {
        return [this, tag](QObject* sender) { calls << tag + ":" + sender->objectName(); };
    }
};

TEST(BindEvent, AttachesClicksAndChangesByKind) {
    Form form;
    BindEvent(&form.window, "MCrop|BOk|BCrop|LQuality", "OnClick", form.recorder("click"));
    BindEvent(&form.window, "EdWidth|DZoom|TrackQuality", "OnChange", form.recorder("change"));

    form.action->trigger();
    form.button->click();
    form.tool->click();
    form.edit->setText("640");
    form.combo->setEditText("200");
    form.slider->setValue(5);

    EXPECT_EQ(form.calls, QStringList({"click:MCrop", "click:BOk", "click:BCrop", "change:EdWidth",
                                       "change:DZoom", "change:TrackQuality"}));
}

TEST(BindEvent, UnknownNamesOtherCaseAndWrongEventsAttachNothing) {
    Form form;
    BindEvent(&form.window, "Nobody|BOk", "onclick", form.recorder("x"));
    BindEvent(&form.window, "EdWidth", "OnClick", form.recorder("x"));
    BindEvent(&form.window, "BOk", "OnChange", form.recorder("x"));
    form.button->click();
    form.edit->setText("1");
    EXPECT_TRUE(form.calls.isEmpty());
}

TEST(BindEvent, ASecondBindingReplacesTheFirst) {
    Form form;
    BindEvent(&form.window, "BOk", "OnClick", form.recorder("first"));
    BindEvent(&form.window, "BOk", "OnClick", form.recorder("second"));
    form.button->click();
    EXPECT_EQ(form.calls, QStringList({"second:BOk"}));
}

// A list of check boxes answers both a click on a row and a check box ticked in it; a
// button has no check event, and changing a row's text is no tick.
TEST(BindEvent, AListAnswersOnClickCheckWhenABoxIsTicked) {
    Form form;
    auto* list = new QListWidget(&form.window);
    list->setObjectName("LbFormats");
    auto* row = new QListWidgetItem(QStringLiteral("PNG"), list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
    BindEvent(&form.window, "LbFormats|BOk", "OnClickCheck", form.recorder("check"));
    BindEvent(&form.window, "LbFormats", "OnClick", form.recorder("click"));

    row->setCheckState(Qt::Checked);
    row->setText(QStringLiteral("PNG files"));
    form.button->click();
    Q_EMIT list->clicked(list->model()->index(0, 0));

    EXPECT_EQ(form.calls, QStringList({"check:LbFormats", "click:LbFormats"}));
}

} // namespace
