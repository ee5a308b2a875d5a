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
