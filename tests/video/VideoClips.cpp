/*
 * Makes small clips by running the encoder on generated pictures and tones, and reads a clip back
 * through the program's asynchronous reader. Both makers go through Encode, which turns a failed
 * run into a test failure and a false result. The clip with subtitles first needs a cue file on
 * disk, written next to the output and removed after the run.
 */
#include "VideoClips.h"

#include "ChildProcess.h"
#include "Clip.h"
#include "UInputReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Cue i lasts from 0.1 to 0.9 s within second i: i = 3 gives number 4, 00:00:03,100 to
// 00:00:03,900, "Seconde 3". The minutes are fixed at 00, so seconds must not exceed 60.
bool WriteCues(const QString &path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = 0; i < seconds; ++i)
        file.write(QStringLiteral("%1\n00:00:%2,100 --> 00:00:%2,900\nSeconde %3\n\n")
                       .arg(i + 1)
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i)
                       .toUtf8());
    return file.error() == QFile::NoError;
}

bool Encode(const QStringList &arguments)
{
    // Without an encoder the result is false with no test failure recorded.
    if (ClipEncoder().isEmpty())
        return false;
    const ProgramOutput made = RunForOutput(
        QStringList { ClipEncoder(), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                      QStringLiteral("error"), QStringLiteral("-y") }
        + arguments);
    // A non-fatal failure puts the encoder's own message in the report, and the caller still gets
    // false.
    if (made.status != 0)
        ADD_FAILURE() << made.printed.toStdString();
    return made.status == 0;
}

} // namespace

bool MakeMultiTrackClip(const QString &path, int seconds)
{
    const QString cues = path + QStringLiteral(".srt");
    if (!WriteCues(cues, seconds))
        return false;
    const QString length = QString::number(seconds);
    // Inputs count from 0 in the order given: picture, 440 Hz tone, 880 Hz tone, cues. The maps
    // keep that order, so a:0 in the later options is the 440 Hz track and a:1 the 880 Hz one.
    const bool made = Encode({
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=320x240:rate=25:duration=" + length,
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=440:sample_rate=44100:duration=" + length,
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=880:sample_rate=44100:duration=" + length,
        "-i",
        cues,
        "-map",
        "0:v",
        "-map",
        "1:a",
        "-map",
        "2:a",
        "-map",
        "3:s",
        "-c:v",
        "libx264",
        "-preset",
        "ultrafast",
        "-pix_fmt",
        "yuv420p",
        "-c:a",
        "aac",
        "-ac:a:0",
        "2",
        "-ac:a:1",
        "1",
        "-c:s",
        "srt",
        "-metadata:s:a:0",
        "language=fre",
        "-metadata:s:a:1",
        "language=eng",
        "-metadata:s:a:1",
        "title=Commentaires",
        "-metadata:s:s:0",
        "language=eng",
        "-disposition:a:0",
        "default",
        "-disposition:a:1",
        "0",
        "-disposition:s:0",
        "0",
        path,
    });
    // The encoder reads the cues during its run, so they go only afterwards, whether it succeeded
    // or not.
    QFile::remove(cues);
    return made && QFileInfo(path).size() > 0;
}

bool MakeLetterboxedClip(const QString &path, int seconds)
{
    const QString length = QString::number(seconds);
    // The 180 lines start at y = 30 in a height of 240, which leaves 30 black lines above and 30
    // below.
    return Encode({
        "-f",        "lavfi",
        "-i",        "testsrc2=size=320x180:rate=25:duration=" + length,
        "-f",        "lavfi",
        "-i",        "sine=frequency=440:duration=" + length,
        "-vf",       "pad=320:240:0:30:black",
        "-c:v",      "libx264",
        "-preset",   "ultrafast",
        "-pix_fmt",  "yuv420p",
        "-c:a",      "aac",
        "-shortest", path,
    });
}

std::optional<TInputProperties> ReadWithTheReader(const QString &path)
{
    TInputReader reader;
    QSignalSpy changed(&reader, &TInputReader::Changed);
    reader.Read(ClipProber(), path);
    // Waits 5 s beyond the reader's own limit. The wait runs an event loop and counts only a
    // Changed emitted after it began.
    if (!changed.wait(TInputReader::kReadMs + 5000))
        return std::nullopt;
    return reader.Properties();
}
