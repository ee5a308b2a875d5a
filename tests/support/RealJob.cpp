#include "RealJob.h"

#include "ChildProcess.h"
#include "Clip.h"

TJobSpec RealToolsSpec(const QString &input, const QString &output, TOutputFormat format,
                       const QString &toolFolder)
{
    TJobSpec spec;
    spec.input = input;
    spec.output = output;
    spec.settings.Format = format;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.toolFolder = toolFolder;
    return spec;
}

std::optional<TJobReport> RunJobToItsEnd(const TJobSpec &spec, std::chrono::milliseconds bound)
{
    TConversionJob job;
    std::optional<TJobReport> report;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { report = done; });
    if (const QString refused = job.Start(spec); !refused.isEmpty()) {
        TJobReport refusal;
        refusal.error = refused;
        return refusal;
    }
    PumpUntil([&] { return report.has_value(); }, bound);
    job.Abandon();
    return report;
}
