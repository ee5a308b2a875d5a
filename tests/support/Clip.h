#pragma once

// Short clips made by the real encoder from its generated sources (lavfi), and what the real
// prober reads in a file. The options make the shapes people have: phone videos turned by their
// container, portrait pictures, DVD pixels and fields, HDR, 5.1 sound.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>

// How the picture's fields are woven and told.
enum class ClipInterlacing {
    None, // progressive pictures
    // Fields woven top first from a picture of twice the rate, coded as fields and stated top
    // first (the prober says "tt" for libx264 and mpeg2video).
    StatedTopFirst,
    // The same woven fields coded as plain pictures, with no field order stated: the prober says
    // "unknown" for mpeg4 or mjpeg in AVI (but "progressive" for libx264).
    Unstated,
};

// A picture of 10 bits in BT.2020 (primaries and matrix, limited range) tagged with an HDR
// transfer. The pixels are the test picture's, only the tags make it HDR.
enum class ClipHdr {
    None,
    Hlg, // "arib-std-b67"
    Pq, // "smpte2084"
};

// What the picture does, which is what its size costs an encoder.
enum class ClipMotion {
    Pattern, // the test pattern with its moving parts
    Moving, // a busier pattern moving all over the picture (lavfi's testsrc2)
    Still, // colour bars that never change: almost nothing to code after the first picture
    Noisy, // the moving pattern under new grain in every picture: every bit counts
};

struct ClipOptions
{
    QString seconds = QStringLiteral("2"); // length, as the encoder's -t reads it
    QSize size { 320, 240 }; // the coded picture (before any rotation); {180, 320} is portrait
    int frameRate = 25; // pictures per second
    QString frameRateRatio; // the rate as a ratio ("30000/1001"), instead of frameRate
    int soundRate = 44100; // 0: no sound stream
    int soundChannels = 1; // the tone on this many channels: 2 stereo, 6 is 5.1
    QString format; // empty: the encoder chooses by the file name's extension
    QString videoCodec; // the picture's encoder ("libx264", "mpeg2video"); empty: the format's
    QString soundCodec; // the sound's encoder ("aac", "ac3"); empty: the format's
    QString pixelFormat; // "yuv420p"...; empty: the codec's choice (yuv420p10le with hdr)
    QString pixelShape; // sample aspect ratio as "64/45" (a DVD's 16:9); empty: square pixels
    int rotation = 0; // 90, 180, 270: players turn the picture so far clockwise (MP4/MOV only)
    ClipInterlacing interlacing = ClipInterlacing::None; // progressive, or fields (see above)
    ClipHdr hdr = ClipHdr::None; // HDR tags; the codec is libx265 unless videoCodec says
    bool cornerMark = false; // black with a white top-left quarter: shows how a picture is turned
    ClipMotion motion = ClipMotion::Pattern; // without cornerMark
    // Longest the encoder may take; then it is stopped and the clip counts as not made.
    std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

// Writes a clip (a test picture and a 440 Hz tone) to path, replacing any file there. True when
// the encoder ended well within the timeout.
bool MakeClip(const QString &path, const ClipOptions &options = {});

// The real encoder and prober the clips are made and read with; empty where not installed.
QString ClipEncoder();
QString ClipProber();

// What a program printed, its standard output and error output joined in one file (as the job
// reads the prober), and how it ended: its exit status, or -1 when it did not end on its own
// within timeout (it is stopped then, SIGKILL after a grace) or could not be started.
struct ProgramOutput
{
    int status = -1;
    QByteArray printed;
};
ProgramOutput RunForOutput(const QStringList &argv,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The prober's compact report (-of compact=p=0) of the entries asked for (for example
// "stream=codec_name,width,height"), or an empty text when it failed or took longer than a
// minute. With countFrames, every packet is decoded (the file is read to its end) and
// nb_read_frames may be asked for.
QString ProbeStreams(const QString &path, const QString &entries, bool countFrames = false);

// Reads path to its end with the real prober (every packet of every stream decoded, as
// -count_frames does). Empty when the prober ended well and printed nothing on its error output;
// else how it ended and what it printed there.
QString ProbeReadProblem(const QString &path);

// The share of pictures of path that the real encoder's interlace detector (idet) finds made of
// fields, each picture judged on its own; below 0 when it could not tell. A deinterlacer's first
// pictures, without a picture before them, keep a little of their fields.
double FieldsShare(const QString &path);
