/*
 * Cuts subtitle text down to a part of a video and shifts the kept times so that the part begins
 * at zero. CutCueFile reads a file whole, hands its bytes to the WebVTT or the ASS cutter, and
 * writes the answer over the same path. Both cutters read a cue's two times into seconds, clamp
 * them to the part, drop a cue with no length left, and write the others back in the format's own
 * notation. They keep no state between calls, and CutCueFile takes an empty array from either as a
 * failure.
 */
#include "UCues.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

// "01:02.500" or "1:01:02.500": a cue's time in seconds; none for another text.
std::optional<double> CueTime(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;
    const QStringList seconds = fields.last().split(QLatin1Char('.'));
    if (seconds.size() != 2 || seconds.at(0).size() != 2 || seconds.at(1).size() != 3)
        return std::nullopt;
    double total = 0;
    // Hours and minutes fold in base 60: "1:01:02.500" gives 1, then 1 * 60 + 1 = 61 minutes, and
    // the return makes 61 * 60 + 2 + 0.5 = 3662.5.
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        bool ok = false;
        const qint64 value = fields.at(i).toLongLong(&ok);
        // Only the first field may reach 60: "90:00.000" is ninety minutes, while "1:90:00.000" is
        // refused.
        if (!ok || value < 0 || fields.at(i).size() > 6 || (i > 0 && value >= 60))
            return std::nullopt;
        total = total * 60 + double(value);
    }
    bool wholeOk = false, millisOk = false;
    const int whole = seconds.at(0).toInt(&wholeOk);
    const int millis = seconds.at(1).toInt(&millisOk);
    if (!wholeOk || !millisOk || whole >= 60 || whole < 0 || millis < 0)
        return std::nullopt;
    return total * 60 + whole + millis / 1000.0;
}

QString CueTimeText(double seconds)
{
    // Rounded once, before the split, so that a carry reaches each field: 59.9996 becomes 60000
    // and is written 00:01:00.000, not with 60 seconds.
    const qint64 millis = std::max<qint64>(0, std::llround(seconds * 1000));
    const qint64 whole = millis / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(millis % 1000, 3, 10, QLatin1Char('0'));
}

const QString kArrow = QStringLiteral("-->");

} // namespace

QByteArray CutWebVtt(const QByteArray &vtt, double start, double end)
{
    QString text = QString::fromUtf8(vtt);
    // The pairs go first: replacing a lone "\r" before them would turn each "\r\n" into two line
    // ends, and the blank line between would part a cue from its text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    if (!text.startsWith(QLatin1String("WEBVTT")))
        return {};
    // A negative start counts as zero; subtracted as it is, it would move the cues later.
    start = std::max(0.0, start);
    // Blocks are separated by blank lines.
    QList<QStringList> blocks { {} };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            // Several blank lines in a row open a single new block. One at the end of the text
            // leaves an empty block, which the loop below skips.
            if (!blocks.last().isEmpty())
                blocks << QStringList();
        } else {
            blocks.last() << line;
        }
    }
    QStringList out;
    bool cues = false;
    for (const QStringList &block : blocks) {
        if (block.isEmpty())
            continue;
        // The timing line is the first, or the second after an identifier.
        qsizetype timing = -1;
        for (qsizetype i = 0; i < std::min<qsizetype>(2, block.size()); ++i)
            if (block.at(i).contains(kArrow)) {
                timing = i;
                break;
            }
        if (timing < 0) {
            // The header, styles and notes come before the cues; nothing after them is kept.
            if (!cues)
                out << block.join(QLatin1Char('\n'));
            continue;
        }
        // Set before the times are checked, so that even a cue dropped below ends the header: a
        // note after it is not kept.
        cues = true;
        const QString line = block.at(timing);
        const qsizetype arrow = line.indexOf(kArrow);
        const QString after = line.mid(arrow + kArrow.size()).trimmed();
        // What follows the end time after a blank is the cue's settings, copied unchanged with
        // that blank.
        const qsizetype blank = after.indexOf(QLatin1Char(' '));
        const std::optional<double> from = CueTime(line.left(arrow).trimmed());
        const std::optional<double> to = CueTime(blank < 0 ? after : after.left(blank));
        if (!from || !to || *to <= *from)
            continue;
        // For a part from 10 to 20, a cue from 8 to 12 is shown from 10 to 12 and written as 0 to
        // 2 seconds. One from 20 to 22 gives gone = shown = 20 and is dropped.
        const double shown = std::max(*from, start);
        const double gone = end >= 0 ? std::min(*to, end) : *to;
        if (gone <= shown)
            continue;
        // timing is 0 or 1 here, so this is the identifier line or nothing.
        QStringList cue = block.mid(0, timing);
        cue << CueTimeText(shown - start) + QStringLiteral(" --> ") + CueTimeText(gone - start)
                + (blank < 0 ? QString() : after.mid(blank));
        cue << block.mid(timing + 1);
        out << cue.join(QLatin1Char('\n'));
    }
    // The last line end keeps the result from being empty even when no cue is left, so a part
    // without subtitles is no failure for CutCueFile.
    return (out.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8();
}

namespace {

// "0:00:02.02": an ASS time in seconds.
std::optional<double> AssTime(const QString &text)
{
    const QStringList fields = text.trimmed().split(QLatin1Char(':'));
    if (fields.size() != 3)
        return std::nullopt;
    bool hoursOk = false, minutesOk = false, secondsOk = false;
    const qint64 hours = fields.at(0).toLongLong(&hoursOk);
    const int minutes = fields.at(1).toInt(&minutesOk);
    const double seconds = fields.at(2).toDouble(&secondsOk);
    // Written as !(seconds >= 0) so that NaN is refused too, since a comparison with it is false.
    if (!hoursOk || !minutesOk || !secondsOk || hours < 0 || hours > 99999 || minutes < 0
        || minutes >= 60 || !(seconds >= 0) || seconds >= 60)
        return std::nullopt;
    return double(hours) * 3600 + minutes * 60 + seconds;
}

QString AssTimeText(double seconds)
{
    // ASS keeps hundredths: 2.016 seconds becomes 202 and is written 0:00:02.02, with the hours
    // unpadded.
    const qint64 hundredths = std::max<qint64>(0, std::llround(seconds * 100));
    const qint64 whole = hundredths / 100;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray CutAssEvents(const QByteArray &ass, double start, double end)
{
    start = std::max(0.0, start);
    QStringList out;
    const QString text = QString::fromUtf8(ass);
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.startsWith(QLatin1String("Dialogue:"))) {
            // The empty piece after a final "\n" passes here as a line, so the join gives that
            // line end back.
            out << line;
            continue;
        }
        // "Dialogue: Layer,Start,End,Style,…": the times are the second and third fields.
        const qsizetype first = line.indexOf(QLatin1Char(','));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(','), first + 1);
        const qsizetype third = second < 0 ? -1 : line.indexOf(QLatin1Char(','), second + 1);
        if (third < 0)
            continue;
        const std::optional<double> from = AssTime(line.mid(first + 1, second - first - 1));
        const std::optional<double> to = AssTime(line.mid(second + 1, third - second - 1));
        if (!from || !to)
            continue;
        const double shown = std::max(*from, start);
        const double gone = end >= 0 ? std::min(*to, end) : *to;
        if (gone <= shown)
            continue;
        // Only the two times are replaced. The rest is copied from the third comma on, so commas
        // in the spoken text do no harm.
        out << line.left(first + 1) + AssTimeText(shown - start) + QLatin1Char(',')
                + AssTimeText(gone - start) + line.mid(third);
    }
    return out.join(QLatin1Char('\n')).toUtf8();
}

QString CutCueFile(const QString &path, bool ass, double start, double end)
{
    // Subtitles are a few hundred kilobytes; more is no subtitle file of a video.
    constexpr qint64 kMostBytes = 64 * 1024 * 1024;
    const QString failed = QStringLiteral("Les sous-titres n'ont pas pu être découpés.");
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kMostBytes)
        return failed;
    // The whole result is in memory before the path is opened again, because Truncate empties the
    // file at once.
    const QByteArray cut
        = ass ? CutAssEvents(in.readAll(), start, end) : CutWebVtt(in.readAll(), start, end);
    in.close();
    if (cut.isEmpty())
        return failed;
    // The file is the job's own temporary one, which its journal names: written over in place,
    // so that nothing else of ours lies beside it if the program is killed meanwhile.
    QFile out(path);
    // QFile buffers its writes: without the flush, a full disk could show only when the file
    // closes, after success was returned.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(cut) != cut.size()
        || !out.flush())
        return QStringLiteral("Les sous-titres n'ont pas pu être écrits : %1")
            .arg(out.errorString());
    return QString();
}
