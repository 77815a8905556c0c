#include "platform/DisplayProfile.h"

#include <QSignalSpy>
#include <atomic>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vistorn::platform;
using vistorn::imaging::IccProfile;

namespace {

IccProfile bytes(std::vector<std::uint8_t> values) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(values));
}

// The state is process-wide: every test starts from, and leaves, sRGB with the switch on.
class DisplayProfileTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        DisplayProfile::setMonitor(nullptr);
        DisplayProfile::setManaged(true);
    }
};

TEST_F(DisplayProfileTest, ChangedFiresOncePerRealChangeOfBytesOrSwitch) {
    QSignalSpy spy(DisplayProfile::notifier(), &DisplayProfile::changed);
    const IccProfile first = bytes({1, 2, 3});
    struct Step {
        std::string what;
        std::function<void()> act;
        int signals;         // emitted by this step
        IccProfile expected; // monitor() afterwards
        bool managed;
    };
    const auto setBytes = [](std::vector<std::uint8_t> values) {
        return [values] { DisplayProfile::setMonitor(bytes(values)); };
    };
    const auto setSwitch = [](bool on) { return [on] { DisplayProfile::setManaged(on); }; };
    const IccProfile longer = bytes({1, 2, 4, 0});
    const std::vector<Step> steps = {
        {"empty in place of null", setBytes({}), 0, nullptr, true},
        {"a profile", [&] { DisplayProfile::setMonitor(first); }, 1, first, true},
        {"the same buffer", [&] { DisplayProfile::setMonitor(first); }, 0, first, true},
        {"the same bytes, copied", setBytes({1, 2, 3}), 0, first, true},
        {"other bytes", setBytes({1, 2, 4}), 1, bytes({1, 2, 4}), true},
        {"a longer profile", setBytes({1, 2, 4, 0}), 1, longer, true},
        {"switch off", setSwitch(false), 1, longer, false},
        {"switch off again", setSwitch(false), 0, longer, false},
        {"sRGB while off", setBytes({}), 1, nullptr, false},
        {"null after empty", [] { DisplayProfile::setMonitor(nullptr); }, 0, nullptr, false},
        {"switch on", setSwitch(true), 1, nullptr, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = DisplayProfile::state().generation;
        spy.clear();
        step.act();
        EXPECT_EQ(spy.count(), step.signals);
        const DisplayProfile::State now = DisplayProfile::state();
        EXPECT_EQ(now.generation, before + static_cast<std::uint64_t>(step.signals));
        EXPECT_EQ(now.managed, step.managed);
        EXPECT_EQ(DisplayProfile::managed(), step.managed);
        ASSERT_EQ(static_cast<bool>(now.monitor), static_cast<bool>(step.expected));
        if (step.expected) {
            EXPECT_EQ(*now.monitor, *step.expected);
        }
    }
    // Equal bytes keep the buffer first set, so caches keyed by it stay valid.
    DisplayProfile::setMonitor(first);
    DisplayProfile::setMonitor(bytes({1, 2, 3}));
    EXPECT_EQ(DisplayProfile::monitor(), first);
}

TEST_F(DisplayProfileTest, ASetterOnAnotherThreadIsAnnouncedOnTheUiThread) {
    QSignalSpy spy(DisplayProfile::notifier(), &DisplayProfile::changed);
    std::thread([] { DisplayProfile::setMonitor(bytes({7})); }).join();
    // Queued to the UI thread: not emitted on the worker, delivered once events run.
    EXPECT_EQ(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
}

// Readers on pool threads see each profile with the switch and the generation it was set
// with, never a half-written state, and never go back in time.
TEST_F(DisplayProfileTest, ReadersOnOtherThreadsSeeWholeStatesInOrder) {
    constexpr int Changes = 400;
    constexpr int Readers = 3;
    const std::uint64_t start = DisplayProfile::state().generation;
    // Step i (from 1) sets a profile of i % 200 + 1 bytes, each i % 256, then flips the
    // switch (off on odd steps, on on even ones): two changes per step.
    const auto profileOf = [](std::uint64_t step) {
        return std::vector<std::uint8_t>(step % 200 + 1, static_cast<std::uint8_t>(step % 256));
    };
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&] {
            std::uint64_t last = start;
            bool first = true;
            while (!done.load()) {
                const DisplayProfile::State s = DisplayProfile::state();
                const std::uint64_t made = s.generation - start;
                bool whole = s.generation >= last;
                if (made > 0) {
                    const std::uint64_t step = (made + 1) / 2;
                    whole = whole && s.monitor && *s.monitor == profileOf(step) &&
                            s.managed == ((made % 2 == 0) == (step % 2 == 0));
                }
                last = s.generation;
                if (!whole)
                    ++faults;
                if (first) {
                    first = false;
                    ++started;
                }
            }
        });
    while (started.load() < Readers) // every reader is reading before the first change
        std::this_thread::yield();
    for (int i = 1; i <= Changes; ++i) {
        DisplayProfile::setMonitor(
            std::make_shared<const std::vector<std::uint8_t>>(profileOf(std::uint64_t(i))));
        DisplayProfile::setManaged(i % 2 == 0);
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(DisplayProfile::state().generation, start + 2 * Changes);
}

} // namespace
