/*
 * Installs an answerer that records each prompt instead of showing it. The tests then check that
 * Prompter::guard runs its work once and catches whatever it throws. A throw becomes a single
 * Error prompt, whose text is the exception's message or a generic sentence.
 */
#include "platform/Prompter.h"

#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <vector>

using namespace vistorn::platform;

namespace {

class PrompterGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prompter::setAnswerer([this](const Prompt& prompt) {
            prompts.push_back(prompt);
            return PromptAnswer{};
        });
    }
    // An empty answerer is set back so the recording lambda, which captures this fixture, does not
    // outlive it.
    void TearDown() override { Prompter::setAnswerer({}); }
    std::vector<Prompt> prompts;
};

TEST_F(PrompterGuardTest, WhatAHandlerThrowsIsShownAsAnErrorAndGoesNoFurther) {
    struct Case {
        std::function<void()> work;
        QString shown;
    };
    // Both an int and an exception with an empty message fall back to the generic sentence.
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("The JPEG file is damaged."); },
         "The JPEG file is damaged."},
        {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {[] { throw 42; }, "An unexpected error occurred."},
        {[] { throw std::runtime_error(""); }, "An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        prompts.clear();
        // guard must swallow every throw, including ones that are not std::exception.
        EXPECT_NO_THROW(Prompter::guard(nullptr, c.work));
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].kind, Prompt::Kind::Error);
        EXPECT_EQ(prompts[0].text, c.shown);
    }
}

TEST_F(PrompterGuardTest, WorkThatSucceedsRunsOnceAndShowsNothing) {
    int runs = 0;
    Prompter::guard(nullptr, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(prompts.empty());
}

} // namespace
