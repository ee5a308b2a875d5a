#include "USizeBudget.h"

#include <gtest/gtest.h>

namespace {

struct BudgetCase
{
    const char *name;
    double seconds;
    qint64 maxMo, soundKbps;
    bool fits;
};

const BudgetCase kBudgets[] = {
    { "mail_20s_1080p_mp4", 20, 8, 128, true },
    { "chat_3min_webm", 180, 25, 96, true },
    { "flv_short", 5, 1, 56, true },
    { "long_film_4000", 7200, 4000, 128, true },
    { "one_hour_one_mo", 3600, 1, 128, false }, // the sound alone is 57.6 Mo
    { "picture_unwatchable", 600, 10, 96, false }, // sound fits, 50 kbit/s of picture does not
    { "a_fraction_of_a_second", 0.04, 1, 128, true },
};

class SizeBudgets : public testing::TestWithParam<BudgetCase>
{
};

// A size that fits gives a rate whose file lands close under it (at least 90 %); one that does
// not is refused in French, naming a smallest size that does fit, one below which does not.
TEST_P(SizeBudgets, AimCloseUnderOrNameTheSmallest)
{
    const BudgetCase &c = GetParam();
    const TSizeBudget budget = VideoRateForSize(c.seconds, c.maxMo, c.soundKbps);
    const qint64 maxBytes = c.maxMo * kBytesPerMo;
    EXPECT_EQ(budget.refusal.isEmpty(), c.fits) << budget.refusal.toStdString();
    if (c.fits) {
        EXPECT_GE(budget.videoKbps, kMinVideoKbps);
        const qint64 expected = ExpectedBytes(c.seconds, budget.videoKbps, c.soundKbps);
        EXPECT_LE(expected, maxBytes);
        EXPECT_GE(expected, qint64(0.9 * maxBytes)) << expected;
    } else {
        EXPECT_EQ(budget.videoKbps, 0);
        EXPECT_TRUE(
            budget.refusal.contains(QStringLiteral("au moins %1 Mo").arg(budget.smallestMo)))
            << budget.refusal.toStdString();
    }
    ASSERT_GT(budget.smallestMo, 0);
    EXPECT_TRUE(VideoRateForSize(c.seconds, budget.smallestMo, c.soundKbps).refusal.isEmpty());
    if (budget.smallestMo > 1) {
        EXPECT_FALSE(
            VideoRateForSize(c.seconds, budget.smallestMo - 1, c.soundKbps).refusal.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SizeBudgets, testing::ValuesIn(kBudgets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SizeBudget, UnknownLengthIsRefused)
{
    for (const double seconds : { 0.0, -1.0, std::nan("") }) {
        const TSizeBudget budget = VideoRateForSize(seconds, 25, 128);
        EXPECT_EQ(budget.videoKbps, 0);
        EXPECT_EQ(budget.refusal,
                  "La durée de la vidéo est inconnue : impossible de viser une taille.");
    }
}

struct RetryCase
{
    qint64 kbps, obtained, max, lowered;
};

TEST(SizeBudget, AnotherTryIsLoweredByTheOvershoot)
{
    const RetryCase cases[] = {
        { 1000, 8500000, 8000000, 912 }, // 6 % over: aims at 97 % of the maximum
        { 1000, 8010000, 8000000, 968 },
        { 1000, 7700000, 8000000, 980 }, // under the aim but over the maximum never happens;
                                         // lowered anyway by the least margin
        { 60, 16000000, 8000000, 0 }, // the least watchable rate would not do
        { 1000, 0, 8000000, 0 },
    };
    for (const RetryCase &c : cases)
        EXPECT_EQ(LoweredVideoRate(c.kbps, c.obtained, c.max), c.lowered)
            << c.kbps << " " << c.obtained;
}

} // namespace
