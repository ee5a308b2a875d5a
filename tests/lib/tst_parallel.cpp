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
constexpr qint64 kDefaultBox = 900 * 500; // the settings' box of a new user

struct AtOnceCase
{
    const char *name;
    TOutputFormat format;
    int cores;
    qint64 memory;
    int videos;
    int expected;
    qint64 box = kDefaultBox;
};

class EncodesAtOnceTable : public ::testing::TestWithParam<AtOnceCase>
{
};

TEST_P(EncodesAtOnceTable, FillTheCoresWithinTheMemory)
{
    const AtOnceCase &c = GetParam();
    EXPECT_EQ(EncodesAtOnce(c.format, c.cores, c.memory, c.videos, c.box), c.expected);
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
        // The memory: each encode keeps a share of three quarters of it of twice its need. At
        // the default box that is a few hundred Mo: the cores decide. At 4K, 23.5 GiB hold three
        // MP4 encodes (2.96 GB each), four WebM ones (1.86 GB); 8 GiB one MP4 encode; 32 GiB
        // two AV1 ones (5.28 GB).
        AtOnceCase { "mp4_memory_small_box", TOutputFormat::MP4, 15, 23 * kGiB + kGiB / 2, 8, 4 },
        AtOnceCase { "mp4_memory_4k", TOutputFormat::MP4, 15, 23 * kGiB + kGiB / 2, 8, 3,
                     k4KPixels },
        AtOnceCase { "webm_memory_4k", TOutputFormat::WEBM, 15, 23 * kGiB + kGiB / 2, 8, 4,
                     k4KPixels },
        AtOnceCase { "small_memory_small_box", TOutputFormat::MP4, 15, 8 * kGiB, 8, 4 },
        AtOnceCase { "small_memory_4k", TOutputFormat::MP4, 15, 8 * kGiB, 8, 1, k4KPixels },
        AtOnceCase { "av1_memory_4k", TOutputFormat::AV1, 64, 32 * kGiB, 8, 2, k4KPixels },
        AtOnceCase { "av1_memory_small_box", TOutputFormat::AV1, 64, 32 * kGiB, 8, 4 },
        AtOnceCase { "tiny_memory", TOutputFormat::AV1, 64, 2 * kGiB, 8, 1 },
        AtOnceCase { "memory_unknown", TOutputFormat::WEBM, 4, 0, 8, 3 },
        // Never more than the videos.
        AtOnceCase { "two_videos", TOutputFormat::WEBM, 15, 64 * kGiB, 2, 2 },
        AtOnceCase { "one_video", TOutputFormat::WEBM, 15, 64 * kGiB, 1, 1 },
        AtOnceCase { "no_video", TOutputFormat::WEBM, 15, 64 * kGiB, 0, 1 }),
    [](const auto &info) { return std::string(info.param.name); });

// Whatever the machine and the box, the encodes at once share three quarters of its memory, each
// with room for twice its need.
TEST(EncodesAtOnce, NeverMoreThanTheMemoryHolds)
{
    for (const TOutputFormat format :
         { TOutputFormat::FLV, TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 })
        for (const qint64 memory : { 4 * kGiB, 12 * kGiB, 16 * kGiB, 32 * kGiB, 128 * kGiB })
            for (const int cores : { 2, 4, 8, 16, 64 })
                for (const qint64 box :
                     { qint64(320 * 240), kDefaultBox, qint64(1920 * 1080), k4KPixels }) {
                    const int count = EncodesAtOnce(format, cores, memory, 100, box);
                    EXPECT_GE(count, 1);
                    EXPECT_LE(count, kMostEncodesAtOnce);
                    if (count > 1) {
                        const qint64 each = SharedMemoryBound(format, memory, count);
                        EXPECT_LE(count * each, memory / 4 * 3);
                        EXPECT_GE(each, 2 * EncodeMemoryNeed(format, box))
                            << int(format) << " " << memory << " " << cores << " " << box;
                    }
                }
    EXPECT_EQ(SharedMemoryBound(TOutputFormat::MP4, 24 * kGiB, 1),
              EncoderMemoryBound(TOutputFormat::MP4, 24 * kGiB));
    EXPECT_EQ(SharedMemoryBound(TOutputFormat::MP4, 24 * kGiB, 4), 24 * kGiB / 4 * 3 / 4);
}

TEST(EncodesAtOnce, TheCoresAreThisProcesssAffinity)
{
    EXPECT_GE(UsableCores(), 1);
    EXPECT_LE(UsableCores(), std::max(1, QThread::idealThreadCount()));
}

} // namespace
