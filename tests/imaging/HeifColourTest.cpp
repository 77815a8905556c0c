// HEIF and AVIF colours given as CICP numbers instead of a profile: the box is found in any
// layout the container allows and damaged boxes are harmless; an AVIF that says Display P3
// reaches the screen as a Display P3 profile would take it.
#include "imaging/HeifColour.h"

#include "ColourFixtures.h"
#include "FixtureImages.h"
#include "imaging/Imaging.h"
#include "imaging/ShrinkOnLoad.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vistorn::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one ISO base media box: a 32-bit big-endian size covering header and body, then the
// four-character type, then the body. With largeSize the 32-bit field holds 1 and the real size
// follows the type as 64 bits, so the header grows from 8 to 16 bytes. For example, a 12-byte body
// gives size 20, or 28 as a large box.
Bytes box(const char* type, const Bytes& body, bool largeSize = false) {
    Bytes out;
    const std::uint64_t size = body.size() + (largeSize ? 16 : 8);
    // Writes only the low 32 bits of value, most significant byte first, because the shifts stop
    // at 24.
    const auto put32 = [&out](std::uint64_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(value >> shift));
    };
    put32(largeSize ? 1 : size);
    out.insert(out.end(), type, type + 4);
    if (largeSize) {
        // The 64-bit size is written as its high half, then its low half.
        put32(size >> 32);
        put32(size & 0xFFFFFFFF);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The colr body is "nclx", then primaries, transfer and matrix as 16-bit big-endian numbers whose
// high byte is zero, so each value must fit in one byte. It ends with a byte whose top bit is the
// full-range flag.
Bytes nclx(int primaries, int transfer, int matrix) {
    return box("colr", {'n', 'c', 'l', 'x', 0, std::uint8_t(primaries), 0, std::uint8_t(transfer),
                        0, std::uint8_t(matrix), 0x80});
}

// ftyp, then meta (a full box) holding iprp/ipco with the given properties.
Bytes heifWith(const Bytes& properties, bool largeMeta = false) {
    const Bytes ftyp = box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
    const Bytes hdlr = box("hdlr", Bytes(25, 0));
    const Bytes iprp = box("iprp", box("ipco", properties));
    // meta is a full box, so four zero bytes of version and flags come before hdlr and iprp. A
    // reader that skips them would misread hdlr's header.
    return joined({ftyp, box("meta", joined({Bytes{0, 0, 0, 0}, hdlr, iprp}), largeMeta)});
}

TEST(HeifColour, FindsTheNclxBoxAndIgnoresDamage) {
    const Bytes ispe = box("ispe", Bytes(12, 0));
    const Bytes profile = box("colr", {'p', 'r', 'o', 'f', 1, 2, 3, 4});
    struct Case {
        const char* name;
        Bytes file;
        bool found;
        int primaries;
    };
    // The nclx box comes after an ispe and an ICC-profile colr box. The reader must walk past a
    // colr box that is not nclx, not stop at the first colr.
    const Bytes p3 = heifWith(joined({ispe, profile, nclx(12, 13, 6)}));
    Bytes cutInsideColr = p3;
    // The nclx box is the file's last 19 bytes, so cutting 5 ends the file inside it. Its declared
    // size, and the sizes of every box around it, now run past the end.
    cutInsideColr.resize(cutInsideColr.size() - 5);
    const Case cases[] = {
        {"nclx after other properties", p3, true, 12},
        {"a 64-bit box size", heifWith(nclx(9, 16, 9), true), true, 9},
        {"no colour box", heifWith(ispe), false, 0},
        {"a profile only", heifWith(profile), false, 0},
        {"cut inside the colour box", cutInsideColr, false, 0},
        {"not a HEIF file at all", Bytes(64, 0xFF), false, 0},
        {"empty", Bytes(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cicp = readHeifCicp(c.file);
        ASSERT_EQ(cicp.has_value(), c.found);
        if (cicp) {
            EXPECT_EQ(cicp->primaries, c.primaries);
        }
    }
    // Any byte of the file changed leaves the reader safe.
    for (std::size_t at = 0; at < p3.size(); ++at) {
        Bytes damaged = p3;
        damaged[at] ^= 0xA5;
        (void)readHeifCicp(damaged);
    }
}

TEST(HeifColour, NumbersBecomeProfiles) {
    struct Case {
        Cicp cicp;
        bool grey;
        const char* expected; // "srgb": no profile; otherwise the profile to compare with
    };
    // Only 12/13 (Display P3) and 1/8 (linear) yield a profile. The grey case, unspecified 2/2,
    // unknown 99/99 and P3 primaries with transfer 16 all expect none.
    const Case cases[] = {
        {{1, 13, 6, true}, false, "srgb"},  {{2, 2, 2, true}, false, "srgb"},
        {{12, 13, 6, true}, false, "p3"},   {{12, 16, 6, true}, false, "srgb"},
        {{1, 8, 6, true}, false, "linear"}, {{1, 13, 6, true}, true, "srgb"},
        {{99, 99, 6, true}, false, "srgb"},
    };
    const Image patches = testing::colourPatches();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cicp.primaries) + "/" + std::to_string(c.cicp.transfer));
        const IccProfile profile = cicpSourceProfile(c.cicp, c.grey);
        if (std::strcmp(c.expected, "srgb") == 0) {
            EXPECT_FALSE(profile);
            continue;
        }
        ASSERT_TRUE(profile);
        Image tagged = patches;
        tagged.setSourceProfile(profile);
        const testing::ProfileBytes reference = std::strcmp(c.expected, "p3") == 0
                                                    ? testing::displayP3Profile()
                                                    : testing::linearSrgbProfile();
        // The program's conversion of the tagged patches, with a null target, must match lcms
        // converting the untagged patches from the reference profile to within 2 levels.
        EXPECT_LE(testing::maxDifference(toProfile(tagged, nullptr),
                                         testing::lcmsConvert(patches, reference)),
                  2);
    }
}

// An AVIF as libvips writes it, its colour box then set to Display P3: the full decode and
// the shrunk one both carry the profile.
TEST(HeifColour, AnAvifInDisplayP3ShowsAsDisplayP3) {
    if (!testing::haveTool("vips"))
        GTEST_SKIP() << "the vips tool is not installed";
    const testing::TempDir dir;
    const std::string png = dir.file("patches.png");
    const std::string avif = dir.file("patches.avif");
    saveImage(resample(testing::colourPatches(), 256, 256, Filter::None), png);
    ASSERT_EQ(testing::run("vips copy '" + png + "' '" + avif + "[lossless]' >/dev/null 2>&1"), 0);
    Bytes bytes = testing::readBytes(avif);
    const std::string text(bytes.begin(), bytes.end());
    // The box is found by its type followed by "nclx". From the 'c', bytes 8–9 hold the primaries
    // and 10–11 the transfer, so +9 and +11 are their low bytes.
    const std::size_t colr = text.find("colrnclx");
    if (colr == std::string::npos)
        GTEST_SKIP() << "this libheif writes no colour box";
    bytes[colr + 9] = 12;  // primaries: Display P3
    bytes[colr + 11] = 13; // transfer: sRGB
    testing::writeBytes(avif, bytes);

    const Image decoded = loadImage(avif);
    ASSERT_TRUE(decoded.sourceProfile());
    // A copy without a profile gives lcms the same pixel values to convert from Display P3, as a
    // reference for the decoded image's own profile.
    Image numbers = decoded;
    numbers.setSourceProfile(nullptr);
    EXPECT_LE(testing::maxDifference(toProfile(decoded, nullptr),
                                     testing::lcmsConvert(numbers, testing::displayP3Profile())),
              2);
    // The shrink-on-load path is separate from the full decode and must keep the profile as well.
    LoadOptions shrunk;
    shrunk.maxWidth = 64;
    shrunk.maxHeight = 64;
    EXPECT_TRUE(loadImageShrunk(avif, shrunk).sourceProfile());
}

} // namespace
} // namespace vistorn::imaging
