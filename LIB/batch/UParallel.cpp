#include "UParallel.h"

#include "UEncodePlan.h"

#include <QThread>

#include <algorithm>
#include <cmath>

#include <sched.h>

double EncodeCores(TOutputFormat format)
{
    // Measured by bench_batch_parallel on 15 cores: eight 10 s clips of 1280x720 at 30 images/s
    // into the format's default box and rate, one at a time; the children's CPU seconds (the
    // encoder's and the prober's) over the wall seconds. On 4 and 2 cores one encode kept 1.5
    // (MP4) and 1.3 (WebM) busy.
    switch (format) {
    case TOutputFormat::FLV:
        return 1.6;
    case TOutputFormat::MP4:
        return 2.0;
    case TOutputFormat::WEBM:
        return 1.2;
    case TOutputFormat::AV1:
        return 5.5;
    }
    return 2.0;
}

qint64 EncodeMemoryNeed(TOutputFormat format, qint64 boxPixels)
{
    // bench_memory's peaks at 3840x2160 on 15 threads (FFmpeg 5.1), and what a job of a small
    // box from a 4K input held: the decoder's pictures and the tools, about 300 MB.
    constexpr qint64 kMB = 1000000;
    constexpr qint64 kReading = 300 * kMB;
    qint64 peak = 2660 * kMB;
    switch (format) {
    case TOutputFormat::FLV:
        peak = 572 * kMB;
        break;
    case TOutputFormat::MP4:
        peak = 2660 * kMB;
        break;
    case TOutputFormat::WEBM:
        peak = 1560 * kMB;
        break;
    case TOutputFormat::AV1:
        peak = 4980 * kMB;
        break;
    }
    const double share = double(std::clamp<qint64>(boxPixels, 0, k4KPixels)) / k4KPixels;
    return kReading + qint64(std::ceil(peak * share));
}

qint64 SharedMemoryBound(TOutputFormat format, qint64 memoryBytes, int count)
{
    const qint64 bound = EncoderMemoryBound(format, memoryBytes);
    if (memoryBytes <= 0 || count <= 1)
        return bound;
    return std::min(bound, memoryBytes / 4 * 3 / count);
}

int EncodesAtOnce(TOutputFormat format, int cores, qint64 memoryBytes, int videos, qint64 boxPixels)
{
    // Rounded to the nearest, so that the encodes fill the cores: on 2 cores two WebM encodes
    // took 0.63 of the time of one after the other; MP4 stays one at a time there.
    int count = int(std::lround(double(std::max(cores, 1)) / EncodeCores(format)));
    count = std::clamp(count, 1, kMostEncodesAtOnce);
    // Each encode keeps room for twice its need: a heavier input than the one measured.
    const qint64 need = EncodeMemoryNeed(format, boxPixels);
    while (memoryBytes > 0 && count > 1 && SharedMemoryBound(format, memoryBytes, count) < 2 * need)
        --count;
    return std::max(1, std::min(count, videos));
}

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, QThread::idealThreadCount());
}
