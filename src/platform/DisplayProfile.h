#pragma once
// What pictures should look like on this display: the monitor's colour profile and the
// user's switch for colour management. Pool workers read it while they convert pictures;
// the UI thread writes it (the monitor watcher, the menu item) and hears of each change
// through notifier()->changed().

#include "imaging/Image.h"

#include <QObject>
#include <cstdint>

namespace vistorn::platform {

class DisplayProfile : public QObject {
    Q_OBJECT
public:
    // Everything at one moment, for a worker that needs the pair to agree. `generation`
    // grows by one with every change, so a converted copy can tell that it is out of date.
    struct State {
        bool managed = true;
        imaging::IccProfile monitor; // null for sRGB
        std::uint64_t generation = 0;
    };

    // The profile pictures are converted into: null for sRGB (also when none is known).
    static imaging::IccProfile monitor();
    // Off: pictures are painted with their files' numbers, converted into nothing.
    static bool managed();
    static State state();

    // UI thread. Setting the same bytes again (in another buffer too), or an empty profile
    // in place of null, changes nothing and emits nothing; the buffer first set is kept.
    static void setMonitor(imaging::IccProfile profile);
    static void setManaged(bool on);

    // The object whose changed() tells the UI thread to show pictures again.
    static DisplayProfile* notifier();

Q_SIGNALS:
    // On the UI thread, once per change of the monitor's bytes or of the switch.
    void changed();

private:
    DisplayProfile();
    static void announce();
};

} // namespace vistorn::platform
