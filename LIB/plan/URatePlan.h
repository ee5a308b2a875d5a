#pragma once

#include "UConversionSettings.h"
#include "USizeBudget.h"

#include <QString>

#include <optional>

struct TInputProperties;

// The video rate of a job, its passes and the size it is expected to give, from the settings and
// what the prober read of the input. No process here.
struct TRatePlan
{
    qint64 videoKbps = 0; // the rate the encoder is asked for; 0 when refused
    int passes = 1; // encoder runs per try: 2 for a maximum size where the format offers them
    qint64 maxBytes = 0; // the size the output must not pass; 0 in bit-rate mode
    qint64 expectedBytes = 0; // what the output should weigh; 0 when the length is unknown
    QString refusal; // French; the job does not start when it is set
    qint64 smallestMo = 0; // with a refusal: the smallest maximum that works, 0 when none does
    // The constant-quality mode's level: the encoder aims at a look, not at a rate (videoKbps 0,
    // and the size is known only by a sample encode).
    std::optional<TQualityLevel> quality;
    // The sound's rate, kbit/s: the format's, or lower for a maximum size; 0 without sound.
    qint64 soundKbps = 0;
    // Bit-rate mode: the input's own video rate, taken instead of a higher one that would make
    // the file bigger and no better; 0 when the settings' rate is kept.
    qint64 sourceKbps = 0;
    // Size mode: the box the picture is fitted in when the rate left pays better at a smaller
    // picture (BoxForRate); 0 x 0 keeps the settings' box.
    int boxWidth = 0;
    int boxHeight = 0;
    // The picture that box gives, for the words that say it.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

// Bit-rate mode: the settings' rate, or the input's own when that is lower and the picture is
// no larger than the input's; one pass, the expected size from the input's length.
// Size mode: the rates SizeRates gives (the sound lowered before the picture suffers, none for
// an input without sound), the picture's box lowered where the rate pays better at a smaller
// one, the format's passes, the size refused when it is too small.
// Quality mode: the level, one pass, no expected size.
TRatePlan PlanRate(const TConversionSettings &settings, const TInputProperties &properties);

// The box a video rate pays best at, for a picture of width x height at fps: the next rung of
// the ladder below the picture (720, 540, 360 or 270 on its short side) when the rate gives it
// fewer bits per pixel than the format needs (FormatLadderBpp: the smaller picture, scaled up by
// the player, then looks better); the picture's own box otherwise.
struct TBox
{
    int width = 0;
    int height = 0;
    friend bool operator==(const TBox &, const TBox &) = default;
};
TBox BoxForRate(TOutputFormat format, TBox picture, double fps, qint64 videoKbps);

// What the status line says of an encoder run before its figures: "passe 1/2" in a job of two
// passes, "essai 2" for another try at a lower rate ("essai 2 · passe 2/2"); empty for the only
// run of a job. pass is 0 for a job of one pass.
QString EncoderRunLabel(int tryNumber, int pass, int passes);

// The failure of a job whose last try still came out over the maximum, in French.
QString SizeNotHeldText(int maxMo, qint64 lastBytes);

// The main window's word on the size before a job, on one short line: "≈ 23 Mo"; in size mode
// "≈ 24 Mo (au plus 25 Mo)"; a refused size says the smallest that works; nothing when the
// length is unknown (or in the quality mode, whose size a sample encode tells). A source rate
// kept and a smaller picture follow: "≈ 2,1 Mo · débit de la source : 500 kbit/s",
// "≈ 7,6 Mo (au plus 8 Mo) · image 640 × 360".
QString EstimateText(const TRatePlan &plan);
// The end's word on a smaller picture: "image réduite à 640 × 360 pour tenir sous 8 Mo"; empty
// when the box is the settings'.
QString SmallerPictureText(const TRatePlan &plan);

// The status after a job that ended well, with the size of its file: "Terminé. Fichier de 2,4 Mo."
// done replaces "Terminé." (a source that gave less than it says it holds).
QString DoneStatusText(qint64 outputBytes, const QString &done = QStringLiteral("Terminé."));
