// Inputs of several streams, with no video, or at a variable rate, made by the real encoder and
// read by the real prober: the streams the plan chooses are the ones the encoder takes, what is
// no video is refused before the encoder starts, and a variable rate keeps its motion.

#include "Clip.h"
#include "UEncodePlan.h"
#include "UInputProperties.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    if (answer.status != 0)
        return std::nullopt;
    return ParseProbedInput(answer.printed);
}

// A 160 x 120 picture then a 320 x 180 one, a mono English track then a 5.1 French one, then an
// English subtitle, none flagged as default unless asked (a recording's or a remux's tracks).
QStringList TracksArgs(const QString &path, const QString &subtitles,
                       const QStringList &dispositions)
{
    QStringList args = { ClipEncoder(),
                         "-v",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc=size=160x120:rate=25:duration=1",
                         "-f",
                         "lavfi",
                         "-i",
                         "testsrc2=size=320x180:rate=25:duration=1",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=f=440:duration=1",
                         "-f",
                         "lavfi",
                         "-i",
                         "sine=f=880:duration=1",
                         "-i",
                         subtitles,
                         "-filter_complex",
                         "[3:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[six]",
                         "-map",
                         "0:v",
                         "-map",
                         "1:v",
                         "-map",
                         "2:a",
                         "-map",
                         "[six]",
                         "-map",
                         "4:s",
                         "-c:v",
                         "mpeg4",
                         "-c:a",
                         "pcm_s16le",
                         "-c:s",
                         "srt",
                         "-metadata:s:a:0",
                         "language=eng",
                         "-metadata:s:a:1",
                         "language=fre",
                         "-metadata:s:s:0",
                         "language=eng",
                         "-disposition:v",
                         "0",
                         "-disposition:a",
                         "0",
                         "-disposition:s",
                         "0" };
    // Matroska's muxer would flag the first track of each kind unless told to pass flags as set.
    args << dispositions << "-default_mode"
         << "passthrough" << path;
    return args;
}

struct TracksCase
{
    const char *name;
    QStringList dispositions; // default flags set on top of none
    int videoStream, width;
    int soundStream, inputChannels, outputChannels;
    const char *language;
};

class Tracks : public testing::TestWithParam<TracksCase>
{
};

TEST_P(Tracks, ThePlanChoosesAndTheEncoderTakesTheSame)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const TracksCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile srt(dir.filePath("tracks.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,000 --> 00:00:00,900\nHello\n\n");
    srt.close();
    const QString input = dir.filePath("tracks.mkv");
    ASSERT_EQ(RunForOutput(TracksArgs(input, srt.fileName(), c.dispositions)).status, 0);

    const std::optional<TInputProperties> in = Probe(input);
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->videoStream, c.videoStream);
    EXPECT_EQ(in->width, c.width);
    EXPECT_EQ(in->soundStream, c.soundStream);
    EXPECT_EQ(in->soundChannels, c.inputChannels);
    EXPECT_EQ(in->soundLanguage, QString::fromLatin1(c.language));
    EXPECT_EQ(in->soundTracks, 2);
    EXPECT_EQ(in->subtitleTracks, 1);

    TEncodeSpec spec;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.input = input;
    spec.output = dir.filePath("out.mp4");
    spec.settings.Format = TOutputFormat::MP4;
    const TEncodePlan plan = PlanEncode(spec, in);
    ASSERT_EQ(plan.steps.size(), 1) << plan.refusal.toStdString();
    ASSERT_EQ(RunForOutput(plan.steps[0].args).status, 0);
    const std::optional<TInputProperties> out = Probe(spec.output);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->width, c.width) << "the other picture was encoded";
    EXPECT_EQ(out->soundChannels, c.outputChannels) << "the other track was encoded";
    EXPECT_EQ(out->soundTracks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tracks,
    testing::Values(
        // No flags: the largest picture and the French track, mixed down to stereo.
        TracksCase { "no_default", {}, 1, 320, 3, 6, 2, "fre" },
        // Flags win over size and language.
        TracksCase { "flagged",
                     { "-disposition:v:0", "default", "-disposition:a:0", "default" },
                     0,
                     160,
                     2,
                     1,
                     1,
                     "eng" }),
    [](const auto &info) { return std::string(info.param.name); });

struct NoVideoCase
{
    const char *name;
    QStringList make; // the encoder's arguments before the output
    const char *file;
    const char *refusal;
};

class NoVideo : public testing::TestWithParam<NoVideoCase>
{
};

TEST_P(NoVideo, IsRefusedBeforeTheEncoder)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const NoVideoCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cover = dir.filePath("cover.jpg");
    ASSERT_EQ(RunForOutput({ ClipEncoder(), "-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=301x301", "-frames:v", "1", cover })
                  .status,
              0);
    const QString input = dir.filePath(QString::fromLatin1(c.file));
    QStringList make = QStringList { ClipEncoder(), "-v", "error", "-y" } + c.make;
    make.replaceInStrings("@cover", cover);
    if (!c.make.isEmpty()) {
        ASSERT_EQ(RunForOutput(make << input).status, 0);
    }

    const std::optional<TInputProperties> in = Probe(c.make.isEmpty() ? cover : input);
    ASSERT_TRUE(in.has_value());
    TEncodeSpec spec;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.input = input;
    spec.output = dir.filePath("out.webm");
    spec.settings.Format = TOutputFormat::WEBM;
    const TEncodePlan plan = PlanEncode(spec, in);
    EXPECT_EQ(plan.refusal, QString::fromUtf8(c.refusal));
    EXPECT_TRUE(plan.steps.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoVideo,
    testing::Values(NoVideoCase { "song_with_cover",
                                  { "-f", "lavfi", "-i", "sine=duration=1", "-i", "@cover", "-map",
                                    "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy",
                                    "-disposition:v", "attached_pic", "-id3v2_version", "3" },
                                  "chanson.mp3",
                                  "Ce fichier ne contient pas de vidéo." },
                    NoVideoCase { "song",
                                  { "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac" },
                                  "chanson.m4a",
                                  "Ce fichier ne contient pas de vidéo." },
                    NoVideoCase {
                        "photo", {}, "cover.jpg", "Ce fichier est une image, pas une vidéo." }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// Pictures of path's video that come before the time at, by their packets' times.
int PicturesBefore(const QString &path, double at)
{
    const ProgramOutput times
        = RunForOutput({ ClipProber(), "-v", "error", "-select_streams", "v", "-show_entries",
                         "packet=pts_time", "-of", "csv=p=0", path });
    int count = 0;
    for (const QByteArray &line : times.printed.split('\n'))
        if (!line.trimmed().isEmpty() && line.trimmed().toDouble() < at)
            ++count;
    return count;
}

// A screen recording: a burst of motion at 30 images/s, a pause at one a second, another burst.
// Its average is about 15 images/s; the bursts keep their pictures up to the ceiling.
TEST(VariableRate, KeepsItsBurstsUpToTheCeiling)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("écran.mp4");
    ASSERT_EQ(RunForOutput({ ClipEncoder(), "-v", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=320x240:rate=30:duration=8", "-vf",
                             "select='lt(t,2)+between(t,2,6)*not(mod(n,30))+gte(t,6)'", "-fps_mode",
                             "vfr", "-c:v", "libx264", "-preset", "veryfast", input })
                  .status,
              0);
    const std::optional<TInputProperties> in = Probe(input);
    ASSERT_TRUE(in.has_value());
    ASSERT_TRUE(in->variableRate) << "the clip is not variable-rate";
    ASSERT_EQ(PicturesBefore(input, 2.0), 60);

    for (const auto &[ceiling, burst] : { std::pair { "30", 60 }, std::pair { "15", 30 } }) {
        TEncodeSpec spec;
        spec.convertExe = ClipEncoder();
        spec.input = input;
        spec.output = dir.filePath(QStringLiteral("sortie-%1.mp4").arg(ceiling));
        spec.settings.Format = TOutputFormat::MP4;
        spec.settings.FrameRate = QString::fromLatin1(ceiling);
        const TEncodePlan plan = PlanEncode(spec, in);
        ASSERT_EQ(plan.steps.size(), 1) << plan.refusal.toStdString();
        ASSERT_EQ(RunForOutput(plan.steps[0].args).status, 0);
        // The first burst's two seconds hold their pictures (at most the ceiling's), not the
        // average's 31.
        EXPECT_NEAR(PicturesBefore(spec.output, 2.0), burst, 2) << "ceiling " << ceiling;
        const std::optional<TInputProperties> out = Probe(spec.output);
        ASSERT_TRUE(out.has_value());
        EXPECT_NEAR(out->duration, 8.0, 0.3);
    }
}

} // namespace

namespace {

// Timestamps that jump ahead (a scratched disc, a broken recording) never make the encoder go
// on past what the input says it lasts, whatever it finds in the streams.
TEST(Length, TheOutputLastsAtMostWhatTheInputSays)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("long.mp4");
    ClipOptions clip;
    clip.seconds = QStringLiteral("6");
    ASSERT_TRUE(MakeClip(input, clip));
    std::optional<TInputProperties> in = Probe(input);
    ASSERT_TRUE(in.has_value());
    in->duration = 2; // what a damaged container's header may say
    TEncodeSpec spec;
    spec.convertExe = ClipEncoder();
    spec.input = input;
    spec.output = dir.filePath("sortie.webm");
    spec.settings.Format = TOutputFormat::WEBM;
    const TEncodePlan plan = PlanEncode(spec, in);
    ASSERT_EQ(plan.steps.size(), 1) << plan.refusal.toStdString();
    ASSERT_EQ(RunForOutput(plan.steps[0].args).status, 0);
    const std::optional<TInputProperties> out = Probe(spec.output);
    ASSERT_TRUE(out.has_value());
    EXPECT_NEAR(out->duration, 2 * 1.02 + 1, 0.2);
}

} // namespace
