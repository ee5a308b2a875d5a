#pragma once

#include "UConversionSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The files the program writes, and what each one asks of the encoder.
// Each format is one row of the table in UFormats.cpp; adding a format is adding its value here
// and its row there.

// Every format, in the order the options dialog lists them.
QList<TOutputFormat> AllOutputFormats();

// The text kept in the settings store: "FLV", "MP4", "WEBM" or "AV1".
QString FormatStoreText(TOutputFormat format);

struct TStoredFormat
{
    TOutputFormat format = TOutputFormat::FLV;
    bool recognised = false; // false: the text named no format and FLV stands in for it
};
// The format a stored text names, ASCII letters in either case; any other text gives FLV.
TStoredFormat FormatFromStoreText(const QString &text);

// What the options dialog's list shows: "FLV (Flash Video)", "MP4 (H.264 + AAC)" ...
QString FormatLabel(TOutputFormat format);
// Where the format's files play, one short French sentence for the options dialog.
QString FormatHint(TOutputFormat format);
// The file name extension, with its dot: ".flv", ".mp4", ".webm" (WebM and AV1 share it).
QString FormatExtension(TOutputFormat format);
// The save dialog's filter in the "Label|pattern" form that QtNameFilters reads: the format's
// own files first, then every file.
QString FormatSaveFilter(TOutputFormat format);
// The save dialog's default suffix: the extension without its dot.
QString FormatDefaultSuffix(TOutputFormat format);

// path with its extension changed to to's when it ends with from's (ASCII letters in either
// case); any other path is returned as it is, so that a name the user typed stays as typed.
// Two formats of the same extension leave the path as it is.
QString ChangeFormatExtension(const QString &path, TOutputFormat from, TOutputFormat to);

// The encoders a format needs, one entry per stream (video, then sound); an entry lists the
// encoders that can serve that stream, any one of them being enough.
QList<QStringList> FormatEncoders(TOutputFormat format);

// The first encoder the format needs that the listing of "-hide_banner -encoders" lacks, empty
// when none is missing. A text that lists no encoder at all (the query failed) tells nothing,
// so nothing counts as missing then.
QString MissingEncoder(TOutputFormat format, const QString &encodersListing);

// Formats whose video codec works on 4:2:0 pictures need an even width and height.
bool FormatNeedsEvenSize(TOutputFormat format);
// An odd size rounded up to the next even one, so that nothing of the picture is cut off.
qint64 EvenSizeUp(qint64 size);

// The sampling rate in Hz the format's sound encoder is handed for the one the user chose:
// the nearest rate the codec takes (a tie goes to the higher one, which keeps more of the
// sound). FLV takes the chosen rate unchanged.
qint64 FormatSoundRate(TOutputFormat format, qint64 chosenHz);
// Whether the format takes the chosen sound rate as the settings write it (FLV), rather than the
// nearest rate of its codec.
bool FormatKeepsSoundRate(TOutputFormat format);

// The container the encoder is told to write ("-f"): "flv", "mp4", "webm".
QString FormatContainer(TOutputFormat format);

// The sound's rate in kbit/s in the format's files (56 for FLV, 128 for MP4, 96 for WebM).
qint64 FormatSoundKbps(TOutputFormat format);
// The lowest sound rate in kbit/s a maximum size takes the format's sound down to, for a sound of
// channels (as it is written: mono, or stereo for more).
qint64 FormatSoundFloorKbps(TOutputFormat format, int channels);
// The bits per pixel and picture the format's video needs before it suffers, and those under
// which a smaller picture looks better (0: none does), for a maximum size.
double FormatPictureNeedBpp(TOutputFormat format);
double FormatLadderBpp(TOutputFormat format);
// The encoder's constant-quality arguments for a level ("-crf", "23").
QStringList FormatQualityArgs(TOutputFormat format, TQualityLevel level);
// How many passes an encode to a maximum size makes: 2 where the codec offers them at the
// format's speed, else 1.
int FormatSizePasses(TOutputFormat format);

// Arguments a format adds when it must fit a size, for the video rate asked: FLV's encoder lets
// its rate stray by 4000 kbit/s unless told ("-bt"), and comes out half as big again as asked.
QStringList FormatSizeArgs(TOutputFormat format, qint64 videoKbps);

// What the settings and the picture plan put into a format's codec arguments.
struct TCodecValues
{
    QString videoBitRate; // "800k"
    QStringList frameRate; // "-r" and the rate, or nothing when the picture's filters set it
    QStringList soundChannels; // "-ac" and the count, or nothing to keep the input's
    QString soundRate; // the value of "-ar"
    std::optional<TQualityLevel> quality = std::nullopt; // the constant quality, not the rate
    bool toSize = false; // the encode aims at a maximum size: the format's speed for it
    qint64 soundKbps = 0; // the sound's rate; 0: the format's
};
// The encoder's arguments that choose the codecs and the container, for between the picture's
// arguments and the output: each format's own list in its own order, the values put in their
// places, ending with "-f" and the container.
QStringList FormatCodecArgs(TOutputFormat format, const TCodecValues &values);
