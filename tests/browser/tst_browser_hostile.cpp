// Inputs as people have them, damaged ones included, converted by the real job with the real
// encoder and prober: each ends as it should (refused, converted, or converted with a word on a
// damaged source), its output holds the streams the plan chose and lasts what it should, keeps
// its motion, and plays in the browser.

#include "BrowserPage.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "HostileInputs.h"
#include "RealJob.h"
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

struct HostileCase
{
    const char *name; // the input's, in HostileInputs
    const char *error; // the job's outcome; "" for one that ended well
    const char *damage; // the start of the end's word on the source; "" for the plain end
    const char *note; // the end's word on the tracks left out
    int width = 0, height = 0; // the output picture
    int channels = 0; // the output's sound, one track
    double minSeconds = 0, maxSeconds = 0; // the output's length
};

const HostileCase kCases[] = {
    { "program_stream_picture_dated_hours_ahead", "", "", "", 320, 240, 1, 5.8, 6.3 },
    { "transport_stream_picture_dated_hours_ahead", "", "", "", 320, 240, 1, 5.8, 6.3 },
    { "transport_stream_clock_ten_hours_ahead", "", "", "", 320, 240, 1, 7.8, 8.3 },
    { "cut_mp4_index_first", "", "Terminé, mais la vidéo source semble abîmée : 0:0", "", 320, 240,
      1, 3, 7 },
    { "cut_mp4_index_last", "Format inconnu !", "", "" },
    { "two_programs_the_larger_picture", "", "", "2 pistes son, 1 gardée.", 640, 360, 1, 2.8, 3.3 },
    { "languages_without_default_french", "", "", "2 pistes son, 1 gardée (français).", 320, 240, 2,
      2.8, 3.3 },
    { "song_with_cover", "Ce fichier ne contient pas de vidéo.", "", "" },
    { "photo", "Ce fichier est une image, pas une vidéo.", "", "" },
    { "screen_recording_bursts", "", "", "", 320, 240, 0, 5.8, 6.3 },
    { "empty_file", "Format inconnu !", "", "" },
};

const THostileInput *InputNamed(const char *name)
{
    for (const THostileInput &input : HostileInputs())
        if (qstrcmp(input.name, name) == 0)
            return &input;
    return nullptr;
}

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
    const THostileInput *made = InputNamed(c.name);
    ASSERT_NE(made, nullptr);
    const QString input = dir.filePath(QString::fromUtf8(made->fileName));
    ASSERT_TRUE(made->make(input)) << "the input was not made";

    const TJobSpec spec = RealToolsSpec(input, dir.filePath(QStringLiteral("sortie.mp4")),
                                        TOutputFormat::MP4, dir.path());
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 100s);
    ASSERT_TRUE(report.has_value()) << "no end within 100 s";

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
