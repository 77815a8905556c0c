#include "imaging/HeifColour.h"

#include "imaging/SourceProfile.h"

#include <cstring>

namespace vistorn::imaging {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
           (std::uint32_t(at[2]) << 8) | at[3];
}

std::uint64_t bigEndian64(const std::uint8_t* at) {
    return (std::uint64_t(bigEndian32(at)) << 32) | bigEndian32(at + 4);
}

// One ISO base media box: its type and its contents.
struct Box {
    char type[5] = {};
    std::span<const std::uint8_t> body;
};

// The boxes laid end to end in `bytes`; stops at the first that does not fit.
template <typename Visit> void forEachBox(std::span<const std::uint8_t> bytes, Visit visit) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::uint64_t size = bigEndian32(&bytes[at]);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16)
                return;
            size = bigEndian64(&bytes[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at; // to the end of the file
        }
        if (size < header || size > bytes.size() - at)
            return;
        Box box;
        std::memcpy(box.type, &bytes[at + 4], 4);
        box.body = bytes.subspan(at + header, std::size_t(size) - header);
        if (!visit(box))
            return;
        at += std::size_t(size);
    }
}

// The body of the first child box of `type`; empty when there is none.
std::span<const std::uint8_t> child(std::span<const std::uint8_t> bytes, const char* type) {
    std::span<const std::uint8_t> found;
    forEachBox(bytes, [&](const Box& box) {
        if (std::strcmp(box.type, type) != 0)
            return true;
        found = box.body;
        return false;
    });
    return found;
}

} // namespace

std::optional<Cicp> readHeifCicp(std::span<const std::uint8_t> heif) {
    const std::span<const std::uint8_t> meta = child(heif, "meta");
    if (meta.size() < 4)
        return std::nullopt;
    // 'meta' is a full box: version and flags come before its children.
    const std::span<const std::uint8_t> properties = child(child(meta.subspan(4), "iprp"), "ipco");
    std::optional<Cicp> cicp;
    forEachBox(properties, [&](const Box& box) {
        if (std::strcmp(box.type, "colr") != 0 || box.body.size() < 11 ||
            std::memcmp(box.body.data(), "nclx", 4) != 0)
            return true;
        const std::uint8_t* p = box.body.data() + 4;
        cicp = Cicp{(p[0] << 8) | p[1], (p[2] << 8) | p[3], (p[4] << 8) | p[5], (p[6] & 0x80) != 0};
        return false;
    });
    return cicp;
}

IccProfile cicpSourceProfile(const Cicp& cicp, bool grey) {
    // Transfer: 0 stands for sRGB's curve. The BT.709 family is shown with sRGB's curve, as
    // browsers show it.
    double gamma = 0;
    switch (cicp.transfer) {
    case 4:
        gamma = 2.2;
        break;
    case 5:
        gamma = 2.8;
        break;
    case 8:
        gamma = 1.0;
        break;
    case 16: // PQ
    case 18: // HLG
        return nullptr;
    default:
        break;
    }
    if (grey)
        return gamma == 0 ? nullptr : greyProfile(gamma);
    Chromaticities primaries = kSrgbChromaticities;
    switch (cicp.primaries) {
    case 5: // BT.601, 625 lines
        primaries = {0.3127, 0.3290, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06};
        break;
    case 6: // BT.601, 525 lines
    case 7:
        primaries = {0.3127, 0.3290, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
        break;
    case 9: // BT.2020
        primaries = {0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
        break;
    case 11: // DCI-P3, the cinema white
        primaries = {0.314, 0.351, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    case 12: // Display P3
        primaries = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
        break;
    default: // 1 (BT.709 = sRGB), 2 (unspecified) and the unknown
        if (gamma == 0)
            return nullptr;
        break;
    }
    return rgbProfile(primaries, gamma);
}

IccProfile heifSourceProfile(std::span<const std::uint8_t> heif, bool grey) {
    const std::optional<Cicp> cicp = readHeifCicp(heif);
    return cicp ? cicpSourceProfile(*cicp, grey) : nullptr;
}

} // namespace vistorn::imaging
