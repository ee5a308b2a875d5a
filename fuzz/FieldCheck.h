#pragma once

// What must hold for any text typed in a field: a time read back from the text it is shown as
// is the same time, and a path written into a filter description reads back as the path with
// none of its characters taken for the description's own.

#include "UPathRules.h"
#include "UTimeField.h"

#include <QString>

#include <cmath>
#include <string>

namespace FuzzCheck {

// One level of the encoder's escaping undone: a backslash takes the next character as it is.
// Fails (returns false) on a special character left bare, or on a trailing backslash.
inline bool Unescaped(const QString &text, QLatin1String special, QString *out)
{
    out->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i >= text.size())
                return false;
            *out += text.at(i);
        } else if (special.contains(c)) {
            return false;
        } else {
            *out += c;
        }
    }
    return true;
}

inline std::string CheckFilterPath(const QString &path)
{
    const QString written = FilterPathArgument(path);
    QString option, value;
    if (!Unescaped(written, QLatin1String("'[],;"), &option))
        return "filter path of \"" + path.toStdString()
            + "\" leaves a character to the description";
    if (!Unescaped(option, QLatin1String("':"), &value))
        return "filter path of \"" + path.toStdString() + "\" leaves a character to the option";
    if (value != path)
        return "filter path of \"" + path.toStdString() + "\" reads back as another path";
    return {};
}

inline std::string CheckTimeText(const QString &text)
{
    const std::optional<double> seconds = TimeFromText(text);
    if (!seconds)
        return {};
    if (!(*seconds >= 0) || !std::isfinite(*seconds))
        return "time \"" + text.toStdString() + "\" reads as no time of a video";
    const std::optional<double> again = TimeFromText(TimeText(*seconds));
    if (!again || std::fabs(*again - *seconds) > 0.0005 + 1e-9)
        return "time \"" + text.toStdString() + "\" is shown as a text that reads otherwise";
    return {};
}

} // namespace FuzzCheck
