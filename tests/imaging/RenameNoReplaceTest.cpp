// Renaming where renameat2 may refuse RENAME_NOREPLACE (NFS, some FUSE mounts, old kernels):
// the way round through a hard link still renames, never replaces a file, and a failed
// rename leaves both names as they were.
#include "imaging/RenameNoReplace.h"

#include "FixtureImages.h"
#include "ImmutableFile.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vistorn::imaging {
namespace {

int stepCalls = 0;

int refuseLikeNfs(const char*, const char*) {
    ++stepCalls;
    errno = EINVAL;
    return -1;
}

int refuseLikeAnOldKernel(const char*, const char*) {
    ++stepCalls;
    errno = ENOSYS;
    return -1;
}

using test::Immutable;

struct StepCase {
    const char* what;
    RenameStep step; // nullptr: the real renameat2
};

class RenameNoReplaceTest : public ::testing::TestWithParam<StepCase> {
protected:
    void SetUp() override {
        stepCalls = 0;
        setRenameStepForTesting(GetParam().step);
    }
    void TearDown() override {
        setRenameStepForTesting(nullptr);
        if (GetParam().step) {
            EXPECT_GT(stepCalls, 0) << "the refusing step was never asked";
        }
    }
    std::string put(const std::string& name, const std::string& text) const {
        const std::string path = dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testing::writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        return path;
    }
    // The file's text, or "<missing>".
    static std::string text(const std::string& path) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(path)))
            return "<missing>";
        const std::vector<std::uint8_t> bytes = testing::readBytes(path);
        return {bytes.begin(), bytes.end()};
    }

    testing::TempDir dir;
};

TEST_P(RenameNoReplaceTest, Renames) {
    const std::string from = put("a.png", "alpha");
    const std::string to = dir.file("b.png");
    EXPECT_EQ(renameNoReplace(from, to), 0);
    EXPECT_EQ(text(from), "<missing>");
    EXPECT_EQ(text(to), "alpha");
}

TEST_P(RenameNoReplaceTest, NeverReplacesAFileOfTheNewName) {
    const std::string from = put("a.png", "alpha");
    const std::string to = put("b.png", "beta");
    EXPECT_EQ(renameNoReplace(from, to), EEXIST);
    EXPECT_EQ(text(from), "alpha");
    EXPECT_EQ(text(to), "beta");
}

TEST_P(RenameNoReplaceTest, AMissingNameFailsAndMakesNothing) {
    const std::string from = put("a.png", "alpha");
    EXPECT_EQ(renameNoReplace(dir.file("gone.png"), dir.file("b.png")), ENOENT);
    EXPECT_EQ(renameNoReplace(from, dir.file("no-such-folder/b.png")), ENOENT);
    EXPECT_EQ(text(from), "alpha");
    EXPECT_EQ(text(dir.file("b.png")), "<missing>");
}

// The new name is made first on the way round; when the old one then cannot go, the new
// one goes again, so the file never ends up under both names.
TEST_P(RenameNoReplaceTest, AnOldNameThatCannotGoKeepsTheFileWhereItWas) {
    const std::string from = put("locked/a.png", "alpha");
    std::filesystem::create_directory(dir.file("open"));
    const std::string to = dir.file("open/b.png");
    const Immutable locked(dir.file("locked"));
    if (!locked.held())
        GTEST_SKIP() << "no immutable folders here";
    EXPECT_NE(renameNoReplace(from, to), 0);
    EXPECT_EQ(text(from), "alpha");
    EXPECT_EQ(text(to), "<missing>");
}

TEST_P(RenameNoReplaceTest, AFileThatCannotBeLinkedIsNotRenamed) {
    const std::string from = put("a.png", "alpha");
    const std::string to = dir.file("b.png");
    const Immutable locked(from);
    if (!locked.held())
        GTEST_SKIP() << "no immutable files here";
    EXPECT_NE(renameNoReplace(from, to), 0);
    EXPECT_EQ(text(from), "alpha");
    EXPECT_EQ(text(to), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Steps, RenameNoReplaceTest,
                         ::testing::Values(StepCase{"OneStep", nullptr},
                                           StepCase{"FlagRefused", &refuseLikeNfs},
                                           StepCase{"NoSystemCall", &refuseLikeAnOldKernel}),
                         [](const auto& tested) { return std::string(tested.param.what); });

} // namespace
} // namespace vistorn::imaging
