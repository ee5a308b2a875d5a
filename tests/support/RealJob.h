#pragma once

// One conversion job with the real encoder and prober, run to its report: for the tests and the
// benchmarks that put an input through the job as the window would, without a window.

#include "UConversionJob.h"

#include <chrono>
#include <optional>

// A job of input into output in format, with the real tools; the journal goes to toolFolder.
TJobSpec RealToolsSpec(const QString &input, const QString &output, TOutputFormat format,
                       const QString &toolFolder);

// Starts a job of spec and waits at most bound for its report; none when it did not come (the
// job is abandoned then, its children ended). A refused start is a report with its text.
std::optional<TJobReport> RunJobToItsEnd(const TJobSpec &spec, std::chrono::milliseconds bound);
