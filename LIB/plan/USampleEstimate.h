#pragma once

#include "UConversionSettings.h"
#include "UEncodePlan.h"
#include "UInputProperties.h"

#include <QList>
#include <QString>
#include <QStringList>

// The size told before a job whose rate the encoder chooses (constant quality): a few short parts
// of the input are encoded exactly as the job would encode them, their bytes are counted, and the
// picture's bytes per second are carried to the whole length. No process here.

// One part of the input the sample encodes: from start, for seconds.
struct TSamplePart
{
    double start = 0;
    double seconds = 0;
    friend bool operator==(const TSamplePart &, const TSamplePart &) = default;
};

// Inputs up to this long are encoded whole; longer ones in kSampleParts parts of
// kSamplePartSeconds, at 20 %, 50 % and 80 % of their length, so that a beginning unlike the
// rest (a title, a fade) does not make the whole.
constexpr double kWholeSampleSeconds = 3;
constexpr double kSamplePartSeconds = 1;
constexpr int kSampleParts = 3;

// The parts of an input of durationSeconds; none when its length is unknown (0 or less).
QList<TSamplePart> SampleParts(double durationSeconds);

// The argument vector that encodes part of the input as the job's encodeArgs would (program
// first, "-i" and the input, the output last): read from a fast seek for the part's length, the
// picture only, written to the standard output as one line per packet (the container and the
// sound add nothing the picture's count needs), no file anywhere. A job whose container chooses
// its video codec (no "-c:v") gets videoEncoder named, since the packets' container would choose
// another. Empty when encodeArgs has no input.
QStringList SamplePartArgs(const QStringList &encodeArgs, const TSamplePart &part,
                           const QString &videoEncoder = QString());

// What a sample needs: the parts' argument vectors, run one after the other, and what the
// prediction adds to their count.
struct TSampleRequest
{
    QList<QStringList> parts;
    double durationSeconds = -1; // the input's length
    qint64 soundKbps = 0; // the plan's sound, 0 for an input without sound
    qint64 memoryBytes = 0; // the most the encoder may hold, as in the job; 0 for no bound
    bool IsEmpty() const { return parts.isEmpty(); }
    friend bool operator==(const TSampleRequest &, const TSampleRequest &) = default;
};

// The sample of the job that plan describes: its last step's arguments, cut into SampleParts, with
// the format's video encoder.
// Empty for a refused plan, an unknown length, or a plan of two passes (its last pass reads the
// log of a first one that a sample does not make).
TSampleRequest SampleRequest(const TEncodePlan &plan);
// The same for an input and settings, planned as the job plans them.
TSampleRequest SampleRequest(const QString &convertExe, const QString &input,
                             const TInputProperties &properties,
                             const TConversionSettings &settings, qint64 machineMemoryBytes);

// The count of a sample's picture packets, from the lines the encoder prints.
class TSampleCount
{
public:
    // Takes one line of a part's output: its time base ("#tb 0: 1/30") and its packets
    // ("0, dts, pts, duration, size, ..."). A part's output starts with its own time base.
    void AddLine(const QString &line);
    qint64 Bytes() const { return m_bytes; }
    double Seconds() const { return m_seconds; }
    qint64 Packets() const { return m_packets; }

private:
    double m_timeBase = 0; // seconds per tick of the current part; 0 until it is told
    qint64 m_bytes = 0;
    double m_seconds = 0;
    qint64 m_packets = 0;
};

// The expected size in bytes of the whole input: the sample's picture bytes per second over the
// input's length, the sound at its rate, the container's part (as ExpectedBytes counts it). 0 when
// the sample counted no time or the length is unknown.
qint64 PredictedBytes(const TSampleCount &count, double durationSeconds, qint64 soundKbps);

// The main window's word on it: "≈ 24 Mo"; empty for 0.
QString SampleEstimateText(qint64 bytes);
