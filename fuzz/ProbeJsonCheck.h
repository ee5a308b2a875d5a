#pragma once

// What must hold for any prober answer: it is read without harm, what it gives is in range, and
// the encoder's picture filters built from it hold only numbers and fixed names, never text of
// the input's, whatever the format and the size setting.

#include "UConversionSettings.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UPicturePlan.h"
#include "URatePlan.h"
#include "USizeBudget.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <string>

namespace FuzzCheck {

inline std::string CheckPlan(const TInputProperties &input, const TConversionSettings &settings)
{
    const TPicturePlan plan = PlanPicture(input, settings);
    static const QRegularExpression fixed(QStringLiteral("^[a-z0-9=:,/._]*$"));
    // The mend of damaged times is the one expression: fixed words and numbers.
    static const QRegularExpression mend(QStringLiteral(
        "setpts=if\\(isnan\\(PREV_OUTT\\)\\+not\\((not\\(between\\(T\\\\,-1\\\\,[0-9]+\\.[0-9]+\\)"
        "\\)"
        "\\+?)?(gt\\(abs\\(T-PREV_OUTT\\)\\\\,10\\))?\\)\\\\,PTS\\\\,PREV_OUTPTS\\+[0-9]+\\.[0-9]+/"
        "TB\\),"));
    const QString filters = QString(plan.videoFilters).remove(mend);
    if (!fixed.match(filters).hasMatch())
        return "filters carry other text: " + plan.videoFilters.toStdString();
    if (!input.hasVideo)
        return plan.videoFilters.isEmpty() ? std::string() : "filters without a picture";
    const int longest = std::max(settings.Width, settings.Height) + 1;
    if (plan.width < 1 || plan.height < 1 || plan.width > longest || plan.height > longest)
        return "picture of " + std::to_string(plan.width) + "x" + std::to_string(plan.height)
            + " outside the box";
    if (!plan.frameRate.IsValid() || plan.frameRate.Value() > 30 * 1.001)
        return "frame rate " + std::to_string(plan.frameRate.num) + "/"
            + std::to_string(plan.frameRate.den) + " over the ceiling";
    return std::string();
}

inline std::string CheckProbeJson(const QByteArray &json)
{
    const std::optional<TInputProperties> input = ParseProbedInput(json);
    if (!input)
        return std::string();
    if (input->rotation % 90 != 0 || input->rotation < 0 || input->rotation >= 360)
        return "rotation " + std::to_string(input->rotation);
    if (input->width < 0 || input->height < 0 || input->soundChannels < 0)
        return "negative size or channel count";
    if (input->pixelShape.num <= 0 || input->pixelShape.den <= 0)
        return "pixel shape not a positive ratio";
    if (input->videoKbps < 0 || input->videoKbps > 10000000)
        return "video rate " + std::to_string(input->videoKbps) + " kbit/s";
    // The source's rate only ever lowers the rate asked, never below what can be watched.
    const TRatePlan rate = PlanRate(TConversionSettings(), *input);
    if (rate.videoKbps > SettingsVideoKbps(TConversionSettings())
        || (input->hasVideo && rate.videoKbps < kMinVideoKbps))
        return "bit-rate mode asks " + std::to_string(rate.videoKbps) + " kbit/s";
    for (TOutputFormat format : AllOutputFormats())
        for (bool exact : { false, true }) {
            TConversionSettings settings;
            settings.Format = format;
            settings.ExactSize = exact;
            if (const std::string problem = CheckPlan(*input, settings); !problem.empty())
                return problem;
        }
    return std::string();
}

} // namespace FuzzCheck
