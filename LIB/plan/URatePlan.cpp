#include "URatePlan.h"

#include "UFormats.h"

#include "UInputProperties.h"
#include "UPicturePlan.h"

#include <algorithm>
#include <cmath>

namespace {

// The short sides of the box ladder, from a 720p picture down: the sizes web players offer.
constexpr int kLadder[] = { 720, 540, 360, 270 };

// The picture's pixels per second.
double PixelRate(TBox box, double fps)
{
    return double(box.width) * box.height * fps;
}

// The picture's sides scaled to a short side of rung, even.
TBox Scaled(TBox picture, int rung)
{
    const double factor = double(rung) / std::min(picture.width, picture.height);
    return { int(EvenSizeUp(std::lround(picture.width * factor))),
             int(EvenSizeUp(std::lround(picture.height * factor))) };
}

// Bit-rate mode: the input's own video rate is enough for a picture no larger than its own.
qint64 SourceRateCap(const TInputProperties &properties, const TPicturePlan &picture,
                     qint64 videoKbps)
{
    if (properties.videoKbps <= 0 || videoKbps <= properties.videoKbps)
        return 0;
    if (qint64(picture.width) * picture.height > qint64(properties.width) * properties.height)
        return 0;
    return std::max(properties.videoKbps, kMinVideoKbps);
}

} // namespace

TBox BoxForRate(TOutputFormat format, TBox picture, double fps, qint64 videoKbps)
{
    const double need = FormatLadderBpp(format);
    if (need <= 0 || picture.width <= 0 || picture.height <= 0 || !(fps > 0))
        return picture;
    if (videoKbps * 1000.0 / PixelRate(picture, fps) >= need)
        return picture;
    // One rung down, the one measured: a second (480x270 from 888x500) never paid.
    for (const int rung : kLadder)
        if (rung < std::min(picture.width, picture.height))
            return Scaled(picture, rung);
    return picture;
}

TRatePlan PlanRate(const TConversionSettings &settings, const TInputProperties &properties)
{
    TRatePlan plan;
    plan.soundKbps = properties.hasSound ? FormatSoundKbps(settings.Format) : 0;
    const double duration = properties.duration;
    if (settings.RateMode == TRateMode::Quality) {
        plan.quality = settings.Quality;
        return plan;
    }
    const TPicturePlan picture = PlanPicture(properties, settings);
    plan.pictureWidth = picture.width;
    plan.pictureHeight = picture.height;
    const bool hasPicture = properties.hasVideo;
    if (settings.RateMode == TRateMode::BitRate) {
        plan.videoKbps = SettingsVideoKbps(settings);
        if (const qint64 source = SourceRateCap(properties, picture, plan.videoKbps)) {
            plan.videoKbps = source;
            plan.sourceKbps = source;
        }
        if (duration > 0)
            plan.expectedBytes
                = ExpectedBytes(duration, hasPicture ? plan.videoKbps : 0, plan.soundKbps);
        return plan;
    }
    plan.maxBytes = qint64(settings.MaxSizeMB) * kBytesPerMo;
    const double fps = picture.frameRate.IsValid() ? picture.frameRate.Value() : 30;
    const TBox own { picture.width, picture.height };
    TSoundRange sound;
    if (properties.hasSound) {
        sound.full = plan.soundKbps;
        sound.floor = FormatSoundFloorKbps(settings.Format, properties.soundChannels == 1 ? 1 : 2);
    }
    const qint64 need
        = qint64(std::ceil(FormatPictureNeedBpp(settings.Format) * PixelRate(own, fps) / 1000));
    const TSizeRates rates = SizeRates(duration, settings.MaxSizeMB, sound, need);
    if (!rates.refusal.isEmpty()) {
        plan.refusal = rates.refusal;
        plan.smallestMo = rates.smallestMo;
        return plan;
    }
    plan.soundKbps = rates.soundKbps;
    plan.videoKbps = std::min(rates.videoKbps, kMaxSizeVideoKbps);
    plan.passes = properties.hasVideo ? FormatSizePasses(settings.Format) : 1;
    // An exact size is the user's own: the ladder is for a box the picture only fits in.
    if (const TBox box
        = settings.ExactSize ? own : BoxForRate(settings.Format, own, fps, plan.videoKbps);
        box != own) {
        plan.boxWidth = box.width;
        plan.boxHeight = box.height;
        plan.pictureWidth = box.width;
        plan.pictureHeight = box.height;
    }
    plan.expectedBytes = ExpectedBytes(duration, hasPicture ? plan.videoKbps : 0, plan.soundKbps);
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
    // The label has one short line: the reasons in a word each, the end's note says them whole.
    if (plan.sourceKbps > 0)
        text += QStringLiteral(" · débit de la source : %1 kbit/s").arg(plan.sourceKbps);
    if (plan.boxWidth > 0 && plan.boxHeight > 0)
        text += QStringLiteral(" · image %1 × %2").arg(plan.pictureWidth).arg(plan.pictureHeight);
    return text;
}

QString SmallerPictureText(const TRatePlan &plan)
{
    if (plan.boxWidth <= 0 || plan.boxHeight <= 0)
        return QString();
    return QStringLiteral("image réduite à %1 × %2 pour tenir sous %3 Mo")
        .arg(plan.pictureWidth)
        .arg(plan.pictureHeight)
        .arg(plan.maxBytes / kBytesPerMo);
}

QString DoneStatusText(qint64 outputBytes, const QString &done)
{
    return QStringLiteral("%1 Fichier de %2.").arg(done, SizeText(outputBytes));
}
