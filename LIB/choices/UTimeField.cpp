/*
 * Turns times typed as text into seconds and back, checks the two ends of a cut, and moves a time
 * by one step. ReadCutFields parses both texts and returns either the cut or the first problem
 * found, with the field it belongs to. The functions share no state, but they agree on the
 * millisecond as the finest unit, which the tolerances below rely on.
 */
#include "UTimeField.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Beyond any video's length (the prober's own bound is about four months).
constexpr double kMaxSeconds = 1e7;
constexpr double kDefaultPictureRate = 25;

bool AllDigits(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<double> TimeFromText(const QString &text)
{
    QString written = text.trimmed();
    // A decimal comma is accepted: "1:02,5" reads as "1:02.5".
    written.replace(QLatin1Char(','), QLatin1Char('.'));
    if (written.isEmpty() || written.size() > 24)
        return std::nullopt;
    const QStringList fields = written.split(QLatin1Char(':'));
    if (fields.size() > 3)
        return std::nullopt;
    // The decimals belong to the seconds, the last field.
    QString seconds = fields.last();
    QString decimals;
    if (const qsizetype point = seconds.indexOf(QLatin1Char('.')); point >= 0) {
        decimals = seconds.mid(point + 1);
        seconds.truncate(point);
        if (!AllDigits(decimals) || decimals.size() > 3)
            return std::nullopt;
    }
    double total = 0;
    // "1:02.5" gives 1, then 1 * 60 + 2 = 62, and the decimals add 5 / 10. The first field has no
    // limit of 60, so "90" is ninety seconds.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString field = i + 1 == fields.size() ? seconds : fields.at(i);
        if (!AllDigits(field) || field.size() > 8)
            return std::nullopt;
        const double value = field.toDouble();
        // After the first field, minutes and seconds are written as on a clock.
        if (i > 0 && (value >= 60 || field.size() != 2))
            return std::nullopt;
        total = total * 60 + value;
    }
    if (!decimals.isEmpty())
        total += decimals.toDouble() / std::pow(10.0, double(decimals.size()));
    if (total > kMaxSeconds)
        return std::nullopt;
    return total;
}

QString TimeText(double seconds)
{
    // This form of the test sends NaN to zero as well, before it can reach llround.
    if (!(seconds > 0))
        seconds = 0;
    const qint64 millis = std::llround(std::min(seconds, kMaxSeconds) * 1000);
    const qint64 whole = millis / 1000;
    const qint64 hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    QString text = hours > 0
        ? QStringLiteral("%1:%2:%3")
              .arg(hours)
              .arg(minutes, 2, 10, QLatin1Char('0'))
              .arg(rest, 2, 10, QLatin1Char('0'))
        : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    if (const qint64 fraction = millis % 1000; fraction > 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        // A fraction of 50 is padded to "050" and trimmed to "05". It is above zero, so a digit
        // other than 0 ends the loop.
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text;
}

TCutFields ReadCutFields(const QString &startText, const QString &endText, double duration)
{
    TCutFields cut;
    const auto fail = [&cut](int field, const QString &problem) {
        cut.field = field;
        cut.problem = problem;
        return cut;
    };
    const bool hasStart = !startText.trimmed().isEmpty();
    const bool hasEnd = !endText.trimmed().isEmpty();
    const std::optional<double> start = TimeFromText(startText);
    const std::optional<double> end = TimeFromText(endText);
    if (hasStart && !start)
        return fail(0, QStringLiteral("Début : écrivez un temps comme 1:02 ou 1:02.5."));
    if (hasEnd && !end)
        return fail(1, QStringLiteral("Fin : écrivez un temps comme 1:02 ou 1:02.5."));
    cut.start = start.value_or(0);
    // An empty end is no error: -1 stands for no end given, and the order check below leaves it
    // alone.
    cut.end = end ? *end : -1;
    const QString length = duration > 0 ? TimeText(duration) : QString();
    if (duration > 0 && cut.start >= duration)
        return fail(
            0, QStringLiteral("Début : la vidéo dure %1, le début doit venir avant.").arg(length));
    // The half millisecond lets the shown length be typed back: 62.4996 is displayed as 1:02.5,
    // which reads as 62.5.
    if (duration > 0 && cut.end > duration + 0.0005)
        return fail(
            1, QStringLiteral("Fin : la vidéo dure %1, la fin ne peut venir après.").arg(length));
    if (cut.end >= 0 && cut.end <= cut.start)
        return fail(1,
                    QStringLiteral("Fin : la fin doit venir après le début (%1).")
                        .arg(TimeText(cut.start)));
    return cut;
}

double SteppedTime(double seconds, int direction, bool byPicture, const TRatio &frameRate,
                   double duration)
{
    const double rate
        = frameRate.IsValid() && frameRate.Value() >= 1 ? frameRate.Value() : kDefaultPictureRate;
    // Only the sign of direction counts. With 0, a step by picture goes to the start of the
    // current picture.
    const int sign = direction > 0 ? 1 : (direction < 0 ? -1 : 0);
    double next = seconds;
    if (byPicture) {
        // The picture the time falls in, then the one beside it. A time shown to the
        // millisecond may lie up to half of one before its picture's start.
        const double slack = 0.0006 * rate;
        // At 29.97 pictures a second, picture 1 starts at 0.03337 and is shown as 0.033. 0.033 *
        // 29.97 is 0.989, which would floor to picture 0; the slack of 0.018 brings it to 1.007.
        const double picture = std::floor(seconds * rate + slack);
        next = (picture + sign) / rate;
    } else {
        next = seconds + sign;
    }
    next = std::max(0.0, next);
    if (duration > 0)
        next = std::min(next, duration);
    // Rounding after the cap may end up to half a millisecond past duration, within what
    // ReadCutFields tolerates.
    return std::round(next * 1000) / 1000;
}
