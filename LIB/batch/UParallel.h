#pragma once

#include "UConversionSettings.h"

#include <QtGlobal>

// How many encodes of a batch run at once. One encode does not keep even a small machine busy
// (its reading of the input, its start and the look at its file run beside one picture encoder),
// so a batch runs several where the cores serve them, never more than the memory holds.

// The most encodes at once: what bench_batch_parallel measured (more gained nothing on 15 cores
// for MP4, and each one is a file to finish at a stop).
constexpr int kMostEncodesAtOnce = 4;

// The cores one encode of format keeps busy on its own, with cores to spare.
double EncodeCores(TOutputFormat format);

// The pixels of a 4K picture, the largest box the options take.
constexpr qint64 k4KPixels = qint64(3840) * 2160;

// What one encode of format holds for pictures of boxPixels (at most 4K): the peak bench_memory
// measured at 4K, scaled to the picture, over a fixed part for the reading of a large input.
qint64 EncodeMemoryNeed(TOutputFormat format, qint64 boxPixels);

// The memory bound each of count encodes at once is held to: the format's (EncoderMemoryBound),
// within an equal share of three quarters of memoryBytes, so that together they never take the
// desktop's room.
qint64 SharedMemoryBound(TOutputFormat format, qint64 memoryBytes, int count);

// The encodes at once for a batch of videos in format, into a box of boxPixels, on a machine with
// cores usable cores and memoryBytes of memory (0 when unknown): as many as fill the cores, cores
// / EncodeCores rounded to the nearest, at most kMostEncodesAtOnce; no more than leave each one
// a shared bound of twice its need; no more than the videos; at least one.
int EncodesAtOnce(TOutputFormat format, int cores, qint64 memoryBytes, int videos,
                  qint64 boxPixels = k4KPixels);

// The cores this process may run on (its affinity, as the encoder counts them), at least one.
int UsableCores();
