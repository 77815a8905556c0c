// IPTC, JPEG comments and PNG text chunks survive a re-encode. Fixtures get their markers
// and chunks written byte by byte here, and the saved files are read back the same way,
// without the engine's own marker reader.
#include "FixtureImages.h"
#include "imaging/Imaging.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

namespace vistorn::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the raw bytes of the text with no terminator and no change of encoding, so UTF-8 text
// stays UTF-8 byte for byte.
Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// ---- JPEG markers ----

struct Marker {
    // The byte after 0xFF that names the segment, such as kApp13 or kCom.
    std::uint8_t code;
    // Everything after the two length bytes: markerBytes adds the length and markersOf strips it.
    Bytes payload;
};

Bytes markerBytes(const Marker& marker) {
    // The JPEG length field counts its own two bytes as well as the payload and is written high
    // byte first. A 5-byte payload gives length 7 and the segment FF code 00 07 followed by the
    // five bytes, so one segment holds at most 65533 payload bytes.
    const std::size_t length = marker.payload.size() + 2;
    Bytes out{0xFF, marker.code, std::uint8_t(length >> 8), std::uint8_t(length)};
    out.insert(out.end(), marker.payload.begin(), marker.payload.end());
    return out;
}

// The JPEG with the markers right after its start-of-image marker.
Bytes withMarkers(const Bytes& jpeg, const std::vector<Marker>& markers) {
    // Keeps only the two start-of-image bytes, so the new segments come ahead of everything the
    // encoder wrote, in the order given.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& marker : markers) {
        const Bytes segment = markerBytes(marker);
        out.insert(out.end(), segment.begin(), segment.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The marker segments before the first scan.
std::vector<Marker> markersOf(const Bytes& jpeg) {
    std::vector<Marker> markers;
    // Starts past the start-of-image bytes and walks from segment to segment. It stops at the
    // start-of-scan code 0xDA, at a byte that is not 0xFF, or when fewer than four bytes remain,
    // so entropy-coded data is never taken for markers.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        // The payload is length − 2 bytes after the length field: for length 7 it runs from at + 4
        // up to at + 9.
        markers.push_back({jpeg[at + 1], Bytes(jpeg.begin() + std::ptrdiff_t(at + 4),
                                               jpeg.begin() + std::ptrdiff_t(at + 2 + length))});
        at += 2 + length;
    }
    return markers;
}

std::vector<Marker> markersWithCode(const Bytes& jpeg, std::uint8_t code) {
    auto markers = markersOf(jpeg);
    // Matching segments keep their file order, which the tests rely on when they compare comments
    // one by one.
    std::erase_if(markers, [&](const Marker& m) { return m.code != code; });
    return markers;
}

constexpr std::uint8_t kApp13 = 0xED;
constexpr std::uint8_t kCom = 0xFE;
// The explicit length keeps the terminating NUL inside the view, so the header is 14 bytes and
// bytesOf copies the NUL too.
constexpr std::string_view kPhotoshop{"Photoshop 3.0\0", 14};

// A Photoshop resource block holding one IPTC record: keyword (2:25) `keyword`, and
// `padding` bytes of a second, private resource to make the block as large as needed.
Bytes photoshopBlock(std::string_view keyword, std::size_t padding = 0) {
    // After the leading 0x1C come record 2 and dataset 25, then a two-byte length whose high byte
    // is fixed at zero, so the keyword must be shorter than 256 bytes.
    Bytes iim{0x1C, 0x02, 0x19, 0x00, std::uint8_t(keyword.size())};
    iim.insert(iim.end(), keyword.begin(), keyword.end());
    Bytes block = bytesOf(kPhotoshop);
    // Each resource is the four signature bytes, a big-endian 16-bit id, two zero bytes, a
    // big-endian 32-bit size, then the data. An odd size gets one zero byte more, so the next
    // resource starts at an even offset.
    auto resource = [&](std::uint16_t id, const Bytes& data) {
        const Bytes head{'8', 'B', 'I', 'M', std::uint8_t(id >> 8), std::uint8_t(id), 0, 0};
        block.insert(block.end(), head.begin(), head.end());
        const auto size = std::uint32_t(data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            block.push_back(std::uint8_t(size >> shift));
        block.insert(block.end(), data.begin(), data.end());
        if (data.size() % 2 != 0)
            block.push_back(0);
    };
    resource(0x0404, iim);
    if (padding > 0)
        resource(0x0FA0, Bytes(padding, 0xA5));
    return block;
}

TEST(Metadata, JpegIptcAndCommentsSurviveAReencode) {
    testing::TempDir dir;
    const Bytes iptc = photoshopBlock("harbour");
    const std::string first = "taken at dusk";
    const std::string second = "Grüße, second comment"; // bytes as they are, not ASCII
    // The encoder's own JPEG, with no metadata, is the base; the fixture segments are spliced in
    // after its start-of-image.
    const Bytes plain = encodeImage(testing::gradient(40, 30), "jpg");
    testing::writeBytes(
        dir.file("marked.jpg"),
        withMarkers(plain, {{kApp13, iptc}, {kCom, bytesOf(first)}, {kCom, bytesOf(second)}}));

    const Image loaded = loadImage(dir.file("marked.jpg"));
    // The loader must hand back the whole APP13 payload unchanged, header included, and both
    // comments in file order.
    EXPECT_EQ(loaded.metadata().iptc, iptc);
    EXPECT_EQ(loaded.metadata().comments, (std::vector<std::string>{first, second}));

    saveImage(loaded, dir.file("again.jpg"), {70, 0});
    const Bytes saved = testing::readBytes(dir.file("again.jpg"));
    const auto app13 = markersWithCode(saved, kApp13);
    // Exactly one APP13 segment: the block fits one segment, so it must be written once and not
    // split.
    ASSERT_EQ(app13.size(), 1u);
    EXPECT_EQ(app13[0].payload, iptc);
    const auto comments = markersWithCode(saved, kCom);
    // Both COM segments in their first order, the second with its non-ASCII bytes unchanged.
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].payload, bytesOf(first));
    EXPECT_EQ(comments[1].payload, bytesOf(second));
}

TEST(Metadata, IptcTooLargeForOneMarkerIsSplitAndJoined) {
    testing::TempDir dir;
    Image image = testing::gradient(24, 16);
    // 100,000 bytes of padding make a block of 100,048 bytes: the 14-byte header, 22 bytes for the
    // keyword resource (12 of head, 9 of data, 1 of pad) and 100,012 for the filler. One segment
    // takes at most 65,533 payload bytes, so the saver needs two.
    image.metadata().iptc = photoshopBlock("long", 100000);
    saveImage(image, dir.file("large.jpg"));
    const auto app13 = markersWithCode(testing::readBytes(dir.file("large.jpg")), kApp13);
    ASSERT_EQ(app13.size(), 2u);
    // Each piece must repeat the header, and the load below must put the pieces back together into
    // exactly the first block.
    for (const auto& marker : app13)
        EXPECT_TRUE(std::equal(kPhotoshop.begin(), kPhotoshop.end(), marker.payload.begin()))
            << "every piece carries the header";
    EXPECT_EQ(loadImage(dir.file("large.jpg")).metadata().iptc, image.metadata().iptc);
}

// ---- PNG chunks ----

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    // The reflected CRC-32 that PNG uses: it starts from all ones, takes each byte low bit first,
    // and inverts the result at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Reads a big-endian 32-bit value; the caller must make sure that four bytes lie at at.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

struct Chunk {
    std::string type;
    Bytes data;
    // Only chunksOf sets this. Chunks built by hand leave it true, because withChunks works out
    // their CRC itself.
    bool crcRight = true;
};

std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    // Skips the eight-byte PNG signature. A chunk takes 12 bytes beyond its data: four of length,
    // four of type and four of CRC.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = be32(png, at);
        // A length that runs past the end stops the walk instead of reading outside the buffer, so
        // a cut file yields the chunks before the cut.
        if (at + 12 + length > png.size())
            break;
        Chunk chunk{
            std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)),
            Bytes(png.begin() + std::ptrdiff_t(at + 8),
                  png.begin() + std::ptrdiff_t(at + 8 + length))};
        // The CRC covers the type and the data, length + 4 bytes from the type, but not the length
        // field.
        chunk.crcRight = crc32(png.data() + at + 4, length + 4) == be32(png, at + 8 + length);
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

std::vector<Chunk> textChunksOf(const Bytes& png) {
    auto chunks = chunksOf(png);
    std::erase_if(chunks, [](const Chunk& c) {
        // File order is kept, so the tests can match the text chunks one by one against the
        // fixture.
        return c.type != "tEXt" && c.type != "zTXt" && c.type != "iTXt";
    });
    return chunks;
}

std::string keywordOf(const Chunk& chunk) {
    // Returns everything up to the first NUL; a chunk with no NUL gives its whole data.
    return {chunk.data.begin(), std::find(chunk.data.begin(), chunk.data.end(), 0)};
}

// The PNG with `chunks` placed just before IEND, each with its CRC.
Bytes withChunks(const Bytes& png, const std::vector<Chunk>& chunks) {
    // Assumes the PNG ends with an empty IEND chunk, which is exactly 12 bytes (zero length, type,
    // CRC). Those bytes are cut off here and put back after the new chunks.
    Bytes out(png.begin(), png.end() - 12);
    for (const auto& chunk : chunks) {
        const auto length = std::uint32_t(chunk.data.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(length >> shift));
        const std::size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        // Covers just what was appended from typeAt, the type and the data, matching the check in
        // chunksOf.
        const std::uint32_t crc = crc32(out.data() + typeAt, out.size() - typeAt);
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::uint8_t(crc >> shift));
    }
    out.insert(out.end(), png.end() - 12, png.end());
    return out;
}

// A zlib stream of one stored block, which every inflater reads.
Bytes storedZlib(std::string_view text) {
    // The two header bytes read as 0x7801 = 30721, a multiple of 31 as zlib's header check needs.
    // A final stored block follows, its length written low byte first and then its ones'
    // complement: 24 bytes give 18 00 E7 FF. A stored block holds at most 65535 bytes.
    Bytes out{0x78,
              0x01,
              0x01,
              std::uint8_t(text.size()),
              std::uint8_t(text.size() >> 8),
              std::uint8_t(~text.size()),
              std::uint8_t(~text.size() >> 8)};
    out.insert(out.end(), text.begin(), text.end());
    // The Adler-32 checksum of the uncompressed text: both sums are taken modulo 65521 and written
    // big-endian after the data.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : text) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(adler >> shift));
    return out;
}

// Taking string_view parts lets the sv literals below keep their embedded NUL bytes, where a plain
// string literal would end at the first one.
Bytes joined(std::initializer_list<std::string_view> parts) {
    Bytes out;
    for (auto part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(Metadata, PngTextChunksSurviveAReencode) {
    testing::TempDir dir;
    const Bytes plain = encodeImage(testing::gradient(30, 20), "png");
    const auto plainChunks = chunksOf(plain);
    // Checks the test's crc32 against the encoder's chunks first, so a CRC failure later points at
    // the saver and not at this helper.
    ASSERT_TRUE(std::all_of(plainChunks.begin(), plainChunks.end(), [](const Chunk& c) {
        return c.crcRight;
    })) << "the test's CRC agrees with the encoder's";
    using namespace std::string_view_literals;
    // tEXt holds keyword, NUL, text. The iTXt holds keyword, NUL, compression flag 0, method 0,
    // language, NUL, translated keyword, NUL, then UTF-8 text.
    std::vector<Chunk> fixture{
        {"tEXt", joined({"Comment\0"sv, "made by the test"sv})},
        {"zTXt", joined({"Description\0\0"sv})}, // keyword, method 0, then the stream
        {"iTXt", joined({"Title\0\0\0de\0Titel\0"sv, "Brücke im Nebel"sv})},
    };
    // Stored rather than compressed, so the test needs no deflater; the saver must keep these
    // bytes as they are, with no recompression.
    const Bytes stream = storedZlib("a compressed description");
    fixture[1].data.insert(fixture[1].data.end(), stream.begin(), stream.end());
    testing::writeBytes(dir.file("text.png"), withChunks(plain, fixture));

    Image loaded = loadImage(dir.file("text.png"));
    ASSERT_EQ(loaded.metadata().pngText.size(), 3u);
    // Only the first and last keywords are checked by name; the zTXt between them is checked byte
    // for byte after the save.
    EXPECT_EQ(loaded.metadata().pngText[0].keyword(), "Comment");
    EXPECT_EQ(loaded.metadata().pngText[2].keyword(), "Title");
    // The XMP packet stays in its own field and is written once.
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>png</x:xmpmeta>";
    loaded.metadata().xmp.assign(xmp.begin(), xmp.end());
    saveImage(loaded, dir.file("again.png"));

    const Bytes saved = testing::readBytes(dir.file("again.png"));
    const auto chunks = textChunksOf(saved);
    std::vector<Chunk> ours;
    int xmpChunks = 0;
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(chunk.crcRight) << chunk.type;
        // The XMP comes back as a text chunk under this keyword. It is counted apart, so the other
        // chunks can be matched to the fixture by position.
        if (keywordOf(chunk) == "XML:com.adobe.xmp")
            ++xmpChunks;
        else
            ours.push_back(chunk);
    }
    EXPECT_EQ(xmpChunks, 1);
    ASSERT_EQ(ours.size(), 3u);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].type, fixture[i].type);
        EXPECT_EQ(ours[i].data, fixture[i].data) << "chunk " << i << " kept byte for byte";
    }
    const Image reloaded = loadImage(dir.file("again.png"));
    // A second load must agree with the first on text, XMP and pixels, so nothing was lost or
    // doubled on the way through the file.
    EXPECT_EQ(reloaded.metadata().pngText, loaded.metadata().pngText);
    EXPECT_EQ(reloaded.metadata().xmp, loaded.metadata().xmp);
    EXPECT_TRUE(reloaded.samePixels(loaded));
}

TEST(Metadata, CommentsCrossBetweenJpegAndPng) {
    testing::TempDir dir;
    Image image = testing::gradient(16, 16);
    image.metadata().comments = {"plain words", "Ünïcode words"};
    saveImage(image, dir.file("commented.png"));
    const auto chunks = textChunksOf(testing::readBytes(dir.file("commented.png")));
    // Two comments give exactly two text chunks, one for each comment, in order.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].type, "tEXt") << "ASCII fits a Latin-1 chunk";
    EXPECT_EQ(chunks[1].type, "iTXt") << "UTF-8 needs the international one";

    // The PNG text chunks come back as comments, which the JPEG save must write as COM segments
    // holding the UTF-8 bytes unchanged.
    saveImage(loadImage(dir.file("commented.png")), dir.file("back.jpg"));
    const auto comments = markersWithCode(testing::readBytes(dir.file("back.jpg")), kCom);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].payload, bytesOf("plain words"));
    EXPECT_EQ(comments[1].payload, bytesOf("Ünïcode words"));
}

} // namespace
} // namespace vistorn::imaging
