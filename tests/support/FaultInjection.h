#pragma once
// Makes one chosen write, sync or rename of this process fail, as a full disk, a failing
// disk or a permission change would. The calls are replaced in the test program itself
// (see FaultInjection.cpp), so they work under the sanitizers and for Qt's own writes.
// Only calls on regular files count: the test log and Qt's wake-up pipes do not.

#include <QString>

namespace vistorn::test {

enum class FaultCall { Write, Sync, Rename };

// From now on counts the calls of that kind and makes the `nth` (1-based) fail with
// `error`, and every later one too when `andAfter` (a disk that stays full); 0 only
// counts. Replaces any earlier arming.
void ArmFault(FaultCall call, int nth, int error, bool andAfter = false);
// Stops counting and failing.
void DisarmFault();
// Calls of the armed kind since ArmFault.
int FaultCallsSeen();
// Whether the armed call was reached and failed.
bool FaultFired();

QString FaultCallName(FaultCall call);

// Arms a fault for the life of the object.
class ScopedFault {
public:
    ScopedFault(FaultCall call, int nth, int error, bool andAfter = false) {
        ArmFault(call, nth, error, andAfter);
    }
    ~ScopedFault() { DisarmFault(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

} // namespace vistorn::test
