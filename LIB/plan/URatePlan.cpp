#include "URatePlan.h"

#include "UFormats.h"

#include "UInputProperties.h"

#include <algorithm>
#include <cmath>

TRatePlan PlanRate(const TConversionSettings &settings, const TInputProperties &properties)
{
    TRatePlan plan;
    const qint64 soundKbps = properties.hasSound ? FormatSoundKbps(settings.Format) : 0;
    const double duration = properties.duration;
    if (settings.RateMode == TRateMode::BitRate) {
        plan.videoKbps = SettingsVideoKbps(settings);
        if (duration > 0)
            plan.expectedBytes
                = ExpectedBytes(duration, properties.hasVideo ? plan.videoKbps : 0, soundKbps);
        return plan;
    }
    plan.maxBytes = qint64(settings.MaxSizeMB) * kBytesPerMo;
    const TSizeBudget budget = VideoRateForSize(duration, settings.MaxSizeMB, soundKbps);
    if (!budget.refusal.isEmpty()) {
        plan.refusal = budget.refusal;
        plan.smallestMo = budget.smallestMo;
        return plan;
    }
    plan.videoKbps = std::min(budget.videoKbps, kMaxSizeVideoKbps);
    plan.passes = properties.hasVideo ? FormatSizePasses(settings.Format) : 1;
    plan.expectedBytes
        = ExpectedBytes(duration, properties.hasVideo ? plan.videoKbps : 0, soundKbps);
    return plan;
}

QString EncoderRunLabel(int tryNumber, int pass, int passes)
{
    QStringList parts;
    if (tryNumber > 1)
        parts << QStringLiteral("essai %1").arg(tryNumber);
    if (pass > 0 && passes > 1)
        parts << QStringLiteral("passe %1/%2").arg(pass).arg(passes);
    return parts.join(QStringLiteral(" · "));
}

QString SizeNotHeldText(int maxMo, qint64 lastBytes)
{
    return QStringLiteral("Impossible de tenir sous %1 Mo avec ce format : la vidéo fait encore "
                          "%2 au plus bas débit essayé. Choisissez une taille plus grande ou un "
                          "autre format.")
        .arg(maxMo)
        .arg(SizeText(lastBytes));
}

QString EstimateText(const TRatePlan &plan)
{
    if (!plan.refusal.isEmpty())
        return plan.smallestMo > 0
            ? QStringLiteral("Taille trop petite : au moins %1 Mo").arg(plan.smallestMo)
            : QString();
    if (plan.expectedBytes <= 0)
        return QString();
    // Aimed at in size mode, the file is never above the maximum: the estimate says no more.
    const qint64 expected
        = plan.maxBytes > 0 ? std::min(plan.expectedBytes, plan.maxBytes) : plan.expectedBytes;
    QString text = QStringLiteral("≈ ") + SizeText(expected);
    if (plan.maxBytes > 0)
        text += QStringLiteral(" (au plus %1 Mo)").arg(plan.maxBytes / kBytesPerMo);
    return text;
}

QString DoneStatusText(qint64 outputBytes, const QString &done)
{
    return QStringLiteral("%1 Fichier de %2.").arg(done, SizeText(outputBytes));
}
