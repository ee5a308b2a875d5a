// How many encodes of a batch run at once: the cores one encode keeps busy, the machine's cores
// and memory against each encode's bound, the batch's count.

#include "UEncodePlan.h"
#include "UParallel.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

struct AtOnceCase
{
    const char *name;
    TOutputFormat format;
    int cores;
    qint64 memory;
    int videos;
    int expected;
};

class EncodesAtOnceTable : public ::testing::TestWithParam<AtOnceCase>
{
};

TEST_P(EncodesAtOnceTable, FillTheCoresWithinTheMemory)
{
    const AtOnceCase &c = GetParam();
    EXPECT_EQ(EncodesAtOnce(c.format, c.cores, c.memory, c.videos), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodesAtOnceTable,
    ::testing::Values(
        // A small machine: one MP4 encode keeps its two cores busy enough.
        AtOnceCase { "mp4_two_cores", TOutputFormat::MP4, 2, 16 * kGiB, 8, 1 },
        AtOnceCase { "webm_two_cores", TOutputFormat::WEBM, 2, 16 * kGiB, 8, 2 },
        AtOnceCase { "one_core", TOutputFormat::WEBM, 1, 16 * kGiB, 8, 1 },
        AtOnceCase { "no_core_said", TOutputFormat::MP4, 0, 16 * kGiB, 8, 1 },
        AtOnceCase { "mp4_four_cores", TOutputFormat::MP4, 4, 64 * kGiB, 8, 2 },
        AtOnceCase { "webm_four_cores", TOutputFormat::WEBM, 4, 64 * kGiB, 8, 3 },
        // Never more than the most measured.
        AtOnceCase { "mp4_many_cores", TOutputFormat::MP4, 64, 256 * kGiB, 8, 4 },
        AtOnceCase { "webm_many_cores", TOutputFormat::WEBM, 15, 64 * kGiB, 8, 4 },
        // The memory: three quarters of 23.5 GiB hold two MP4 bounds of 8 GiB, three WebM ones
        // of 5; a machine of 8 GiB one MP4 encode.
        AtOnceCase { "mp4_memory", TOutputFormat::MP4, 15, 23 * kGiB + kGiB / 2, 8, 2 },
        AtOnceCase { "webm_memory", TOutputFormat::WEBM, 15, 23 * kGiB + kGiB / 2, 8, 3 },
        AtOnceCase { "small_memory", TOutputFormat::MP4, 15, 8 * kGiB, 8, 1 },
        AtOnceCase { "av1_memory", TOutputFormat::AV1, 64, 32 * kGiB, 8, 1 },
        AtOnceCase { "memory_unknown", TOutputFormat::WEBM, 4, 0, 8, 3 },
        // Never more than the videos.
        AtOnceCase { "two_videos", TOutputFormat::WEBM, 15, 64 * kGiB, 2, 2 },
        AtOnceCase { "one_video", TOutputFormat::WEBM, 15, 64 * kGiB, 1, 1 },
        AtOnceCase { "no_video", TOutputFormat::WEBM, 15, 64 * kGiB, 0, 1 }),
    [](const auto &info) { return std::string(info.param.name); });

// Whatever the machine, the encodes at once fit in three quarters of its memory at their bound.
TEST(EncodesAtOnce, NeverMoreThanTheMemoryHolds)
{
    for (const TOutputFormat format :
         { TOutputFormat::FLV, TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 })
        for (const qint64 memory : { 4 * kGiB, 12 * kGiB, 16 * kGiB, 32 * kGiB, 128 * kGiB })
            for (const int cores : { 2, 4, 8, 16, 64 }) {
                const int count = EncodesAtOnce(format, cores, memory, 100);
                EXPECT_GE(count, 1);
                EXPECT_LE(count, kMostEncodesAtOnce);
                if (count > 1) {
                    EXPECT_LE(count * EncoderMemoryBound(format, memory), memory / 4 * 3)
                        << int(format) << " " << memory << " " << cores;
                }
            }
}

TEST(EncodesAtOnce, TheCoresAreThisProcesssAffinity)
{
    EXPECT_GE(UsableCores(), 1);
    EXPECT_LE(UsableCores(), std::max(1, QThread::idealThreadCount()));
}

} // namespace
