#pragma once

// What must hold for any line the encoder could print. Shared by the fuzz target and by the
// tests that replay its corpus, so a finding stays a test once the fuzzer is gone.

#include "UEncoderLine.h"
#include "UText.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace FuzzCheck {

inline std::string Quote(const QString &text)
{
    return "\"" + text.toStdString() + "\"";
}

inline bool StartsWithUnit(QStringView text)
{
    // The documented rule: the letters turned to upper case read "KB" (or "KIB"). The encoder
    // prints ASCII units: "kıB" (dotless i) is not "KiB" though Unicode upper-cases it so.
    const QString upper = AsciiUpper(text.left(3).toString());
    return upper.startsWith(QLatin1String("KB")) || upper.startsWith(QLatin1String("KIB"));
}

// Returns what went wrong, or an empty text.
inline std::string CheckEncoderLine(const QString &line, const QString &inputArgument)
{
    const TEncoderLine parsed = ParseEncoderLine(line, inputArgument);
    auto fail = [&](const char *what) { return std::string(what) + " for line " + Quote(line); };
    if (!(ParseEncoderLine(line, inputArgument).kind == parsed.kind))
        return fail("two readings of one line differ");

    const qsizetype size = line.indexOf(QLatin1String("size="));
    if (size >= 0) {
        if (!parsed.error.isEmpty())
            return fail("a size line was read as an error");
        const QStringView after = QStringView(line).mid(size + 5).left(255);
        const QString upper = AsciiUpper(after.toString());
        const bool hasUnit
            = upper.contains(QLatin1String("KB")) || upper.contains(QLatin1String("KIB"));
        if (parsed.kind == TEncoderLine::Kind::SizeWithoutUnit) {
            if (hasUnit)
                return fail("a unit after size= was missed");
            if (!parsed.numberText.isEmpty() || parsed.value != 0)
                return fail("a size without unit carries a number");
            return {};
        }
        if (parsed.kind != TEncoderLine::Kind::Progress)
            return fail("a size line is neither progress nor a size without unit");
        // The number text is what follows "size=" and its blanks, up to the unit.
        qsizetype p = 0;
        while (p < after.size() && after[p].unicode() <= ' ')
            ++p;
        if (!after.mid(p).startsWith(parsed.numberText))
            return fail("the number text is not what follows size=");
        const QString &number = parsed.numberText;
        if (!number.isEmpty()
            && (number.front().unicode() <= ' ' || number.back().unicode() <= ' '))
            return fail("the number text is not trimmed");
        const QString numberUpper = AsciiUpper(number);
        if (numberUpper.contains(QLatin1String("KB")) || numberUpper.contains(QLatin1String("KIB")))
            return fail("the number text runs past the first unit");
        qsizetype q = p + number.size();
        while (q < after.size() && after[q].unicode() <= ' ')
            ++q;
        if (!StartsWithUnit(after.mid(q)))
            return fail("the number text is not followed by its unit");
        bool ok = false;
        const qint64 value = number.toLongLong(&ok, 10);
        if (parsed.value != (ok ? value : 0))
            return fail("the value is not the number text read in decimal");
        if (number.isEmpty() && parsed.value != 0)
            return fail("an empty number text has a value");
        return {};
    }

    if (parsed.kind == TEncoderLine::Kind::Progress
        || parsed.kind == TEncoderLine::Kind::SizeWithoutUnit)
        return fail("a line without size= was read as progress");
    const QString unknown = QStringLiteral("Format inconnu !");
    const QString codec = QStringLiteral("Codec non supporté");
    const bool formatLine = line.contains(QLatin1String("Unknown format"))
        || line == inputArgument + QLatin1String(": Invalid data found when processing input");
    if (formatLine && (parsed.kind != TEncoderLine::Kind::Error || parsed.error != unknown))
        return fail("an unknown input format was missed");
    if (!formatLine && line.contains(QLatin1String("Unsupported codec")) && parsed.error != codec)
        return fail("an unsupported codec was missed");
    const bool systemLine = line.endsWith(QLatin1String("No space left on device"))
        || line.endsWith(QLatin1String("Cannot allocate memory"));
    if (!formatLine && !line.contains(QLatin1String("Unsupported codec")) && systemLine
        && parsed.kind != TEncoderLine::Kind::Error)
        return fail("a refusal of the system was missed");
    if (parsed.kind == TEncoderLine::Kind::Error && parsed.error != unknown && parsed.error != codec
        && parsed.error != NoSpaceText() && parsed.error != NoMemoryText())
        return fail("an error line carries an unknown text");
    if (parsed.kind == TEncoderLine::Kind::Other && !parsed.error.isEmpty())
        return fail("an ordinary line carries an error");
    return {};
}

// The fuzzer's bytes: the line, then after a zero byte the input as passed to the encoder.
inline std::string CheckEncoderLineInput(const QByteArray &bytes)
{
    const qsizetype cut = bytes.indexOf('\0');
    const QString line = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString input
        = cut < 0 ? QStringLiteral("file:/in.avi") : QString::fromUtf8(bytes.mid(cut + 1));
    std::string failure = CheckEncoderLine(line, input);
    // The line the encoder prints when the input itself cannot be read.
    if (failure.empty())
        failure = CheckEncoderLine(
            input + QLatin1String(": Invalid data found when processing input"), input);
    return failure;
}

} // namespace FuzzCheck
