// A writer killed at random points, 200 times: the file it replaces is always one whole
// version, never older than the last one seen, however the kill fell.
#include "KillVersions.h"
#include "imaging/AtomicFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vistorn;

namespace {

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Starts the writer; returns its pid and the read end of its standard output. Spawned
// rather than forked: copying a sanitized process's mappings costs more than the test.
std::pair<pid_t, int> startWriter(const std::string& target, long first) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {-1, -1};
    const std::string version = std::to_string(first);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* arguments[] = {VISTORN_KILL_CHILD, target.c_str(), version.c_str(), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, VISTORN_KILL_CHILD, &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) {
        ::close(out[0]);
        return {-1, -1};
    }
    return {pid, out[0]};
}

TEST(KillTest, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    const char* seedText = std::getenv("VISTORN_KILL_SEED");
    const unsigned seed =
        seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::printf("kill test seed %u (VISTORN_KILL_SEED replays it)\n", seed);
    std::mt19937 random(seed);

    // In memory where there is one: a kill tests what the writer leaves in the folder, which
    // no disk sync changes, and a busy disk would make 200 rounds take minutes.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/vistorn-kill-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const std::string target = folder.filePath(QStringLiteral("picture.jpg")).toStdString();
    imaging::writeFileAtomically(target, test::VersionBytes(1));
    long last = 1;
    int rounds = 0, leftovers = 0;
    for (; rounds < 200; ++rounds) {
        const auto [pid, ready] = startWriter(target, last + 1);
        ASSERT_GT(pid, 0);
        char byte = 0;
        const bool started = ::read(ready, &byte, 1) == 1;
        ::close(ready);
        // Anywhere in the next few versions: while writing, syncing or renaming.
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << "the writer ended before its first version";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

        const std::optional<long> version = test::VersionOf(readAll(target));
        ASSERT_TRUE(version.has_value()) << "round " << rounds << ": the file is torn";
        ASSERT_GE(*version, last) << "round " << rounds << ": an older version came back";
        last = *version;
        // A kill cannot clean up: its temporary files stay beside the target, never in it.
        const QStringList others = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        leftovers = int(others.size()) - 1;
    }
    std::printf("%d kills; last version %ld; %d temporary files left by the kills\n", rounds, last,
                leftovers);
}

} // namespace
