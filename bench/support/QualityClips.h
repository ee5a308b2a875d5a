#pragma once

// The benchmark's clips, made once by the real encoder from its generated sources (lavfi) and
// kept in a cache folder, and the quality figure every benchmark compares them by: SSIM of an
// output against its source at the output's picture.

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The shapes of video people bring, by what they cost an encoder.
enum class TQualityClip {
    Talk, // a face-sized shape moving a little over a still background, speech-like sound
    Detail, // a finely detailed still picture panning slowly
    Grain, // a soft picture drifting under new film grain in every picture
    Fast, // a fast pan over the detailed picture, 60 pictures a second
    Portrait, // a phone held upright: 720 x 1280, 30 pictures a second, a hand's shake
};

struct TQualityClipFacts
{
    TQualityClip clip;
    const char *name; // short, for tables: "talk"
    QSize size;
    int frameRate;
};

QList<TQualityClipFacts> QualityClips();
const TQualityClipFacts &QualityClipFactsOf(TQualityClip clip);

constexpr int kQualityClipSeconds = 10;

// Where the clips are kept: $MOVARIN_BENCH_CACHE, else the user's cache folder; the recipes'
// version is part of the folder's name, so a changed recipe makes its clips again.
QString QualityClipFolder();

// The clip's path, made there first when missing (x264 at a high quality and 16-bit PCM sound in
// QuickTime, whose times are exact at 60 pictures a second where Matroska's milliseconds are
// not; every run the same); empty when it could not be made.
QString QualityClipPath(TQualityClip clip);

// The sounds alone (PCM, 48 kHz, 10 s): speech-like mono, and music-like stereo (chords over
// a bass, with hi-hat noise), made the same way.
QString SpeechSoundPath();
QString MusicSoundPath();

// SSIM ("All:") of output's picture against source's. The source is brought to the output's
// frame rate and, with compareAt empty, to the output's picture size (bicubic); with compareAt
// set, both are scaled there first, as a player enlarges a smaller picture. None when the
// encoder could not tell.
// The comparison runs on cpus (as taskset reads them; empty: anywhere).
std::optional<double> SsimAgainstSource(const QString &output, const QString &source,
                                        QSize compareAt = {}, const QString &cpus = {});

// What the prober reads of a file's first picture stream: its size, its frame rate.
struct TVideoShape
{
    QSize size;
    double frameRate = 0;
    QString rate; // as the prober writes it: "30/1"
    double seconds = 0; // the container's length
};
std::optional<TVideoShape> ProbeVideoShape(const QString &path);
