#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files the program writes, and what each one asks of the encoder.
enum class TOutputFormat { FLV, MP4, WEBM };

// Every format, in the order the options dialog lists them.
QList<TOutputFormat> AllOutputFormats();

// The text kept in the settings store: "FLV", "MP4" or "WEBM".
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
// The file name extension, with its dot: ".flv", ".mp4", ".webm".
QString FormatExtension(TOutputFormat format);
// The save dialog's filter in the "Label|pattern" form that QtNameFilters reads: the format's
// own files first, then every file.
QString FormatSaveFilter(TOutputFormat format);
// The save dialog's default suffix: the extension without its dot.
QString FormatDefaultSuffix(TOutputFormat format);

// path with its extension changed to to's when it ends with from's (ASCII letters in either
// case); any other path is returned as it is, so that a name the user typed stays as typed.
QString ChangeFormatExtension(const QString &path, TOutputFormat from, TOutputFormat to);

// The encoders a format needs, one entry per stream (video, then sound); an entry lists the
// encoders that can serve that stream, any one of them being enough.
QList<QStringList> FormatEncoders(TOutputFormat format);

// The first encoder the format needs that the listing of "-hide_banner -encoders" lacks, empty
// when none is missing. A text that lists no encoder at all (the query failed) tells nothing,
// so nothing counts as missing then.
QString MissingEncoder(TOutputFormat format, const QString &encodersListing);

// Runs "<convertExe> -hide_banner -encoders" once and returns what it printed, or an empty text
// when it could not run, did not end well or took longer than timeoutMs (it is then killed).
QString QueryEncoderListing(const QString &convertExe, int timeoutMs = 10000);

// Formats whose video codec works on 4:2:0 pictures need an even width and height.
bool FormatNeedsEvenSize(TOutputFormat format);
// An odd size rounded up to the next even one, so that nothing of the picture is cut off.
qint64 EvenSizeUp(qint64 size);

// The sampling rate in Hz the format's sound encoder is handed for the one the user chose:
// the nearest rate the codec takes (a tie goes to the higher one, which keeps more of the
// sound). FLV takes the chosen rate unchanged.
qint64 FormatSoundRate(TOutputFormat format, qint64 chosenHz);
