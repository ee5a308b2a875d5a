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

int EncodesAtOnce(TOutputFormat format, int cores, qint64 memoryBytes, int videos)
{
    // Rounded to the nearest, so that the encodes fill the cores: on 2 cores two WebM encodes
    // took 0.63 of the time of one after the other; MP4 stays one at a time there.
    int count = int(std::lround(double(std::max(cores, 1)) / EncodeCores(format)));
    count = std::min(count, kMostEncodesAtOnce);
    if (memoryBytes > 0) {
        const qint64 bound = EncoderMemoryBound(format, memoryBytes);
        if (bound > 0)
            count = int(std::min<qint64>(count, memoryBytes / 4 * 3 / bound));
    }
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
