/*
 * These tests check the prefetcher's memory budget and the sharing of pixels by DecodeLater.
 * DecodedBytes must agree with the padded-row size from Decoded. Keep decides from those sizes
 * which neighbours to decode beside the shown picture. Kept lists them, and Take hands over each
 * one's pending decode.
 */
#include "image/DecodedImage.h"

#include "FixtureImages.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"

#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace vistorn;
namespace fixtures = vistorn::imaging::testing;

namespace {

// A square RGB picture of `side` pixels: its decode takes side × side × 3 bytes, rows
// padded to 4.
QString Square(const test::TempFolder& folder, const QString& name, int side) {
    const QString path = folder.file(name);
    imaging::saveImage(fixtures::gradient(side, side), path.toStdString());
    return path;
}

std::uint64_t Decoded(int side) {
    // Each row of side × 3 bytes is rounded up to a multiple of 4 by adding 3 and clearing the low
    // two bits, then multiplied by the row count. For example, 300 gives 900 × 300 = 270 000, and
    // 301 gives 904 × 301.
    return ((std::uint64_t(side) * 3 + 3) & ~std::uint64_t(3)) * std::uint64_t(side);
}

struct BudgetCase {
    const char* what;
    std::uint64_t budget;
    int shown; // side of the picture on screen
    // Sides of the neighbour pictures, written as n0.png, n1.png and so on in this order.
    std::vector<int> neighbours;
    // Expected kept file names, sorted, as the test sorts what Kept() returns.
    QStringList kept;
};

class PrefetchBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(PrefetchBudget, KeepsOnlyTheNeighboursThatFitWithTheShownPicture) {
    const BudgetCase& c = GetParam();
    test::TempFolder folder;
    const QString shown = Square(folder, "shown.png", c.shown);
    EXPECT_EQ(DecodedBytes(shown), Decoded(c.shown));
    QStringList neighbours;
    for (std::size_t i = 0; i < c.neighbours.size(); ++i)
        neighbours << Square(folder, QStringLiteral("n%1.png").arg(i), c.neighbours[i]);

    Prefetcher prefetcher(2, c.budget);
    // Neighbours are taken in order while the total stays within budget. For OnlyTheNextFits: 270
    // 000 + 480 000 = 750 000 fits, and adding n1 makes 1 230 000, which does not. For
    // ASmallerOneStillFits, n0 would make 1 020 000 and is skipped, yet n1 makes 390 000 and is
    // kept.
    prefetcher.Keep(neighbours, DecodedBytes(shown));
    QStringList kept = prefetcher.Kept();
    // Kept() gives full paths, so they are cut to file names and sorted before comparing.
    for (QString& path : kept)
        path = QFileInfo(path).fileName();
    kept.sort();
    EXPECT_EQ(kept, c.kept);
    for (const QString& name : c.kept) {
        // Take returns the pending decode for a kept path. Its result must have the byte count
        // that DecodedBytes predicted.
        const std::optional<QFuture<DecodedImage>> decode = prefetcher.Take(folder.file(name));
        ASSERT_TRUE(decode);
        const DecodedImage decoded = decode->result();
        ASSERT_TRUE(decoded.picture);
        EXPECT_EQ(decoded.picture->byteCount(), DecodedBytes(folder.file(name)));
    }
    prefetcher.Clear();
}

// 300 → 270 000 bytes, 400 → 480 000, 500 → 750 000, 600 → 1 080 000, 200 → 120 000.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefetchBudget,
    ::testing::Values(BudgetCase{"AllFit", 4000000, 300, {400, 400}, {"n0.png", "n1.png"}},
                      BudgetCase{"OnlyTheNextFits", 1000000, 300, {400, 400}, {"n0.png"}},
                      BudgetCase{"TheShownOneLeavesNoRoom", 1000000, 600, {200, 200}, {}},
                      BudgetCase{"ASmallerOneStillFits", 1000000, 300, {500, 200}, {"n1.png"}}),
    [](const auto& tested) { return std::string(tested.param.what); });

// The case that took the program to 3.3 GB: small files of 10000 × 10000 pixels. With one
// on screen no neighbour fits the default budget, and nothing is decoded for them.
TEST(Prefetcher, HugeNeighboursOfAHugePictureAreNotDecoded) {
    test::TempFolder folder;
    const QString shown = folder.file("a.png");
    fixtures::writeLargePng(shown.toStdString(), 10000, 10000);
    const QStringList neighbours = {folder.file("b.png"), folder.file("c.png")};
    for (const QString& path : neighbours)
        ASSERT_TRUE(QFile::copy(shown, path));
    // 10000 × 3 = 30 000 is already a multiple of 4, so the decoded size is 30 000 × 10000 bytes.
    ASSERT_EQ(DecodedBytes(shown), std::uint64_t(300000000));

    // Uses the default budget. Take on a path that was not kept gives an empty optional.
    Prefetcher prefetcher;
    prefetcher.Keep(neighbours, DecodedBytes(shown));
    EXPECT_TRUE(prefetcher.Kept().isEmpty());
    EXPECT_FALSE(prefetcher.Take(neighbours.first()));
}

// The picture and the QImage drawn from it are one block of memory, not two.
TEST(DecodeLater, ThePictureAndTheShownImageShareTheirPixels) {
    test::TempFolder folder;
    for (const int channels : {1, 3, 4}) {
        const QString path = folder.file(QStringLiteral("p%1.png").arg(channels));
        // With a width of 301, rows of 301 and 903 bytes are not multiples of 4, so the sharing is
        // checked on padded rows too.
        imaging::saveImage(fixtures::gradient(301, 77, channels), path.toStdString());
        const DecodedImage decoded = DecodeLater(path).result();
        ASSERT_TRUE(decoded.picture) << decoded.error.toStdString();
        ASSERT_EQ(decoded.picture->channels(), channels);
        EXPECT_EQ(decoded.shown.constBits(), decoded.picture->data()) << channels;
        EXPECT_EQ(decoded.shown.size(), QSize(301, 77));
    }
}

} // namespace
