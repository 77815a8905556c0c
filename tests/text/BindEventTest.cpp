/*
 * Checks BindEvent, which ties a handler to the controls named in a |-separated list under a
 * window and returns an empty list when all of them bound. Each test builds a Form whose controls
 * record every call as "tag:objectName" in calls, then fires the controls and compares that
 * record. The death test covers names that bind nothing. The other tests cover which signal each
 * kind of control answers, the replacement of an earlier binding, and lists of check boxes.
 */
#include "text/BindEvent.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
    QListView* bareList = new QListView(&window); // no model: no box to tick
    QStringList calls;

    Form() {
        window.setObjectName("DOptions");
        action->setObjectName("MCrop");
        button->setObjectName("BOk");
        tool->setObjectName("BCrop");
        edit->setObjectName("EdWidth");
        combo->setObjectName("DZoom");
        combo->setEditable(true);
        slider->setObjectName("TrackQuality");
        label->setObjectName("LQuality");
        bareList->setObjectName("LbBare");
    }
    // The handler appends its tag and the sender's name, so the record shows both which binding
    // fired and which control fired it.
    EventHandler recorder(const QString& tag) {
        return [this, tag](QObject* sender) { calls << tag + ":" + sender->objectName(); };
    }
};

TEST(BindEvent, AttachesClicksAndChangesByKind) {
    Form form;
    EXPECT_EQ(BindEvent(&form.window, "MCrop|BOk|BCrop", "OnClick", form.recorder("click")),
              QStringList());
    EXPECT_EQ(
        BindEvent(&form.window, "EdWidth|DZoom|TrackQuality", "OnChange", form.recorder("change")),
        QStringList());
    // An empty name list binds nothing, and that still counts as no fault.
    EXPECT_EQ(BindEvent(&form.window, "", "OnClick", form.recorder("none")), QStringList());

    form.action->trigger();
    form.button->click();
    form.tool->click();
    form.edit->setText("640");
    form.combo->setEditText("200");
    form.slider->setValue(5);

    EXPECT_EQ(form.calls, QStringList({"click:MCrop", "click:BOk", "click:BCrop", "change:EdWidth",
                                       "change:DZoom", "change:TrackQuality"}));
}

// A name that binds nothing is a wiring fault: a debug build stops and names the form, every
// such name in the list (and none that bound) and the event.
TEST(BindEventDeathTest, ANameThatBindsNothingStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the QApplication runs threads
    // Each case gives a name list, an event, and the names the message must quote. Only the names
    // that bound nothing are quoted, in list order, so MCrop and BOk drop out of the second case.
    // Event names match by case, so onclick binds nothing.
    const struct {
        const char* names;
        const char* event;
        const char* reported;
    } cases[] = {
        {"Nobody", "OnClick", R"("Nobody")"},
        {"MCrop|Nobody|BOk|LQuality", "OnClick", R"("Nobody", "LQuality")"},
        {"BOk", "onclick", R"("BOk")"},
        {"EdWidth", "OnClick", R"("EdWidth")"},
        {"BOk", "OnChange", R"("BOk")"},
        {"BOk", "OnClickCheck", R"("BOk")"},
        {"LbBare", "OnClickCheck", R"("LbBare")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names + std::string(" ") + c.event);
        const std::string message = std::string(R"(under QWidget "DOptions", nothing named )") +
                                    c.reported + R"( answers ")" + c.event + R"(")";
        // The form is built inside the death statement, so the binding that stops happens in the
        // child that GoogleTest expects to die.
        EXPECT_DEATH(
            {
                Form form;
                BindEvent(&form.window, c.names, c.event, form.recorder("x"));
            },
            message);
    }
}

TEST(BindEvent, ASecondBindingReplacesTheFirst) {
    Form form;
    BindEvent(&form.window, "BOk", "OnClick", form.recorder("first"));
    // The second call on BOk leaves only the second handler, so one click records one call.
    BindEvent(&form.window, "BOk", "OnClick", form.recorder("second"));
    form.button->click();
    EXPECT_EQ(form.calls, QStringList({"second:BOk"}));
}

// A list of check boxes answers both a click on a row and a check box ticked in it;
// changing a row's text is no tick.
TEST(BindEvent, AListAnswersOnClickCheckWhenABoxIsTicked) {
    Form form;
    auto* list = new QListWidget(&form.window);
    list->setObjectName("LbFormats");
    auto* row = new QListWidgetItem(QStringLiteral("PNG"), list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(Qt::Unchecked);
    BindEvent(&form.window, "LbFormats", "OnClickCheck", form.recorder("check"));
    BindEvent(&form.window, "LbFormats", "OnClick", form.recorder("click"));

    // Ticking the box fires OnClickCheck and the text change fires nothing. The click on BOk also
    // fires nothing, since BOk is unbound here. The emitted clicked signal fires OnClick, which
    // gives the two calls expected.
    row->setCheckState(Qt::Checked);
    row->setText(QStringLiteral("PNG files"));
    form.button->click();
    Q_EMIT list->clicked(list->model()->index(0, 0));

    EXPECT_EQ(form.calls, QStringList({"check:LbFormats", "click:LbFormats"}));
}

} // namespace
