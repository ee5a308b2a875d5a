#pragma once

#include "UConversionSettings.h"
#include "USizeBudget.h"

#include <QString>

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
};

// Bit-rate mode: the settings' rate, one pass, the expected size from the input's length.
// Size mode: the rate VideoRateForSize leaves once the format's sound is counted (none for an
// input without sound), the format's passes, the size refused when it is too small.
TRatePlan PlanRate(const TConversionSettings &settings, const TInputProperties &properties);

// What the status line says of an encoder run before its figures: "passe 1/2" in a job of two
// passes, "essai 2" for another try at a lower rate ("essai 2 · passe 2/2"); empty for the only
// run of a job. pass is 0 for a job of one pass.
QString EncoderRunLabel(int tryNumber, int pass, int passes);

// The failure of a job whose last try still came out over the maximum, in French.
QString SizeNotHeldText(int maxMo, qint64 lastBytes);

// The main window's word on the size before a job: "≈ 23 Mo"; in size mode "≈ 24 Mo (au plus
// 25 Mo)"; a refused size says the smallest that works; nothing when the length is unknown.
QString EstimateText(const TRatePlan &plan);

// The status after a job that ended well, with the size of its file: "Terminé. Fichier de 2,4 Mo."
// done replaces "Terminé." (a source that gave less than it says it holds).
QString DoneStatusText(qint64 outputBytes, const QString &done = QStringLiteral("Terminé."));
