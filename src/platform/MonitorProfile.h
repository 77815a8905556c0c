#pragma once
// The profile of the monitor the main window is on, as colour managers publish it under X11:
// the root window's _ICC_PROFILE property for the first screen, _ICC_PROFILE_1,
// _ICC_PROFILE_2, ... for the others. It is read again when the property changes and when
// the window moves to another screen, and handed to DisplayProfile::setMonitor. Without
// X11, or without the property, the monitor counts as sRGB.

#include "imaging/Image.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <cstdint>

class QScreen;
class QWidget;
class QWindow;

namespace vistorn::platform {

class MonitorProfileWatcher : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // A child of `window` (its top-level window is watched). It may be made before the
    // window is shown: it follows the native window once there is one.
    explicit MonitorProfileWatcher(QWidget* window);
    ~MonitorProfileWatcher() override;

    MonitorProfileWatcher(const MonitorProfileWatcher&) = delete;
    MonitorProfileWatcher& operator=(const MonitorProfileWatcher&) = delete;

    // Reads the property of the window's screen now and sets the display's monitor.
    void refresh();

    // The property's name for the screen at `index` in QGuiApplication::screens().
    static QByteArray propertyName(int index);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void refreshSoon();
    imaging::IccProfile readProfile();

    QPointer<QWidget> widget;
    QPointer<QWindow> handle;
    bool pending = false;
    // What the last read looked at, to tell which property events concern us.
    std::uint32_t root = 0;
    std::uint32_t atom = 0;
};

} // namespace vistorn::platform
