#pragma once

#include "UConversionSettings.h"
#include "UPicturePlan.h"

#include <QString>
#include <QStringList>

#include <optional>

// "44.1" gives "44100"; any other text gets "000" appended (an empty one gives "000").
QString SoundRateArgument(const QString &soundRate);

// The encoder's argument vector, program first, the input right after the options that come
// before it and the output last. The settings apply to every format as closely as its codecs
// allow: MP4 and WebM get an even size and a sound rate their sound codec takes.
// Nothing being known of the input, the picture gets the settings' size and rate as they are.
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings);
// The same for an input whose properties the prober read: its picture and sound follow
// PlanPicture (UPicturePlan.h).
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties);

// One run of the encoder in a job: its video rate, and its pass when the job makes two.
struct TEncoderRun
{
    qint64 videoKbps = 0; // the rate asked for; 0: the settings' bit rate as they write it
    int pass = 0; // 0: the only pass; 1: the first of two, which writes only its log; 2: the second
    QString passLog; // where the passes keep their log (the encoder adds its own endings)
    std::optional<TQualityLevel> quality = std::nullopt; // the constant quality, not a rate
    bool toSize = false; // the run aims at a maximum size
    qint64 soundKbps = 0; // the sound's rate; 0: the format's
    TPictureEdit edit; // the user's choices for the video: its part, bars and subtitles
};
// The same for one run of the job's rate plan: the video rate is the run's, and a first pass
// writes no sound and no file, only the log the second reads.
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties, const TEncoderRun &run);
