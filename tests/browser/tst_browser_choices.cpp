// The outputs of the video's own choices as a visitor's browser plays them: a part in MP4 and
// WebM, a chosen sound track and none, subtitles drawn in, the bars cut away; and the WebVTT file
// beside a video, loaded by a <track> element, whose cues the page reads at the part's times.

#include "BrowserPage.h"
#include "ChildProcess.h"
#include "ChoiceClips.h"
#include "Clip.h"
#include "RealJob.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UVideoChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// None both when the prober exits with an error and when its answer cannot be parsed, so a caller
// needs a single check before it reads the tracks.
std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

// Picks the clip maker in MakeInput; a new value needs a case there as well.
enum class Input { Timed, Tones, Text, Pictures, Letterboxed };

// The rows of kPlayCases fill these fields by position, so a field added or moved in the middle
// shifts the values of every row.
struct PlayCase
{
    const char *name;
    Input input;
    TOutputFormat format;
    // Seconds in the source. Rows that play on to the source's end leave end at -1:
    // "text_drawn_mp4" starts at 3.0 with end -1 and expects 5.0 seconds.
    double start = 0, end = -1;
    bool noSound = false;
    const char *soundLanguage = nullptr; // the sound track chosen, by its language
    TSubtitleUse subtitles = TSubtitleUse::None; // of the first subtitle track
    bool crop = false; // the letterboxed clip's bars
    int width = 0, height = 0; // as the browser shows the picture
    // The length of the output, not of the source: a part from 1.0 to 5.0 gives 4.0.
    double seconds = 0; // as long as the browser says
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PlayCase's namespace;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const PlayCase &c, std::ostream *out)
{
    *out << c.name;
}

bool MakeInput(Input input, const QString &path)
{
    // With no default, a compiler can warn of an enumerator left out; the return after the switch
    // answers for a value outside the enum.
    switch (input) {
    case Input::Timed:
        return MakeTimedClip(path);
    case Input::Tones:
        return MakeToneTracksClip(path);
    case Input::Text:
        return MakeTextSubtitlesClip(path);
    case Input::Pictures:
        return MakePictureSubtitlesClip(path);
    case Input::Letterboxed:
        return MakeLetterboxedClip(path);
    }
    return false;
}

class BrowserChoices : public testing::TestWithParam<PlayCase>
{
protected:
    // A skip or a failed assertion here keeps the test's body from running, so the body can count
    // on the tools, the browser and the folder.
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        if (!BrowserAvailable())
            GTEST_SKIP() << "no browser was found when the build was configured";
        ASSERT_TRUE(dir.isValid());
    }

    // GoogleTest builds a new fixture for each row, so the fixed names "source.mkv" and "clip"
    // never meet those of another row. The folder goes with the fixture.
    QTemporaryDir dir;
};

TEST_P(BrowserChoices, PlaysTheOutput)
{
    const PlayCase &c = GetParam();
    const QString input = dir.filePath(QStringLiteral("source.mkv"));
    ASSERT_TRUE(MakeInput(c.input, input));
    const std::optional<TInputProperties> read = Probe(input);
    ASSERT_TRUE(read.has_value());
    TJobSpec spec
        = RealToolsSpec(input, dir.filePath(QStringLiteral("clip") + FormatExtension(c.format)),
                        c.format, dir.path());
    spec.choices.start = c.start;
    spec.choices.end = c.end;
    spec.choices.noSound = c.noSound;
    // The stream number comes from what the prober read, so the table can name a language without
    // knowing how the clip's streams are laid out. With a null language the spec keeps its own
    // value.
    if (c.soundLanguage)
        for (const TSoundTrack &track : read->soundTrackList)
            if (track.language == QLatin1String(c.soundLanguage))
                spec.choices.soundStream = track.stream;
    // The list is checked first because first() must not be called on an empty one.
    if (c.subtitles != TSubtitleUse::None) {
        ASSERT_FALSE(read->subtitleTrackList.isEmpty());
        spec.choices.subtitles = c.subtitles;
        spec.choices.subtitleStream = read->subtitleTrackList.first().stream;
    }
    // TCrop takes the size before the position, the reverse of QRect's constructor.
    if (c.crop) {
        const QRect picture = LetterboxedPicture();
        spec.choices.crop = TCrop { picture.width(), picture.height(), picture.x(), picture.y() };
    }
    // No report means the job was still running at the limit; a job that ended badly gives a
    // report with its error set. The two fail with different messages.
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 120s);
    ASSERT_TRUE(report.has_value()) << "no end within 120 s";
    ASSERT_EQ(report->error, QString());

    QString problem;
    const std::optional<TPlayed> played = PlayInBrowser(spec.output, &problem);
    ASSERT_TRUE(played.has_value()) << problem.toStdString();
    EXPECT_EQ(played->errorCode, 0) << played->errorMessage.toStdString();
    // "maybe" passes as well as "probably"; just the empty answer, the browser's no, fails.
    EXPECT_NE(played->canPlayType, QString());
    EXPECT_TRUE(played->ended);
    EXPECT_TRUE(played->seeked);
    EXPECT_EQ(played->videoWidth, c.width);
    EXPECT_EQ(played->videoHeight, c.height);
    EXPECT_NEAR(played->duration, c.seconds, 0.1);
}

// Width and height are those of the output: "bars_cut_mp4" expects 640 x 272, what is left once
// the bars are gone.
const PlayCase kPlayCases[] = {
    { "part_mp4", Input::Timed, TOutputFormat::MP4, 1.0, 5.0, false, nullptr, TSubtitleUse::None,
      false, 640, 360, 4.0 },
    { "part_webm", Input::Timed, TOutputFormat::WEBM, 1.0, 5.0, false, nullptr, TSubtitleUse::None,
      false, 640, 360, 4.0 },
    { "english_sound_webm", Input::Tones, TOutputFormat::WEBM, 0, -1, false, "eng",
      TSubtitleUse::None, false, 320, 240, 4.0 },
    { "no_sound_mp4", Input::Tones, TOutputFormat::MP4, 0, -1, true, nullptr, TSubtitleUse::None,
      false, 320, 240, 4.0 },
    { "text_drawn_mp4", Input::Text, TOutputFormat::MP4, 3.0, -1, false, nullptr,
      TSubtitleUse::Burnt, false, 320, 240, 5.0 },
    { "pictures_drawn_webm", Input::Pictures, TOutputFormat::WEBM, 1.0, 7.0, false, nullptr,
      TSubtitleUse::Burnt, false, 640, 360, 6.0 },
    { "bars_cut_mp4", Input::Letterboxed, TOutputFormat::MP4, 0, -1, false, nullptr,
      TSubtitleUse::None, true, 640, 272, 4.0 },
};

// The row names become test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, BrowserChoices, testing::ValuesIn(kPlayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The subtitles beside a part of the video, as a page shows them: the track loads, and its cues
// are the source's from the part's start on, at times counted from it.
class BrowserTrack : public testing::TestWithParam<TOutputFormat>
{
};

TEST_P(BrowserTrack, ThePageReadsTheShiftedCues)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    if (!BrowserAvailable())
        GTEST_SKIP() << "no browser was found when the build was configured";
    // Declared before the page, so destroyed after it: the browser is closed before its files are
    // removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("texte.mkv"));
    ASSERT_TRUE(MakeTextSubtitlesClip(input));
    const std::optional<TInputProperties> read = Probe(input);
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->subtitleTrackList.isEmpty());
    constexpr double kStart = 3.0;
    TJobSpec spec
        = RealToolsSpec(input, dir.filePath(QStringLiteral("clip") + FormatExtension(GetParam())),
                        GetParam(), dir.path());
    spec.choices.start = kStart;
    spec.choices.subtitles = TSubtitleUse::Beside;
    spec.choices.subtitleStream = read->subtitleTrackList.first().stream; // the French one
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 120s);
    ASSERT_TRUE(report.has_value()) << "no end within 120 s";
    ASSERT_EQ(report->error, QString());
    // The track takes the video's base name, whichever format is tested.
    ASSERT_EQ(report->subtitles, dir.filePath(QStringLiteral("clip.vtt")));

    TBrowserPage page;
    page.LetPagesReadFiles();
    QString problem;
    ASSERT_TRUE(page.Start(&problem)) << problem.toStdString();
    const std::optional<TTrackRead> track
        = page.ReadTrack(spec.output, report->subtitles, &problem);
    ASSERT_TRUE(track.has_value()) << problem.toStdString();
    EXPECT_FALSE(track->timedOut);
    EXPECT_TRUE(track->loaded);
    EXPECT_FALSE(track->failed);
    EXPECT_EQ(track->errorCode, 0);
    EXPECT_EQ(track->mode, QStringLiteral("showing"));
    // The source lasts 8 seconds, so a part from 3.0 to its end lasts 5.
    EXPECT_NEAR(track->duration, 8.0 - kStart, 0.1);

    // A cue that begins before the part is left out even if it would still be on screen at 3.0.
    // One from 4.0 to 5.5 would be expected at 1.0 to 2.5.
    QList<TCue> expected;
    for (const TCue &cue : FrenchCues())
        if (cue.start >= kStart)
            expected << TCue { cue.start - kStart, cue.end - kStart, cue.text };
    // Fatal on a mismatch, since the loop reads both lists by the same index.
    ASSERT_EQ(track->cues.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(track->cues.at(i).text, expected.at(i).text);
        // WebVTT writes times to the millisecond, so the comparison leaves room for rounding.
        EXPECT_NEAR(track->cues.at(i).start, expected.at(i).start, 0.002);
        EXPECT_NEAR(track->cues.at(i).end, expected.at(i).end, 0.002);
    }

    // The video itself plays in the same browser.
    const std::optional<TPlayed> played = page.Play(spec.output, &problem);
    ASSERT_TRUE(played.has_value()) << problem.toStdString();
    EXPECT_EQ(played->errorCode, 0) << played->errorMessage.toStdString();
    EXPECT_TRUE(played->ended);
}

INSTANTIATE_TEST_SUITE_P(Formats, BrowserTrack,
                         testing::Values(TOutputFormat::MP4, TOutputFormat::WEBM),
                         [](const auto &info) {
                             return FormatStoreText(info.param).toStdString();
                         });

} // namespace
