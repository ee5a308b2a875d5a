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

// The encodes at once for a batch of videos in format on a machine with cores usable cores and
// memoryBytes of memory (0 when unknown): as many as fill the cores, cores / EncodeCores rounded
// to the nearest, at most kMostEncodesAtOnce; no more than three quarters of the memory hold at
// each encode's bound (EncoderMemoryBound), so that the desktop keeps room; no more than the
// videos; at least one.
int EncodesAtOnce(TOutputFormat format, int cores, qint64 memoryBytes, int videos);

// The cores this process may run on (its affinity, as the encoder counts them), at least one.
int UsableCores();
