// Writes one file over and over through the atomic writer, each version numbered and
// checkable on its own, until it is killed: `atomic-writer-child FILE FIRST_VERSION`.
// It writes one byte to its standard output once the first version is in place.
#include "KillVersions.h"
#include "imaging/AtomicFile.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const std::string target = argv[1];
    for (long version = std::atol(argv[2]);; ++version) {
        vistorn::imaging::writeFileAtomically(target, vistorn::test::VersionBytes(version));
        if (version == std::atol(argv[2])) {
            const char ready = '!';
            if (::write(STDOUT_FILENO, &ready, 1) != 1)
                return 3;
        }
    }
}
