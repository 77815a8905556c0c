// Saving through symbolic links and into hard-linked files: the link stays a link, every
// name of the file shows the new picture, and a failed save leaves the file and its folder
// exactly as they were.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::imaging {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every name below `root`, sorted: temporary and backup files would show up here.
std::vector<std::string> namesUnder(const fs::path& root) {
    // The list includes directories, with paths relative to root. Sorting removes any dependence
    // on directory iteration order.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(entry.path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small JPEG in "pictures/", and a much larger picture to save over it.
struct LinkedFolder {
    // The body runs after the member initialisers, so dir, target and picture already exist when
    // the folder and the old file are made.
    LinkedFolder() {
        fs::create_directory(dir.path() / "pictures");
        // The old file is a 16 × 16 gradient and the new one a 480 × 360 noisy picture; the
        // failure test asserts that the gap between them is over 8,192 bytes.
        oldBytes = encodeImage(testing::gradient(16, 16), "jpg");
        testing::writeBytes(target, oldBytes);
        // Every test expects saveImage of picture to write exactly these bytes.
        newBytes = encodeImage(picture, "jpg");
    }
    // dir must stay declared before target, whose initialiser calls dir.file, because members are
    // built in declaration order.
    testing::TempDir dir;
    std::string target = dir.file("pictures/photo.jpg");
    Image picture = testing::noisy(480, 360);
    Bytes oldBytes;
    Bytes newBytes;
};

TEST(LinkedFiles, SavingThroughALinkReplacesItsTarget) {
    LinkedFolder folder;
    const std::string link = folder.dir.file("link.jpg");
    fs::create_symlink("pictures/photo.jpg", link); // relative to the link's folder
    // A mode other than a fresh file's default shows whether the save kept the target's
    // permissions.
    fs::permissions(folder.target, fs::perms(0640));
    saveImage(folder.picture, link);
    // The link itself must survive with its relative text unchanged, rather than be replaced by a
    // regular file.
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "pictures/photo.jpg");
    EXPECT_EQ(testing::readBytes(folder.target), folder.newBytes);
    EXPECT_EQ(fs::status(folder.target).permissions() & fs::perms::all, fs::perms(0640));
    // No extra names may appear: nothing is left beside the link or the target.
    EXPECT_EQ(namesUnder(folder.dir.path()),
              (std::vector<std::string>{"link.jpg", "pictures", "pictures/photo.jpg"}));
}

TEST(LinkedFiles, AChainOfLinksIsFollowedToTheEnd) {
    LinkedFolder folder;
    fs::create_directory(folder.dir.path() / "links");
    const std::string first = folder.dir.file("first.jpg");
    const std::string second = folder.dir.file("links/second.jpg");
    // The chain mixes an absolute link and a relative one, and both must be resolved to reach the
    // real file.
    fs::create_symlink(folder.target, second); // absolute
    fs::create_symlink("links/second.jpg", first);
    saveImage(folder.picture, first);
    EXPECT_TRUE(fs::is_symlink(first));
    EXPECT_TRUE(fs::is_symlink(second));
    EXPECT_EQ(testing::readBytes(folder.target), folder.newBytes);
    EXPECT_EQ(namesUnder(folder.dir.path()),
              (std::vector<std::string>{"first.jpg", "links", "links/second.jpg", "pictures",
                                        "pictures/photo.jpg"}));
}

TEST(LinkedFiles, EveryHardLinkShowsTheNewPicture) {
    LinkedFolder folder;
    const std::string other = folder.dir.file("other-name.jpg");
    fs::create_hard_link(folder.target, other);
    saveImage(folder.picture, other);
    EXPECT_EQ(testing::readBytes(other), folder.newBytes);
    EXPECT_EQ(testing::readBytes(folder.target), folder.newBytes);
    // If the save had put a new file under one name, the count would fall to 1 and the other name
    // would still hold the old bytes.
    EXPECT_EQ(fs::hard_link_count(folder.target), 2u);
    EXPECT_EQ(namesUnder(folder.dir.path()),
              (std::vector<std::string>{"other-name.jpg", "pictures", "pictures/photo.jpg"}))
        << "the copy of the old bytes is gone";
}

TEST(LinkedFiles, LosslessTransformThroughALink) {
    LinkedFolder folder;
    const Bytes jpeg = encodeImage(testing::noisy(64, 48), "jpg");
    testing::writeBytes(folder.target, jpeg);
    const std::string link = folder.dir.file("link.jpg");
    fs::create_symlink(folder.target, link);
    const std::vector<LosslessTransform> turn{LosslessTransform::Rotate90};
    // transformJpegFile must write through the link as saveImage does, giving the same bytes as
    // the in-memory transform.
    transformJpegFile(link, turn);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing::readBytes(folder.target), transformJpeg(jpeg, turn));
    EXPECT_EQ(namesUnder(folder.dir.path()),
              (std::vector<std::string>{"link.jpg", "pictures", "pictures/photo.jpg"}));
}

TEST(LinkedFiles, OwnerAndGroupAreKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another owner to save over";
    LinkedFolder folder;
    // Changing a file's owner needs root, hence the skip above.
    ASSERT_EQ(::chown(folder.target.c_str(), 65534, 65534), 0);
    for (int round = 0; round < 2; ++round) { // renamed, then rewritten in place
        SCOPED_TRACE(round);
        // In round 1 a second hard link exists, so the save has to reach the shared file. Owner,
        // group and bytes are checked in both rounds.
        if (round == 1)
            fs::create_hard_link(folder.target, folder.dir.file("second-name.jpg"));
        saveImage(folder.picture, folder.target);
        struct stat info {};
        ASSERT_EQ(::stat(folder.target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
        EXPECT_EQ(testing::readBytes(folder.target), folder.newBytes);
    }
}

// Lowers the largest file this process may write, so that writes fail part way with
// EFBIG as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. SIGXFSZ is ignored first because its default action ends the
    // process when a write crosses the limit; while it is ignored, the write fails with EFBIG
    // instead.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit and the previous handler. Copying is deleted, so each lowering is undone
    // exactly once.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

enum class Failure { ReadOnlyTarget, ReadOnlyFolder, WriteStopsHalfWay };
enum class Name { SymbolicLink, HardLink };

struct FailureCase {
    const char* label;
    Failure failure;
    Name name;
};

// Each failure is tried behind a symbolic link and behind a hard link, six cases in all.
constexpr FailureCase kFailures[] = {
    {"read-only target behind a link", Failure::ReadOnlyTarget, Name::SymbolicLink},
    {"read-only hard-linked file", Failure::ReadOnlyTarget, Name::HardLink},
    {"read-only folder of the target", Failure::ReadOnlyFolder, Name::SymbolicLink},
    {"read-only folder of a hard-linked file", Failure::ReadOnlyFolder, Name::HardLink},
    {"write stops half way behind a link", Failure::WriteStopsHalfWay, Name::SymbolicLink},
    {"write stops half way in a hard-linked file", Failure::WriteStopsHalfWay, Name::HardLink},
};

TEST(LinkedFiles, AFailedSaveLeavesEverythingAsItWas) {
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.label);
        // Root ignores a folder's missing write permission, so these cases cannot fail for root.
        // The loop prints a skip line and moves on to the next case.
        if (c.failure == Failure::ReadOnlyFolder && ::geteuid() == 0) {
            std::cout << "[ skipped  ] " << c.label << ": root writes into read-only folders\n";
            continue;
        }
        LinkedFolder folder;
        const std::string name = folder.dir.file("name.jpg");
        if (c.name == Name::SymbolicLink)
            fs::create_symlink(folder.target, name);
        else
            fs::create_hard_link(folder.target, name);
        if (c.failure == Failure::ReadOnlyTarget)
            fs::permissions(folder.target, fs::perms(0444));
        if (c.failure == Failure::ReadOnlyFolder)
            fs::permissions(folder.dir.path() / "pictures", fs::perms(0555));
        const auto before = namesUnder(folder.dir.path());
        // The new file must exceed the old by over 8 KiB, so that a limit of the old size plus
        // 4,096 stops the write part way. For example, an old file of 2,000 bytes gives a
        // 6,096-byte limit against a new file of over 10,192 bytes.
        ASSERT_GT(folder.newBytes.size(), folder.oldBytes.size() + 8192);
        try {
            // The limit lives inside the try block, so it is destroyed on leaving it, whether
            // normally or by the exception. The checks below therefore run under the usual limit.
            std::optional<FileSizeLimit> limit;
            if (c.failure == Failure::WriteStopsHalfWay)
                limit.emplace(rlim_t(folder.oldBytes.size() + 4096));
            saveImage(folder.picture, name);
            // Reaching this line means the save succeeded, which every case here forbids.
            ADD_FAILURE() << "saved";
        } catch (const ImagingError& error) {
            EXPECT_EQ(error.kind(), ImagingError::Kind::CannotWrite);
        }
        // This runs for every case, so the folder is writable again for the checks and everything
        // after. It is harmless where the mode was never changed.
        fs::permissions(folder.dir.path() / "pictures", fs::perms(0755));
        EXPECT_EQ(testing::readBytes(folder.target), folder.oldBytes);
        EXPECT_EQ(namesUnder(folder.dir.path()), before) << "nothing left behind";
        // The name keeps its kind: a symbolic link stays a link, and a hard link stays a regular
        // name.
        EXPECT_EQ(c.name == Name::SymbolicLink, fs::is_symlink(name));
    }
}

} // namespace
} // namespace vistorn::imaging
