// Inputs with no video, made by the real encoder and read by the real prober: what is no video
// is refused before the encoder starts.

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
