/*
 * Makes one chosen write, sync or rename of the process fail by defining write, pwrite, fsync,
 * fdatasync, rename, renameat and renameat2 here, each of which asks shouldFail and otherwise
 * forwards to the next definition found through dlsym(RTLD_NEXT). ArmFault fills a set of shared
 * atomics that shouldFail reads on whichever thread makes the call. Write and sync calls are
 * counted only on regular files, while renames are counted whatever their paths. FaultCallsSeen
 * and FaultFired read the same counters back for the test.
 */
#include "FaultInjection.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::test {

namespace {

// -1 means nothing is armed; otherwise it holds the FaultCall value, as an int, whose calls are
// counted.
std::atomic<int> armedCall{-1};
// The 1-based call to fail; 0 only counts, because shouldFail returns false before it touches
// errno.
std::atomic<int> failAt{0};
std::atomic<bool> failLater{false};
std::atomic<int> failWith{0};
std::atomic<int> seen{0};
std::atomic<bool> fired{false};

// RTLD_NEXT looks up the definition that comes after this object in search order, so the
// replacements reach the sanitizer's interceptor or the C library instead of calling themselves.
template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// When fstat fails, for example on a closed descriptor, this gives false, so the call is neither
// counted nor failed and goes straight on to the real function.
bool isRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether this call of `call` is the one to fail; sets errno when it is.
bool shouldFail(FaultCall call) {
    // With ArmFault(Write, 3, e): calls 1 and 2 pass, call 3 fails with e, and calls 4 and later
    // pass. With andAfter set, calls 3, 4, 5 and onward all fail.
    if (armedCall.load() != int(call))
        return false;
    // Every call of the armed kind is counted, whether or not it fails, so FaultCallsSeen also
    // works as a probe when nth is 0.
    const int count = ++seen;
    const int first = failAt.load();
    if (first == 0 || (count != first && !(failLater.load() && count > first)))
        return false;
    fired = true;
    // errno is set here because the replacements only return -1, and callers read the cause from
    // errno.
    errno = failWith.load();
    return true;
}

} // namespace

// armedCall is cleared first and set last, so a call on another thread during the update finds
// nothing armed instead of a mix of old and new settings.
void ArmFault(FaultCall call, int nth, int error, bool andAfter) {
    armedCall = -1;
    seen = 0;
    fired = false;
    failAt = nth;
    failLater = andAfter;
    failWith = error;
    armedCall = int(call);
}

// seen and fired are left alone, so FaultCallsSeen and FaultFired can still be read after a
// ScopedFault has ended.
void DisarmFault() {
    armedCall = -1;
}

int FaultCallsSeen() {
    return seen.load();
}

bool FaultFired() {
    return fired.load();
}

QString FaultCallName(FaultCall call) {
    switch (call) {
    case FaultCall::Write:
        return QStringLiteral("write");
    case FaultCall::Sync:
        return QStringLiteral("fsync");
    case FaultCall::Rename:
        return QStringLiteral("rename");
    }
    // Reached only for a value outside the three enumerators; it gives an empty name.
    return {};
}

} // namespace vistorn::test

using vistorn::test::FaultCall;
using vistorn::test::shouldFail;

// The replacements: this program's own definitions come before the C library's for every
// library it loads, Qt included. Each passes on to the next definition (the sanitizer's
// interceptor or the C library) unless its call is the one to fail.
extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
    // The static local is set up once, on the first call, and C++ makes that setup safe when
    // several threads make the first call together.
    static const auto real = vistorn::test::next<ssize_t (*)(int, const void*, size_t)>("write");
    // The regular-file test comes first, so writes to pipes, sockets or terminals never move the
    // count.
    if (vistorn::test::isRegularFile(fd) && shouldFail(FaultCall::Write))
        return -1;
    return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static const auto real =
        vistorn::test::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (vistorn::test::isRegularFile(fd) && shouldFail(FaultCall::Write))
        return -1;
    return real(fd, buffer, count, offset);
}

int fsync(int fd) {
    static const auto real = vistorn::test::next<int (*)(int)>("fsync");
    if (vistorn::test::isRegularFile(fd) && shouldFail(FaultCall::Sync))
        return -1;
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = vistorn::test::next<int (*)(int)>("fdatasync");
    if (vistorn::test::isRegularFile(fd) && shouldFail(FaultCall::Sync))
        return -1;
    return real(fd);
}

// Renames have no descriptor to check, so every rename in the process counts toward nth.
int rename(const char* from, const char* to) noexcept {
    static const auto real = vistorn::test::next<int (*)(const char*, const char*)>("rename");
    if (shouldFail(FaultCall::Rename))
        return -1;
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static const auto real =
        vistorn::test::next<int (*)(int, const char*, int, const char*)>("renameat");
    if (shouldFail(FaultCall::Rename))
        return -1;
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
    static const auto real =
        vistorn::test::next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    // The flags are passed on unchanged when the call is not the one to fail.
    if (shouldFail(FaultCall::Rename))
        return -1;
    return real(fromFolder, from, toFolder, to, flags);
}

} // extern "C"
