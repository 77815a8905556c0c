// The monitor's profile as a colour manager publishes it on a real X server (a private Xvfb,
// see CMakeLists.txt): set and removed with xprop, the tool people use for it, and written
// through a connection of the test's own for what xprop cannot pass on a command line.

#include "platform/DisplayProfile.h"
#include "platform/MonitorProfile.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

using namespace vistorn::platform;
using vistorn::imaging::IccProfile;

namespace {

constexpr int Patience = 10000; // ms: an upper bound for a busy machine, not a wait

std::vector<std::uint8_t> srgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void xprop(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xprop"), QStringList{QStringLiteral("-root")} + arguments);
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void setWithXprop(const char* name, const std::vector<std::uint8_t>& bytes) {
    QStringList values;
    for (const std::uint8_t b : bytes)
        values << QString::number(b);
    xprop({QStringLiteral("-format"), QLatin1String(name), QStringLiteral("8c"),
           QStringLiteral("-set"), QLatin1String(name), values.join(u',')});
}

void removeWithXprop(const char* name) {
    xprop({QStringLiteral("-remove"), QLatin1String(name)});
}

// The property written in one request from a connection of the test's own.
void setDirectly(const char* name, const std::vector<std::uint8_t>& bytes) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_change_property_checked(
                        connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data()));
    std::free(atom);
    EXPECT_EQ(error, nullptr);
    std::free(error);
    xcb_disconnect(connection);
}

bool monitorIs(const std::vector<std::uint8_t>& bytes) {
    const IccProfile now = DisplayProfile::monitor();
    return now && *now == bytes;
}

class MonitorProfileX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        removeWithXprop("_ICC_PROFILE");
        removeWithXprop("_ICC_PROFILE_1");
        // Something the watcher must replace with what it reads.
        DisplayProfile::setMonitor(std::make_shared<const std::vector<std::uint8_t>>(1, 9));
        window = std::make_unique<QWidget>();
        window->resize(200, 150);
        // Made before the window has a native one, as a main window's constructor would.
        watcher = new MonitorProfileWatcher(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        DisplayProfile::setMonitor(nullptr);
    }

    std::unique_ptr<QWidget> window;
    MonitorProfileWatcher* watcher = nullptr; // a child of the window
};

TEST_F(MonitorProfileX11Test, FollowsTheRootPropertyOfTheWindowsScreenAsXpropSetsIt) {
    ASSERT_EQ(QGuiApplication::screens().indexOf(window->screen()), 0);
    EXPECT_EQ(DisplayProfile::monitor(), nullptr) << "no property: sRGB";

    // xprop sets at most 64 values, which is all the watcher needs: it does not read them.
    QSignalSpy changed(DisplayProfile::notifier(), &DisplayProfile::changed);
    // Another screen's profile first: the server reports both in order, so by the time the
    // first screen's is seen the other one has been passed over.
    setWithXprop("_ICC_PROFILE_1", {1, 2, 3, 4, 5});
    setWithXprop("_ICC_PROFILE", {10, 20, 30, 0, 255});
    QTRY_VERIFY_WITH_TIMEOUT(monitorIs({10, 20, 30, 0, 255}), Patience);
    EXPECT_EQ(changed.count(), 1);

    // Written again with the same bytes: nothing for the pictures to do.
    setWithXprop("_ICC_PROFILE", {10, 20, 30, 0, 255});
    setWithXprop("_ICC_PROFILE", {10, 20, 31});
    QTRY_VERIFY_WITH_TIMEOUT(monitorIs({10, 20, 31}), Patience);
    EXPECT_EQ(changed.count(), 2);

    removeWithXprop("_ICC_PROFILE");
    QTRY_VERIFY_WITH_TIMEOUT(DisplayProfile::monitor() == nullptr, Patience);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(MonitorProfileX11Test, ReadsWholeProfilesOfAnySize) {
    const std::vector<std::uint8_t> srgb = srgbProfile();
    ASSERT_GT(srgb.size(), 128u);
    setDirectly("_ICC_PROFILE", srgb);
    QTRY_VERIFY_WITH_TIMEOUT(monitorIs(srgb), Patience);

    // Past the watcher's 256 KiB pieces, twice, and not a whole number of 32-bit units.
    std::vector<std::uint8_t> large(600'003);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    setDirectly("_ICC_PROFILE", large);
    QTRY_VERIFY_WITH_TIMEOUT(monitorIs(large), Patience);

    // An empty property is no profile.
    setDirectly("_ICC_PROFILE", {});
    QTRY_VERIFY_WITH_TIMEOUT(DisplayProfile::monitor() == nullptr, Patience);
}

TEST_F(MonitorProfileX11Test, AWatcherGoneHearsNothingAndANewOneReadsAtOnce) {
    delete watcher;
    setWithXprop("_ICC_PROFILE", {4, 5, 6});
    // The new watcher reads when it is made; the gone one's filter, were it still
    // installed, would run on the events the next wait handles.
    watcher = new MonitorProfileWatcher(window.get());
    EXPECT_TRUE(monitorIs({4, 5, 6}));
    removeWithXprop("_ICC_PROFILE");
    QTRY_VERIFY_WITH_TIMEOUT(DisplayProfile::monitor() == nullptr, Patience);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
