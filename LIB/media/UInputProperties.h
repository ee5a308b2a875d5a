#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the prober tells of an input before the job starts, and how it is asked. No process is
// started here.

// A ratio of two whole numbers, as the prober gives rates and pixel shapes ("30000/1001", "4:3").
struct TRatio
{
    qint64 num = 0;
    qint64 den = 0;

    bool IsValid() const { return num > 0 && den > 0; }
    double Value() const { return IsValid() ? double(num) / double(den) : 0.0; }
    friend bool operator==(const TRatio &, const TRatio &) = default;
};

// One sound track of an input, as the prober tells it. The title is the file's own text: it is
// shown, never handed to a tool.
struct TSoundTrack
{
    int stream = -1; // the stream's index in the file
    QString language; // the tag as written ("fre", "eng"); may be empty
    int channels = 0; // 0 when not stated
    QString title; // at most kMaxTitleLength characters, without control characters
    bool isDefault = false;
    friend bool operator==(const TSoundTrack &, const TSoundTrack &) = default;
};

// One subtitle track. Text tracks (SubRip, ASS, WebVTT, MP4's timed text) can be written apart
// or drawn; picture tracks (DVD, Blu-ray, DVB) can only be drawn into the picture.
struct TSubtitleTrack
{
    int stream = -1;
    QString language;
    QString title;
    QString codec; // the prober's codec name ("subrip", "hdmv_pgs_subtitle")
    bool text = false;
    bool isDefault = false;
    bool forced = false;
    friend bool operator==(const TSubtitleTrack &, const TSubtitleTrack &) = default;
};

// A track title longer than this is cut: a label, not a text.
constexpr int kMaxTitleLength = 60;

// The properties of the video stream and of the sound stream an input is converted from (see
// ParseProbedInput for which they are).
struct TInputProperties
{
    bool hasVideo = false;
    // The chosen streams' indexes in the file, for the encoder's -map; below 0 when the prober
    // gave none.
    int videoStream = -1;
    int soundStream = -1;
    // The coded picture, before any rotation.
    int width = 0;
    int height = 0;
    // The pixel shape (sample aspect ratio); 1:1 when the input states none or "0:1".
    TRatio pixelShape { 1, 1 };
    // Degrees the picture is turned clockwise to be shown upright: 0, 90, 180 or 270.
    int rotation = 0;
    // The average frame rate; invalid when unknown.
    TRatio frameRate;
    // The stream's base rate (r_frame_rate) differs from its average: a variable-rate video.
    bool variableRate = false;
    // The stated field order: "progressive", "tt", "bb", "tb" or "bt"; empty when the input
    // states none ("unknown" or absent).
    QString fieldOrder;
    // Colour description as the prober names it ("smpte2084", "arib-std-b67", "bt709",
    // "bt2020nc", "tv"...); empty when not stated.
    QString colorTransfer;
    QString colorPrimaries;
    QString colorSpace;
    QString colorRange;
    QString pixelFormat; // "yuv420p", "yuv420p10le"...

    bool hasSound = false;
    int soundChannels = 0;
    QString
        soundLanguage; // the chosen track's language tag as written ("fre", "eng"); may be empty

    // How many sound tracks and subtitle tracks the input holds in all, and each, in the file's
    // order.
    int soundTracks = 0;
    int subtitleTracks = 0;
    QList<TSoundTrack> soundTrackList;
    QList<TSubtitleTrack> subtitleTrackList;
    // The input is a still picture (a photo), not a video.
    bool stillPicture = false;

    double duration = -1; // seconds; below 0 when unknown
    // The video stream's own rate in kbit/s, as the file states it; 0 when unknown.
    qint64 videoKbps = 0;
};

// The prober's argument vector, program first: streams and container of the file at path, as
// JSON on the standard output, errors only on the error output.
QStringList ProbeInputArgs(const QString &probeExe, const QString &path);

// The properties from the prober's JSON; none when the text is no JSON object or names no
// stream at all (the prober could not read the file). The video is the default-flagged picture
// stream, else the largest picture, never an attached picture (a song's cover); the sound is the
// default-flagged track, else the first in French, else the first. A value of the wrong type or
// beyond any real video (a side over 32768, a pixel shape beyond 16:1, a rate outside 0.01..1000)
// counts as not stated.
std::optional<TInputProperties> ParseProbedInput(const QByteArray &json);
