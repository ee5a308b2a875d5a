#pragma once

#include "UConversionSettings.h"
#include "UEncodePlan.h"
#include "UInputProperties.h"

#include <QList>
#include <QString>
#include <QStringList>

// The size told before a job whose rate the encoder chooses (constant quality): a few short parts
// of the input are encoded exactly as the job would encode them, their packets are counted, and
// the picture's bytes are carried to the whole length. Each part starts on a key picture where the
// whole encode has one only every few seconds, so key pictures are carried apart: as many as the
// whole encode makes. No process here.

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
// picture and the sound without subtitles or data, written to the standard output as one line
// per packet (the container adds nothing the count needs), no file anywhere. A job whose container
// chooses its codecs (no "-c:v", no "-c:a") gets videoEncoder and soundEncoder named, since the
// packets' container would choose others (raw pictures, raw sound). Empty when encodeArgs has no
// input.
QStringList SamplePartArgs(const QStringList &encodeArgs, const TSamplePart &part,
                           const QString &videoEncoder = QString(),
                           const QString &soundEncoder = QString());

// What a sample needs: the parts' argument vectors, run one after the other, and what the
// prediction adds to their count.
struct TSampleRequest
{
    QList<QStringList> parts;
    double durationSeconds = -1; // the input's length
    qint64 soundKbps = 0; // the plan's sound, 0 for an input without sound
    qint64 memoryBytes = 0; // the most the encoder may hold, as in the job; 0 for no bound
    QString videoEncoder; // the encoder the job runs, for its key pictures
    int gop = 0; // the job's "-g", 0 where the encoder keeps its own interval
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
                             const TConversionSettings &settings, qint64 machineMemoryBytes,
                             const TVideoChoices &choices = {});

// Pictures from one key picture to the next in the job's encode: its "-g" when it has one, else
// the encoder's own default at that picture rate (as FFmpeg 5.1 runs them: x264 250, libvpx 128,
// SVT-AV1 1.4 about 5 s, FFmpeg's own encoders 12). 0 when not known.
int KeyInterval(const QString &videoEncoder, int gop, double picturesPerSecond);

// One picture packet of a sample.
struct TSamplePacket
{
    qint64 bytes = 0;
    double seconds = 0;
    bool key = false;
    qint64 index = 0; // its place in its part, from 0
};

// The count of a sample's picture packets, from the lines the encoder prints.
class TSampleCount
{
public:
    // Takes one line of a part's output: its streams' time bases ("#tb 0: 1/30"; the picture's
    // starts each part) and its packets ("0, dts, pts, duration, size, crc[, F=flags]"; no flags:
    // a key packet). Stream 0 is the picture, stream 1 the sound.
    void AddLine(const QString &line);
    // The picture's.
    qint64 Bytes() const { return m_bytes; }
    double Seconds() const { return m_seconds; }
    qint64 SoundBytes() const { return m_soundBytes; }
    double SoundSeconds() const { return m_soundSeconds; }
    qint64 Packets() const { return m_packets.size(); }
    qint64 KeyPackets() const;
    const QList<TSamplePacket> &PacketList() const { return m_packets; }

private:
    double m_timeBase = 0; // seconds per tick of the current part; 0 until it is told
    double m_soundTimeBase = 0;
    qint64 m_soundBytes = 0;
    double m_soundSeconds = 0;
    qint64 m_partPackets = 0;
    qint64 m_bytes = 0;
    double m_seconds = 0;
    QList<TSamplePacket> m_packets;
};

// The expected size in bytes of the whole input of request: its pictures, as many as the sample's
// picture rate gives over the input's length, of which the encoder's key pictures (one every
// KeyInterval) at the mean size of the sample's pictures in those places (each part's first),
// the others at the mean of the others; the sound at the sample's rate (at the request's when
// the sample counted none; none for a request without sound); the container's part (as
// ExpectedBytes counts it). Without a known interval, the sample's bytes per second over the
// length. 0 when the sample counted no time or the length is unknown.
qint64 PredictedBytes(const TSampleCount &count, const TSampleRequest &request);

// The main window's word on it: "≈ 24 Mo"; empty for 0.
QString SampleEstimateText(qint64 bytes);
