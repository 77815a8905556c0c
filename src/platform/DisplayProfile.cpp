#include "platform/DisplayProfile.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

namespace vistorn::platform {

namespace {

// One lock for the pair, so that a reader never sees the switch of one moment with the
// profile of another. Readers hold it only to copy a shared pointer.
std::mutex stateLock;
DisplayProfile::State current;

bool sameBytes(const imaging::IccProfile& a, const imaging::IccProfile& b) {
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    if (aEmpty || bEmpty)
        return aEmpty == bEmpty;
    return a == b || *a == *b;
}

} // namespace

DisplayProfile::DisplayProfile() {
    // Made by whichever thread asks first; it belongs to the UI thread all the same.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

DisplayProfile* DisplayProfile::notifier() {
    static DisplayProfile instance;
    return &instance;
}

imaging::IccProfile DisplayProfile::monitor() {
    const std::lock_guard hold(stateLock);
    return current.monitor;
}

bool DisplayProfile::managed() {
    const std::lock_guard hold(stateLock);
    return current.managed;
}

DisplayProfile::State DisplayProfile::state() {
    const std::lock_guard hold(stateLock);
    return current;
}

void DisplayProfile::setMonitor(imaging::IccProfile profile) {
    if (profile && profile->empty())
        profile.reset();
    {
        const std::lock_guard hold(stateLock);
        if (sameBytes(current.monitor, profile))
            return;
        current.monitor = std::move(profile);
        ++current.generation;
    }
    announce();
}

void DisplayProfile::setManaged(bool on) {
    {
        const std::lock_guard hold(stateLock);
        if (current.managed == on)
            return;
        current.managed = on;
        ++current.generation;
    }
    announce();
}

void DisplayProfile::announce() {
    DisplayProfile* object = notifier();
    if (QThread::currentThread() == object->thread())
        Q_EMIT object->changed();
    else
        QMetaObject::invokeMethod(
            object, [object] { Q_EMIT object->changed(); }, Qt::QueuedConnection);
}

} // namespace vistorn::platform
