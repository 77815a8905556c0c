#pragma once
// The numbered file versions of the kill test: each holds its number at both ends and a
// body whose length and bytes follow from the number, so a torn or mixed file shows.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vistorn::test {

inline std::vector<std::uint8_t> VersionBytes(long version) {
    char mark[32];
    const int length = std::snprintf(mark, sizeof mark, "v%010ld\n", version);
    std::vector<std::uint8_t> bytes(mark, mark + length);
    const std::size_t body = 4096 + std::size_t(version * 7919 % 200000);
    for (std::size_t i = 0; i < body; ++i)
        bytes.push_back(std::uint8_t((std::size_t(version) * 31 + i) % 251));
    bytes.insert(bytes.end(), mark, mark + length);
    return bytes;
}

// The version a file holds when it is one of them, whole.
inline std::optional<long> VersionOf(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12 || bytes[0] != 'v')
        return std::nullopt;
    const long version = std::stol(std::string(bytes.begin() + 1, bytes.begin() + 11));
    if (VersionBytes(version) != bytes)
        return std::nullopt;
    return version;
}

} // namespace vistorn::test
