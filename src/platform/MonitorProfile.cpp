#include "platform/MonitorProfile.h"

#include "platform/DisplayProfile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace vistorn::platform {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// A profile larger than this is no profile; reading it would only hold the UI.
constexpr std::size_t MaxProfileBytes = 64u << 20;
// Read in pieces of this many 32-bit units, so that one reply stays small.
constexpr std::uint32_t ChunkUnits = 64u << 10;

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt already asks for property changes on the roots; asking again keeps whatever it asked
// for, since the event mask set here replaces this client's mask on that window.
void selectPropertyChanges(xcb_connection_t* connection) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root),
                                            nullptr));
        if (attributes)
            mask |= attributes->your_event_mask;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(connection);
}

// The root of the X screen the window is on; the first one before it has a native window.
xcb_window_t rootOf(xcb_connection_t* connection, const QWidget* widget) {
    const WId id = widget ? widget->internalWinId() : 0;
    if (id) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
            connection, xcb_query_tree(connection, static_cast<xcb_window_t>(id)), nullptr));
        if (tree)
            return tree->root;
    }
    const auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return it.rem ? it.data->root : XCB_NONE;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The property's bytes; null when it is absent, empty, not made of bytes or too large.
imaging::IccProfile readProperty(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::uint32_t offset = 0; // in 32-bit units, as the protocol counts it
    for (;;) {
        const ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, ChunkUnits),
                                   nullptr));
        if (!reply || reply->type == XCB_NONE || reply->format != 8)
            return nullptr;
        const int length = xcb_get_property_value_length(reply.get());
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
        if (length < 0 ||
            bytes->size() + static_cast<std::size_t>(length) + reply->bytes_after > MaxProfileBytes)
            return nullptr;
        bytes->insert(bytes->end(), value, value + length);
        if (reply->bytes_after == 0)
            break;
        offset += static_cast<std::uint32_t>(length) / 4; // a full piece: a multiple of 4
    }
    if (bytes->empty())
        return nullptr;
    return bytes;
}

} // namespace

MonitorProfileWatcher::MonitorProfileWatcher(QWidget* window)
    : QObject(window), widget(window ? window->window() : nullptr) {
    if (xcb_connection_t* connection = x11Connection()) {
        selectPropertyChanges(connection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    if (widget)
        widget->installEventFilter(this);
    // Screens coming and going renumber them, and the primary one is always first.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &MonitorProfileWatcher::refreshSoon);
        connect(app, &QGuiApplication::screenRemoved, this, &MonitorProfileWatcher::refreshSoon);
        connect(app, &QGuiApplication::primaryScreenChanged, this,
                &MonitorProfileWatcher::refreshSoon);
    }
    followWindow();
    refresh();
}

MonitorProfileWatcher::~MonitorProfileWatcher() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

QByteArray MonitorProfileWatcher::propertyName(int index) {
    QByteArray name("_ICC_PROFILE");
    if (index > 0)
        name += '_' + QByteArray::number(index);
    return name;
}

void MonitorProfileWatcher::refresh() {
    pending = false;
    DisplayProfile::setMonitor(readProfile());
}

imaging::IccProfile MonitorProfileWatcher::readProfile() {
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        root = atom = XCB_NONE;
        return nullptr;
    }
    QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    const int index = std::max<int>(0, QGuiApplication::screens().indexOf(screen));
    root = rootOf(connection, widget);
    atom = internAtom(connection, propertyName(index));
    if (root == XCB_NONE || atom == XCB_NONE)
        return nullptr;
    return readProperty(connection, root, atom);
}

void MonitorProfileWatcher::refreshSoon() {
    // Several events in a row are read once, after the event that caused them is handled.
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending)
                refresh();
        },
        Qt::QueuedConnection);
}

void MonitorProfileWatcher::followWindow() {
    QWindow* current = widget ? widget->windowHandle() : nullptr;
    if (current == handle)
        return;
    if (handle)
        disconnect(handle, nullptr, this, nullptr);
    handle = current;
    if (handle)
        connect(handle, &QWindow::screenChanged, this, &MonitorProfileWatcher::refreshSoon);
    refreshSoon();
}

bool MonitorProfileWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget &&
        (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
        followWindow();
    return QObject::eventFilter(watched, event);
}

bool MonitorProfileWatcher::nativeEventFilter(const QByteArray& eventType, void* message,
                                              qintptr*) {
    if (atom == XCB_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window == root && notify->atom == atom)
        refreshSoon();
    return false; // Qt may want it too
}

} // namespace vistorn::platform
