#include "UPicturePlan.h"

#include "UFormats.h"
#include "UPathRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The rates cameras, phones and broadcast use.
const TRatio kUsualRates[] = {
    { 24000, 1001 },  { 24, 1 },  { 25, 1 },       { 30000, 1001 }, { 30, 1 },
    { 48, 1 },        { 50, 1 },  { 60000, 1001 }, { 60, 1 },       { 100, 1 },
    { 120000, 1001 }, { 120, 1 }, { 15, 1 },       { 12, 1 },       { 10, 1 },
};

const double kMaxStatedRate = 10000;
const qint64 kMaxDenominator = 1000000000;

// Rates are compared with this slack: 29.97 and 30000/1001 are the same rate to a user.
const double kSameRate = 0.001;

TRatio Reduced(qint64 num, qint64 den)
{
    if (num <= 0 || den <= 0)
        return {};
    const qint64 g = std::gcd(num, den);
    return { num / g, den / g };
}

bool AtMost(const TRatio &rate, const TRatio &ceiling)
{
    return rate.Value() <= ceiling.Value() * (1 + kSameRate);
}

// Over the ceiling: a whole fraction of the input's rate close under the ceiling keeps the
// pictures evenly spaced (50 gives 25, 120 gives 30); else the ceiling itself.
TRatio RateUnder(const TRatio &input, const TRatio &ceiling)
{
    for (qint64 k = 2; k <= 16; ++k) {
        const TRatio part = Reduced(input.num, input.den * k);
        if (!part.IsValid())
            break;
        if (AtMost(part, ceiling))
            return part.Value() >= ceiling.Value() * 0.75 ? part : ceiling;
    }
    return ceiling;
}

bool IsHdrTransfer(const QString &transfer)
{
    return transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67");
}

qint64 RoundedSide(double side, bool even)
{
    if (even)
        return std::max<qint64>(2, 2 * std::llround(side / 2));
    return std::max<qint64>(1, std::llround(side));
}

QString RateText(const TRatio &rate)
{
    return rate.den == 1 ? QString::number(rate.num)
                         : QStringLiteral("%1/%2").arg(rate.num).arg(rate.den);
}

} // namespace

namespace {

// How much longer than the input says the output may last: a container's length is read from its
// headers and may be a little short of its streams'.
constexpr double kLengthMargin = 0.02;
constexpr double kLengthMarginSeconds = 1;

// A steady stream's pictures are a frame apart: one further than this from the picture before it
// carries a damaged time (a scratched DVD, a broken recording).
constexpr double kTimeJumpSeconds = 10;

// A picture whose time is damaged is given the time one frame after the picture before it, so
// that no filter fills the gap with copies. A time is damaged when it lies outside the input's
// length (maxSeconds > 0) or, for a steady stream (jumps), jumps by more than kTimeJumpSeconds
// either way. The first picture keeps its time. Only numbers go into the expression.
QString TimestampMend(double frameSeconds, double maxSeconds, bool jumps)
{
    QStringList damaged;
    if (maxSeconds > 0)
        damaged << QStringLiteral("not(between(T\\,-1\\,%1))").arg(maxSeconds, 0, 'f', 3);
    if (jumps)
        damaged << QStringLiteral("gt(abs(T-PREV_OUTT)\\,%1)").arg(kTimeJumpSeconds, 0, 'f', 0);
    if (damaged.isEmpty())
        return QString();
    return QStringLiteral("setpts=if(isnan(PREV_OUTT)+not(%1)\\,PTS\\,PREV_OUTPTS+%2/TB)")
        .arg(damaged.join(QLatin1Char('+')))
        .arg(frameSeconds, 0, 'f', 6);
}

} // namespace

TRatio RateFromSetting(const QString &text)
{
    // Six digits on either side keep the ratio's terms, and their products, far inside 64 bits.
    const std::optional<TSettingsDigits> digits = SettingsDigits(text);
    if (!digits || digits->whole.size() > 6 || digits->fraction.size() > 6)
        return {};
    qint64 den = 1;
    for (qsizetype i = 0; i < digits->fraction.size(); ++i)
        den *= 10;
    return Reduced(digits->whole.toLongLong() * den
                       + (digits->fraction.isEmpty() ? 0 : digits->fraction.toLongLong()),
                   den);
}

TRatio SteadyRate(const TRatio &stated, bool variableRate)
{
    // A rate beyond any camera's (a broken time base) says nothing.
    const double value = stated.Value();
    if (!stated.IsValid() || value > kMaxStatedRate || stated.den > kMaxDenominator)
        return {};
    const TRatio *nearest = nullptr;
    for (const TRatio &usual : kUsualRates)
        if (std::abs(value / usual.Value() - 1) <= 0.01
            && (!nearest || std::abs(value - usual.Value()) < std::abs(value - nearest->Value())))
            nearest = &usual;
    if (nearest)
        return *nearest;
    if (variableRate)
        return Reduced(std::max<qint64>(1, std::llround(value * 1000)), 1000);
    return Reduced(stated.num, stated.den);
}

TPicturePlan PlanPicture(const TInputProperties &input, const TConversionSettings &settings,
                         const TPictureEdit &edit)
{
    TPicturePlan plan;
    plan.cutStart = std::max(0.0, edit.start);
    if (edit.end >= 0 && edit.end > plan.cutStart)
        plan.cutSeconds = edit.end - plan.cutStart;
    plan.noSound = edit.noSound;
    const bool even = FormatNeedsEvenSize(settings.Format);
    if (input.hasSound && input.soundChannels > 2 && settings.Format != TOutputFormat::FLV)
        plan.soundChannels = 2;
    // The streams read are the streams encoded: the encoder's own choice may be another.
    plan.videoStream = input.hasVideo ? input.videoStream : -1;
    plan.soundStream = input.hasSound ? input.soundStream : -1;
    if (input.duration > 0)
        plan.maxSeconds = input.duration * (1 + kLengthMargin) + kLengthMarginSeconds;
    if (!input.hasVideo)
        return plan;

    QStringList filters;
    // Fields are woven back into pictures before anything else looks at them.
    if (!input.fieldOrder.isEmpty() && input.fieldOrder != QLatin1String("progressive")) {
        plan.deinterlace = TDeinterlace::Stated;
        filters << QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all");
    } else if (input.fieldOrder.isEmpty()) {
        // idet marks each picture it finds interlaced; bwdif then treats only those.
        plan.deinterlace = TDeinterlace::Detected;
        filters << QStringLiteral("idet")
                << QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced");
    }
    // Picture subtitles are drawn on whole pictures at the input's times and size, and scaled
    // with the picture.
    if (edit.burnPictureStream >= 0) {
        plan.overlayStream = edit.burnPictureStream;
        plan.overlayAfter = int(filters.size());
    }

    // Pictures are dropped before they are scaled, not after.
    const TRatio ceiling = RateFromSetting(settings.FrameRate);
    const TRatio own = SteadyRate(input.frameRate, input.variableRate);
    if (!own.IsValid())
        plan.frameRate = ceiling;
    else if (!ceiling.IsValid() || AtMost(own, ceiling))
        plan.frameRate = own;
    else
        plan.frameRate = RateUnder(own, ceiling);
    // Damaged times are mended before the rate is made steady: a picture dated hours ahead would
    // have the rate filter fill the hours with copies, without bound in time and memory.
    const TRatio frameRate = own.IsValid() ? own : plan.frameRate;
    const QString mend = TimestampMend(frameRate.IsValid() ? 1 / frameRate.Value() : 0.04,
                                       plan.maxSeconds, !input.variableRate);
    if (!mend.isEmpty())
        filters << mend;
    if (input.variableRate) {
        // A screen recording's bursts and pauses, a phone's jitter: the ceiling holds at every
        // moment, not on the average, and a pause is not filled with copies.
        plan.keepsTimestamps = true;
        plan.rateArgs << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
        if (ceiling.IsValid())
            plan.rateArgs << QStringLiteral("-r") << RateText(ceiling);
    } else if (plan.frameRate.IsValid()) {
        filters << QStringLiteral("fps=") + RateText(plan.frameRate);
    }

    // The picture as shown: its pixel shape applied, then its rotation.
    double shownWidth = input.width * input.pixelShape.Value();
    double shownHeight = input.height;
    const bool turned = input.rotation == 90 || input.rotation == 270;
    if (turned)
        std::swap(shownWidth, shownHeight);
    // The bars are cut in the picture as the encoder turned it, whose pixels keep their shape.
    if (edit.crop && edit.crop->IsValid()) {
        const TCrop &crop = *edit.crop;
        filters << QStringLiteral("crop=%1:%2:%3:%4")
                       .arg(crop.width)
                       .arg(crop.height)
                       .arg(crop.x)
                       .arg(crop.y);
        shownWidth = turned ? crop.width : crop.width * input.pixelShape.Value();
        shownHeight = turned ? crop.height * input.pixelShape.Value() : crop.height;
    }
    double boxWidth = std::max(1, settings.Width), boxHeight = std::max(1, settings.Height);
    if (settings.ExactSize || !(shownWidth > 0 && shownHeight > 0)) {
        plan.width = int(even ? EvenSizeUp(qint64(boxWidth)) : qint64(boxWidth));
        plan.height = int(even ? EvenSizeUp(qint64(boxHeight)) : qint64(boxHeight));
    } else {
        // The box lies the way the picture does.
        if (shownWidth != shownHeight && boxWidth != boxHeight
            && (shownHeight > shownWidth) != (boxHeight > boxWidth))
            std::swap(boxWidth, boxHeight);
        const double scale = std::min({ 1.0, boxWidth / shownWidth, boxHeight / shownHeight });
        plan.width = int(RoundedSide(shownWidth * scale, even));
        plan.height = int(RoundedSide(shownHeight * scale, even));
    }
    filters << QStringLiteral("scale=%1:%2").arg(plan.width).arg(plan.height);

    // Tone-mapping works on the smaller picture: linear light, then BT.709 primaries, Hable's
    // curve, then BT.709 transfer and matrix in 8 bits.
    if (IsHdrTransfer(input.colorTransfer)) {
        plan.toneMap = true;
        filters << QStringLiteral("zscale=t=linear:npl=100") << QStringLiteral("format=gbrpf32le")
                << QStringLiteral("zscale=p=bt709")
                << QStringLiteral("tonemap=tonemap=hable:desat=0")
                << QStringLiteral("zscale=t=bt709:m=bt709:r=tv")
                << QStringLiteral("format=yuv420p");
        plan.colourArgs = { QStringLiteral("-color_primaries"), QStringLiteral("bt709"),
                            QStringLiteral("-color_trc"),       QStringLiteral("bt709"),
                            QStringLiteral("-colorspace"),      QStringLiteral("bt709"),
                            QStringLiteral("-color_range"),     QStringLiteral("tv") };
    }
    // Text subtitles are drawn at the output's size, so that they are as sharp as it allows.
    if (!edit.burnTextFile.isEmpty())
        filters << QStringLiteral("subtitles=filename=") + FilterPathArgument(edit.burnTextFile);
    filters << QStringLiteral("setsar=1");
    plan.filters = filters;
    plan.videoFilters = filters.join(QLatin1Char(','));
    return plan;
}
