// Inputs as people have them, damaged ones included, converted by the real job with the real
// encoder and prober: each ends as it should (refused, converted, or converted with a word on a
// damaged source), its output holds the streams the plan chose and lasts what it should, keeps
// its motion, and plays in the browser.

#include "BrowserPage.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "UConversionJob.h"
#include "UInputProperties.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;

bool Encode(const QStringList &args, const QString &output)
{
    QStringList all = { ClipEncoder(), "-nostdin", "-v", "error", "-y" };
    all << args << output;
    return RunForOutput(all, 120s).status == 0;
}

// Gives the picture-th picture of an MPEG program or transport stream the time of `seconds`
// later, as a scratch or a broken recording does: its packet's presentation time (the 33-bit
// 90 kHz PTS of its PES header) is rewritten in place.
bool ShiftPictureTime(const QString &path, int picture, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    int found = 0;
    for (qsizetype i = bytes.indexOf("\x00\x00\x01\xe0", 0); i >= 0 && i + 14 <= bytes.size();
         i = bytes.indexOf(QByteArray("\x00\x00\x01\xe0", 4), i + 4)) {
        auto *b = reinterpret_cast<unsigned char *>(bytes.data()) + i;
        const bool mpeg2Header = (b[6] & 0xc0) == 0x80;
        const bool hasTime = (b[7] & 0x80) != 0;
        if (!mpeg2Header || !hasTime || ++found < picture)
            continue;
        unsigned char *p = b + 9;
        const quint64 pts = quint64((p[0] >> 1) & 7) << 30 | quint64(p[1]) << 22
            | quint64(p[2] >> 1) << 15 | quint64(p[3]) << 7 | quint64(p[4] >> 1);
        const quint64 moved = (pts + quint64(seconds * 90000)) & ((quint64(1) << 33) - 1);
        p[0] = (p[0] & 0xf0) | ((moved >> 30) & 7) << 1 | 1;
        p[1] = (moved >> 22) & 0xff;
        p[2] = ((moved >> 15) & 0x7f) << 1 | 1;
        p[3] = (moved >> 7) & 0xff;
        p[4] = (moved & 0x7f) << 1 | 1;
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

// Six seconds of 320 x 240 MPEG-2 and MPEG audio, in a DVD's program stream or a transport
// stream, whose 60th picture is dated hours ahead.
bool MakeWildTime(const QString &path, const char *format)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f", "lavfi",
                    "-i", "sine=f=440:duration=6", "-c:v", "mpeg2video", "-c:a", "mp2", "-f",
                    format },
                  path)
        && ShiftPictureTime(path, 60, 20000);
}

// Two transport streams of four seconds joined as bytes, the second's clock ten hours ahead
// (a recording resumed): the prober says it lasts ten hours.
bool MakeClockJump(const QString &path)
{
    const QString second = path + ".2";
    const QStringList clip
        = { "-f",   "lavfi",      "-i",   "testsrc=size=320x240:rate=25:duration=4",
            "-f",   "lavfi",      "-i",   "sine=f=440:duration=4",
            "-c:v", "mpeg2video", "-c:a", "mp2" };
    if (!Encode(clip + QStringList { "-f", "mpegts" }, path)
        || !Encode(clip + QStringList { "-output_ts_offset", "36000", "-f", "mpegts" }, second))
        return false;
    QFile joined(path), tail(second);
    return joined.open(QIODevice::Append) && tail.open(QIODevice::ReadOnly)
        && joined.write(tail.readAll()) > 0;
}

// Ten seconds of H.264 and AAC in MP4, its index first (as a web or phone video) or last (as a
// camera writes it), cut after half its bytes (a copy that did not finish).
bool MakeCutMp4(const QString &path, bool indexFirst)
{
    QStringList args = { "-f",   "lavfi",   "-i",      "testsrc=size=320x240:rate=25:duration=10",
                         "-f",   "lavfi",   "-i",      "sine=f=440:duration=10",
                         "-c:v", "libx264", "-preset", "ultrafast",
                         "-c:a", "aac" };
    if (indexFirst)
        args << "-movflags"
             << "+faststart";
    if (!Encode(args, path))
        return false;
    QFile file(path);
    return file.resize(file.size() / 2);
}

// A transport stream of two programs, a 320 x 240 one and a 640 x 360 one, each with its mono
// sound, no track flagged.
bool MakeTwoPrograms(const QString &path)
{
    return Encode({ "-f",       "lavfi",
                    "-i",       "testsrc=size=320x240:rate=25:duration=3",
                    "-f",       "lavfi",
                    "-i",       "sine=f=440:duration=3",
                    "-f",       "lavfi",
                    "-i",       "testsrc2=size=640x360:rate=25:duration=3",
                    "-f",       "lavfi",
                    "-i",       "sine=f=880:duration=3",
                    "-map",     "0:v",
                    "-map",     "1:a",
                    "-map",     "2:v",
                    "-map",     "3:a",
                    "-c:v",     "mpeg2video",
                    "-c:a",     "mp2",
                    "-program", "title=petit:st=0:st=1",
                    "-program", "title=grand:st=2:st=3",
                    "-f",       "mpegts" },
                  path);
}

// Matroska with an English mono track then a French stereo one, none flagged as default.
bool MakeLanguages(const QString &path)
{
    return Encode({ "-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=320x240:rate=25:duration=3",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=440:duration=3",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=660:duration=3",
                    "-map",
                    "0:v",
                    "-map",
                    "1:a",
                    "-map",
                    "2:a",
                    "-ac:a:1",
                    "2",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-c:a",
                    "libopus",
                    "-metadata:s:a:0",
                    "language=eng",
                    "-metadata:s:a:1",
                    "language=fre",
                    "-disposition:a",
                    "0",
                    "-default_mode",
                    "passthrough" },
                  path);
}

// A song with its cover picture.
bool MakeSongWithCover(const QString &path)
{
    const QString cover = path + ".png";
    return Encode({ "-f", "lavfi", "-i", "color=red:size=301x301", "-frames:v", "1" }, cover)
        && Encode({ "-f", "lavfi", "-i", "sine=duration=3", "-i", cover, "-map", "0", "-map", "1",
                    "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic",
                    "-id3v2_version", "3" },
                  path);
}

bool MakePhoto(const QString &path)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1" }, path);
}

// A screen recording: bursts at 25 images/s around a pause at one a second.
bool MakeBursts(const QString &path)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-vf",
                    "select='lt(t,2)+between(t,2,4)*not(mod(n,25))+gte(t,4)'", "-fps_mode", "vfr",
                    "-c:v", "libx264", "-preset", "ultrafast" },
                  path);
}

bool MakeEmpty(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

struct HostileCase
{
    const char *name;
    const char *fileName;
    std::function<bool(const QString &)> make;
    const char *error; // the job's outcome; "" for one that ended well
    const char *damage; // the start of the end's word on the source; "" for the plain end
    const char *note; // the end's word on the tracks left out
    int width = 0, height = 0; // the output picture
    int channels = 0; // the output's sound, one track
    double minSeconds = 0, maxSeconds = 0; // the output's length
};

const HostileCase kCases[] = {
    { "program_stream_picture_dated_hours_ahead", "rayé.vob",
      [](const QString &p) { return MakeWildTime(p, "vob"); }, "", "", "", 320, 240, 1, 5.8, 6.3 },
    { "transport_stream_picture_dated_hours_ahead", "rayé.ts",
      [](const QString &p) { return MakeWildTime(p, "mpegts"); }, "", "", "", 320, 240, 1, 5.8,
      6.3 },
    { "transport_stream_clock_ten_hours_ahead", "reprise.ts", MakeClockJump, "", "", "", 320, 240,
      1, 7.8, 8.3 },
    { "cut_mp4_index_first", "coupée.mp4", [](const QString &p) { return MakeCutMp4(p, true); }, "",
      "Terminé, mais la vidéo source semble abîmée : 0:0", "", 320, 240, 1, 3, 7 },
    { "cut_mp4_index_last", "caméra.mp4", [](const QString &p) { return MakeCutMp4(p, false); },
      "Format inconnu !", "", "" },
    { "two_programs_the_larger_picture", "deux.ts", MakeTwoPrograms, "", "",
      "2 pistes son, 1 gardée.", 640, 360, 1, 2.8, 3.3 },
    { "languages_without_default_french", "langues.mkv", MakeLanguages, "", "",
      "2 pistes son, 1 gardée (français).", 320, 240, 2, 2.8, 3.3 },
    { "song_with_cover", "chanson.mp3", MakeSongWithCover, "Ce fichier ne contient pas de vidéo.",
      "", "" },
    { "photo", "photo.jpg", MakePhoto, "Ce fichier est une image, pas une vidéo.", "", "" },
    { "screen_recording_bursts", "écran.mp4", MakeBursts, "", "", "", 320, 240, 0, 5.8, 6.3 },
    { "empty_file", "vide.mp4", MakeEmpty, "Format inconnu !", "", "" },
};

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

// How many of path's pictures are unlike the one before: a picture repeated to fill a jump in
// the times is one of the same.
int ChangingPictures(const QString &path, int *pictures)
{
    const ProgramOutput sums = RunForOutput(
        { ClipEncoder(), "-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-" });
    QByteArray last;
    int changing = 0;
    *pictures = 0;
    for (const QByteArray &line : sums.printed.split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QByteArray sum = line.mid(line.lastIndexOf(',') + 1).trimmed();
        ++*pictures;
        if (sum != last)
            ++changing;
        last = sum;
    }
    return changing;
}

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class Hostile : public testing::TestWithParam<HostileCase>
{
};

TEST_P(Hostile, EndsAsItShouldAndPlays)
{
    const HostileCase &c = GetParam();
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QString::fromUtf8(c.fileName));
    ASSERT_TRUE(c.make(input)) << "the input was not made";

    TJobSpec spec;
    spec.input = input;
    spec.output = dir.filePath(QStringLiteral("sortie.mp4"));
    spec.settings.Format = TOutputFormat::MP4;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.toolFolder = dir.path();
    TConversionJob job;
    std::optional<TJobReport> report;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { report = done; });
    ASSERT_EQ(job.Start(spec), QString());
    PumpUntil([&] { return report.has_value(); }, 100s);
    ASSERT_TRUE(report.has_value()) << "no end within 100 s";
    job.Abandon();

    EXPECT_EQ(report->error, QString::fromUtf8(c.error));
    if (*c.damage == 0)
        EXPECT_EQ(report->damage, QString());
    else
        EXPECT_TRUE(report->damage.startsWith(QString::fromUtf8(c.damage)))
            << report->damage.toStdString();
    EXPECT_EQ(report->note, QString::fromUtf8(c.note));
    if (*c.error != 0) {
        EXPECT_FALSE(QFileInfo::exists(spec.output));
        return;
    }

    const std::optional<TInputProperties> out = Probe(spec.output);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->width, c.width);
    EXPECT_EQ(out->height, c.height);
    EXPECT_EQ(out->soundTracks, c.channels > 0 ? 1 : 0);
    EXPECT_EQ(out->soundChannels, c.channels);
    EXPECT_GE(out->duration, c.minSeconds);
    EXPECT_LE(out->duration, c.maxSeconds);
    // Motion kept: no run of copies stands for a jump in the times.
    int pictures = 0;
    const int changing = ChangingPictures(spec.output, &pictures);
    EXPECT_GE(changing, pictures - 2) << changing << " of " << pictures << " pictures change";

    if (!BrowserAvailable())
        return;
    TBrowserPage page;
    QString problem;
    ASSERT_TRUE(page.Start(&problem)) << problem.toStdString();
    const std::optional<TPlayed> played = page.Play(spec.output, &problem);
    ASSERT_TRUE(played.has_value()) << problem.toStdString();
    EXPECT_EQ(played->errorCode, 0) << played->errorMessage.toStdString();
    EXPECT_TRUE(played->ended);
    EXPECT_EQ(played->videoWidth, c.width);
    EXPECT_NEAR(played->duration, out->duration, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
