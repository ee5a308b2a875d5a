// The video's own choices through the real job, encoder and prober: a part cut on the very
// pictures asked with its sound in step, each sound track and none, text subtitles beside the
// output as WebVTT (shifted by the part) and drawn into it, picture subtitles drawn at the box's
// size, the black bars cut away, and a batch's rules by language. The clips say what they hold
// (ChoiceClips.h), so every check reads the output itself.

#include "ChildProcess.h"
#include "ChoiceClips.h"
#include "Clip.h"
#include "RealJob.h"
#include "SmallDisk.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UJobProgress.h"
#include "UOutputFile.h"
#include "URatePlan.h"
#include "UVideoChoices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double kPicture = 1.0 / kTimedRate;

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

// The stream index of the input's sound track in language ("" for the untagged one).
int SoundStreamIn(const TInputProperties &input, const QString &language)
{
    for (const TSoundTrack &track : input.soundTrackList)
        if (track.language == language || (language.isEmpty() && track.language == "und"))
            return track.stream;
    return -1;
}

int SubtitleStreamIn(const TInputProperties &input, const QString &language)
{
    for (const TSubtitleTrack &track : input.subtitleTrackList)
        if (track.language == language)
            return track.stream;
    return -1;
}

// The clip at path as the prober reads it, once it has been made; none when it was not.
std::optional<TInputProperties> MadeAndRead(const QString &path, bool made)
{
    return made ? Probe(path) : std::nullopt;
}

double ProbedSeconds(const QString &path)
{
    const QString said = ProbeStreams(path, QStringLiteral("format=duration"));
    return said.trimmed().section(QLatin1Char('='), 1).toDouble();
}

// The kinds of the streams of path, in order ("video", "audio", "subtitle").
QStringList StreamKinds(const QString &path)
{
    QStringList kinds;
    for (const QString &line : ProbeStreams(path, QStringLiteral("stream=codec_type"))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        kinds << line.trimmed().section(QLatin1Char('='), 1);
    return kinds;
}

QSize PictureSize(const QString &path)
{
    const std::optional<TInputProperties> out = Probe(path);
    return out ? QSize(out->width, out->height) : QSize();
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every name in folder, hidden ones included.
QStringList Entries(const QString &folder)
{
    QStringList names
        = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// What a job left of itself: its report, its bar and the plan it ran.
struct TJobRun
{
    std::optional<TJobReport> report;
    int barValue = -1;
    int barMaximum = -1;
    std::optional<double> partLength;
    TEncodePlan plan;
};

// Runs spec to its end (at most bound); duringEncode is called once, at the first progress line
// of the encode itself.
TJobRun RunJob(const TJobSpec &spec, const std::function<void(TConversionJob &)> &duringEncode = {},
               std::chrono::milliseconds bound = 120s)
{
    TConversionJob job;
    TJobRun run;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { run.report = done; });
    bool told = false;
    QObject::connect(&job, &TConversionJob::ProgressChanged, [&] {
        if (duringEncode && !told) {
            told = true;
            duringEncode(job);
        }
    });
    if (const QString refused = job.Start(spec); !refused.isEmpty()) {
        run.report = TJobReport {};
        run.report->error = refused;
        return run;
    }
    PumpUntil([&] { return run.report.has_value(); }, bound);
    run.barValue = job.Progress().BarValue();
    run.barMaximum = job.Progress().BarMaximum();
    run.partLength = job.Progress().Duration();
    run.plan = job.Plan();
    job.Abandon();
    return run;
}

class JobChoices : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        ASSERT_TRUE(dir.isValid());
    }

    QString Path(const QString &name) const { return dir.filePath(name); }

    TJobSpec Spec(const QString &input, const QString &output, TOutputFormat format) const
    {
        TJobSpec spec = RealToolsSpec(input, output, format, dir.path());
        return spec;
    }

    QTemporaryDir dir;
};

// A table of cases, each with a name.
template<typename Case> class JobTable : public JobChoices, public testing::WithParamInterface<Case>
{
};

struct CaseName
{
    template<typename Info> std::string operator()(const Info &info) const
    {
        return info.param.name;
    }
};

// ---------------------------------------------------------------------------------------------
// The clips themselves hold what the tests count on.

TEST_F(JobChoices, TheClipsHoldWhatTheySay)
{
    for (const char *name : { "timed.mkv", "timed.mp4" }) {
        SCOPED_TRACE(name);
        const QString timed = Path(QString::fromLatin1(name));
        ASSERT_TRUE(MakeTimedClip(timed));
        const QList<int> numbers = PictureNumbers(timed);
        ASSERT_EQ(numbers.size(), 8 * kTimedRate);
        for (qsizetype i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers.at(i), int(i)) << "picture " << i;
        const TMarks marks = FindMarks(timed);
        EXPECT_NEAR(marks.beep, kMarkSeconds, 0.005);
        EXPECT_NEAR(marks.flash, kMarkSeconds, 0.001);
    }

    for (const char *name : { "tracks.mkv", "tracks.mp4" }) {
        SCOPED_TRACE(name);
        const QString tracks = Path(QString::fromLatin1(name));
        const std::optional<TInputProperties> read
            = MadeAndRead(tracks, MakeToneTracksClip(tracks));
        ASSERT_TRUE(read.has_value()) << "not made or not read";
        ASSERT_EQ(read->soundTrackList.size(), 3);
        EXPECT_EQ(read->soundTrackList.at(0).language, QStringLiteral("fre"));
        EXPECT_EQ(read->soundTrackList.at(0).channels, 2);
        EXPECT_EQ(read->soundTrackList.at(1).language, QStringLiteral("eng"));
        EXPECT_EQ(read->soundTrackList.at(1).channels, 1);
        EXPECT_EQ(read->soundTrackList.at(2).channels, 6);
        if (QByteArray(name).endsWith("mkv")) {
            EXPECT_EQ(read->soundTrackList.at(0).title, QStringLiteral("Commentaires"));
            for (const TSoundTrack &track : read->soundTrackList)
                EXPECT_FALSE(track.isDefault) << track.stream;
        }
    }

    for (const char *name : { "texte.mkv", "texte.mp4" }) {
        SCOPED_TRACE(name);
        const QString text = Path(QString::fromLatin1(name));
        const std::optional<TInputProperties> read = MadeAndRead(text, MakeTextSubtitlesClip(text));
        ASSERT_TRUE(read.has_value()) << "not made or not read";
        ASSERT_EQ(read->subtitleTrackList.size(), 2);
        EXPECT_EQ(read->subtitleTrackList.at(0).language, QStringLiteral("fre"));
        EXPECT_EQ(read->subtitleTrackList.at(1).language, QStringLiteral("eng"));
        EXPECT_TRUE(read->subtitleTrackList.at(0).text);
        EXPECT_EQ(read->subtitleTrackList.at(0).codec,
                  QByteArray(name).endsWith("mkv") ? QStringLiteral("subrip")
                                                   : QStringLiteral("mov_text"));
    }

    // The picture subtitles: the prober sees Blu-ray's, and the encoder draws the rectangle where
    // and when it was put.
    const QString pictures = Path(QStringLiteral("images.mkv"));
    const std::optional<TInputProperties> read
        = MadeAndRead(pictures, MakePictureSubtitlesClip(pictures));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    ASSERT_EQ(read->subtitleTrackList.size(), 1);
    EXPECT_EQ(read->subtitleTrackList.at(0).codec, QStringLiteral("hdmv_pgs_subtitle"));
    EXPECT_FALSE(read->subtitleTrackList.at(0).text);
    const QString drawn = Path(QStringLiteral("drawn.mkv"));
    ASSERT_EQ(
        RunForOutput({ ClipEncoder(), "-nostdin", "-v", "error", "-i", "file:" + pictures,
                       "-filter_complex", "[0:v][0:s]overlay", "-c:v", "ffv1", "file:" + drawn })
            .status,
        0);
    const QSize size(640, 360);
    for (const TPictureShow &show : PictureShows()) {
        const QRect inner = show.rect.adjusted(2, 2, -2, -2);
        EXPECT_GT(GreyPictureAt(drawn, (show.start + show.end) / 2, size).MeanIn(inner), 220);
        EXPECT_LT(GreyPictureAt(drawn, show.start - 0.5, size).MeanIn(inner), 80);
        EXPECT_LT(GreyPictureAt(drawn, show.end + 0.3, size).MeanIn(inner), 80);
    }

    const QString boxed = Path(QStringLiteral("bandes.mp4"));
    ASSERT_TRUE(MakeLetterboxedClip(boxed));
    EXPECT_EQ(DetectedPicture(boxed), LetterboxedPicture());
}

// ---------------------------------------------------------------------------------------------
// A part: from 1.0 s to 5.0 s of the timed clip.

struct CutCase
{
    const char *name;
    TOutputFormat format;
    TRateMode mode;
    double start, end; // the part, in the timed clip's 8 s
    const char *input = "timed.mkv"; // or "timed.mp4"
};

void PrintTo(const CutCase &c, std::ostream *out)
{
    *out << c.name;
}

using JobCut = JobTable<CutCase>;

TEST_P(JobCut, KeepsThePicturesAskedWithTheirSound)
{
    const CutCase &c = GetParam();
    const QString input = Path(QString::fromLatin1(c.input));
    ASSERT_TRUE(MakeTimedClip(input));
    TJobSpec spec
        = Spec(input, Path(QStringLiteral("partie") + FormatExtension(c.format)), c.format);
    spec.settings.RateMode = c.mode;
    // A maximum that the whole video would fill at half the rate the part gets.
    spec.settings.MaxSizeMB = 1;
    spec.choices.start = c.start;
    spec.choices.end = c.end;
    const TJobRun run = RunJob(spec);
    ASSERT_TRUE(run.report.has_value()) << "no end in time";
    ASSERT_EQ(run.report->error, QString());
    const double seconds = c.end - c.start;

    // The pictures from the start to the end, each once and in order: the first is the source's
    // at the start, the last the one before the end, within a picture; on a picture's own time,
    // that very picture.
    const QList<int> numbers = PictureNumbers(spec.output);
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_LT(std::abs(numbers.first() - c.start * kTimedRate), 1);
    EXPECT_LT(std::abs(numbers.last() + 1 - c.end * kTimedRate), 1);
    for (qsizetype i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers.at(i), numbers.at(i - 1) + 1) << "after picture " << i - 1;
    // As long as the part, each end within a picture.
    EXPECT_NEAR(ProbedSeconds(spec.output), seconds, 2 * kPicture);

    // The beep and the flash, at 3.0 s in the source, both where the part puts 3.0 s: the sound
    // is in step.
    const TMarks marks = FindMarks(spec.output);
    RecordProperty("first_picture", numbers.first());
    RecordProperty("last_picture", numbers.last());
    RecordProperty("seconds", QString::number(ProbedSeconds(spec.output), 'f', 3).toStdString());
    RecordProperty("beep", QString::number(marks.beep, 'f', 4).toStdString());
    RecordProperty("flash", QString::number(marks.flash, 'f', 4).toStdString());
    if (c.start <= kMarkSeconds && kMarkSeconds < c.end) {
        EXPECT_NEAR(marks.flash, kMarkSeconds - c.start, kPicture);
        EXPECT_NEAR(marks.beep, kMarkSeconds - c.start, kPicture);
        EXPECT_NEAR(marks.beep, marks.flash, kPicture);
    } else {
        // Neither: silence to the end, and no white picture.
        EXPECT_LT(marks.flash, 0);
        EXPECT_TRUE(marks.beep < 0 || marks.beep > seconds - kPicture) << marks.beep;
    }

    // The bar went by the part's length and ended full.
    ASSERT_TRUE(run.partLength.has_value());
    EXPECT_DOUBLE_EQ(*run.partLength, seconds);
    EXPECT_EQ(run.barMaximum, TJobProgress::kShareSteps);
    EXPECT_EQ(run.barValue, run.barMaximum);
    ASSERT_TRUE(run.plan.properties.has_value());
    EXPECT_DOUBLE_EQ(run.plan.properties->duration, seconds);

    if (c.mode == TRateMode::Size) {
        // The rate is the part's: twice what the whole video would get within the same size,
        // and the file still fits.
        const std::optional<TInputProperties> whole = Probe(input);
        ASSERT_TRUE(whole.has_value());
        const TRatePlan wholeRate = PlanRate(spec.settings, *whole);
        EXPECT_GT(run.plan.videoKbps, wholeRate.videoKbps * 3 / 2);
        EXPECT_LE(QFileInfo(spec.output).size(), run.plan.maxBytes);
    }
}

const CutCase kCutCases[] = {
    { "mp4_rate", TOutputFormat::MP4, TRateMode::BitRate, 1.0, 5.0 },
    { "webm_rate", TOutputFormat::WEBM, TRateMode::BitRate, 1.0, 5.0 },
    { "mp4_size", TOutputFormat::MP4, TRateMode::Size, 1.0, 5.0 },
    // From the very start, and between two pictures' times far from a key picture.
    { "mp4_to_5s", TOutputFormat::MP4, TRateMode::BitRate, 0.0, 5.0 },
    { "webm_from_2_5s_to_6_3s", TOutputFormat::WEBM, TRateMode::BitRate, 2.5, 6.3 },
    // Up to the video's very end, after the marks.
    { "mp4_from_6s_to_the_end", TOutputFormat::MP4, TRateMode::BitRate, 6.0, 8.0 },
    // From a camera's MP4, whose sound starts in its edit list.
    { "mp4_from_mp4", TOutputFormat::MP4, TRateMode::BitRate, 1.0, 5.0, "timed.mp4" },
    { "webm_from_mp4", TOutputFormat::WEBM, TRateMode::BitRate, 2.5, 6.3, "timed.mp4" },
};

INSTANTIATE_TEST_SUITE_P(Cases, JobCut, testing::ValuesIn(kCutCases), CaseName());

// ---------------------------------------------------------------------------------------------
// Each sound track, and none.

struct SoundCase
{
    const char *name;
    const char *input; // "tracks.mkv" or "tracks.mp4"
    TOutputFormat format;
    bool noSound;
    const char *language; // the track chosen, by its language ("" the untagged one)
    int tone; // what the output's sound carries; 0 for none
};

void PrintTo(const SoundCase &c, std::ostream *out)
{
    *out << c.name;
}

using JobSound = JobTable<SoundCase>;

TEST_P(JobSound, KeepsTheTrackChosen)
{
    const SoundCase &c = GetParam();
    const QString input = Path(QString::fromLatin1(c.input));
    const std::optional<TInputProperties> read = MadeAndRead(input, MakeToneTracksClip(input));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    TJobSpec spec = Spec(input, Path(QStringLiteral("son") + FormatExtension(c.format)), c.format);
    spec.choices.noSound = c.noSound;
    if (!c.noSound) {
        spec.choices.soundStream = SoundStreamIn(*read, QString::fromLatin1(c.language));
        ASSERT_GE(spec.choices.soundStream, 0);
    }
    const TJobRun run = RunJob(spec);
    ASSERT_TRUE(run.report.has_value()) << "no end in time";
    ASSERT_EQ(run.report->error, QString());
    // Chosen, so not said to be left out.
    EXPECT_EQ(run.report->note, QString());

    const QStringList kinds = StreamKinds(spec.output);
    EXPECT_EQ(kinds.count(QStringLiteral("video")), 1);
    EXPECT_EQ(kinds.count(QStringLiteral("audio")), c.noSound ? 0 : 1);
    if (!c.noSound) {
        EXPECT_EQ(ToneHeard(spec.output, { 440, 1000, 2500 }), c.tone);
    }
}

const SoundCase kSoundCases[] = {
    { "mkv_french", "tracks.mkv", TOutputFormat::MP4, false, "fre", 440 },
    { "mkv_english", "tracks.mkv", TOutputFormat::MP4, false, "eng", 1000 },
    { "mkv_untagged", "tracks.mkv", TOutputFormat::WEBM, false, "", 2500 },
    { "mkv_none", "tracks.mkv", TOutputFormat::MP4, true, "", 0 },
    { "mp4_english", "tracks.mp4", TOutputFormat::WEBM, false, "eng", 1000 },
    { "mp4_untagged", "tracks.mp4", TOutputFormat::MP4, false, "", 2500 },
    { "mp4_none", "tracks.mp4", TOutputFormat::WEBM, true, "", 0 },
};

INSTANTIATE_TEST_SUITE_P(Cases, JobSound, testing::ValuesIn(kSoundCases), CaseName());

// A batch's rule by language finds the track wherever each video has it.
TEST_F(JobChoices, ABatchRuleKeepsTheTrackInItsLanguageInEveryVideo)
{
    const QList<TToneTrack> usual = ToneTracks();
    const QList<TToneTrack> englishFirst = { usual.at(1), usual.at(2), usual.at(0) };
    struct
    {
        const char *name;
        QList<TToneTrack> tracks;
    } inputs[] = { { "un.mkv", usual }, { "deux.mp4", englishFirst } };
    QList<int> englishStreams;
    for (const auto &made : inputs) {
        SCOPED_TRACE(made.name);
        const QString input = Path(QString::fromLatin1(made.name));
        const std::optional<TInputProperties> read
            = MadeAndRead(input, MakeToneTracksClip(input, made.tracks));
        ASSERT_TRUE(read.has_value()) << "not made or not read";
        englishStreams << SoundStreamIn(*read, QStringLiteral("eng"));
        TJobSpec spec = Spec(input, input + QStringLiteral(".mp4"), TOutputFormat::MP4);
        TTrackRules rules;
        rules.soundLanguage = QStringLiteral("eng");
        spec.rules = rules;
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value()) << "no end in time";
        ASSERT_EQ(run.report->error, QString());
        EXPECT_EQ(StreamKinds(spec.output).count(QStringLiteral("audio")), 1);
        EXPECT_EQ(ToneHeard(spec.output, { 440, 1000, 2500 }), 1000);
    }
    // The rule was no index in disguise.
    EXPECT_NE(englishStreams.value(0), englishStreams.value(1));
}

// A batch's subtitle rule by language: each video's track in that language goes beside it; a
// video without one ends well without subtitles.
TEST_F(JobChoices, ABatchRuleKeepsTheSubtitlesInItsLanguageInEveryVideo)
{
    struct
    {
        const char *name;
        bool englishFirst;
        bool subtitles;
    } inputs[]
        = { { "un.mkv", false, true }, { "deux.mp4", true, true }, { "trois.mkv", false, false } };
    for (const auto &made : inputs) {
        SCOPED_TRACE(made.name);
        const QString input = Path(QString::fromLatin1(made.name));
        ASSERT_TRUE(made.subtitles ? MakeTextSubtitlesClip(input, 8, made.englishFirst)
                                   : MakeToneTracksClip(input));
        const QString output = input + QStringLiteral(".webm");
        TJobSpec spec = Spec(input, output, TOutputFormat::WEBM);
        TTrackRules rules;
        rules.subtitles = TSubtitleUse::Beside;
        rules.subtitleLanguage = QStringLiteral("eng");
        spec.rules = rules;
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value()) << "no end in time";
        ASSERT_EQ(run.report->error, QString());
        if (!made.subtitles) {
            EXPECT_EQ(run.report->subtitles, QString());
            EXPECT_FALSE(QFileInfo::exists(SubtitleFileFor(output)));
            continue;
        }
        EXPECT_EQ(run.report->subtitles, SubtitleFileFor(output));
        QString problem;
        const QList<TCue> cues = ReadWebVtt(SubtitleFileFor(output), &problem);
        EXPECT_EQ(problem, QString());
        EXPECT_EQ(cues, EnglishCues());
    }
    // Nothing of the jobs is left beside the outputs.
    for (const QString &name : Entries(dir.path()))
        EXPECT_TRUE(name.endsWith(QLatin1String(".mkv")) || name.endsWith(QLatin1String(".mp4"))
                    || name.endsWith(QLatin1String(".webm"))
                    || name.endsWith(QLatin1String(".vtt")))
            << name.toStdString();
}

// A batch's rule to draw subtitles in a language takes a picture track too; one to put them
// beside skips it, and the video ends well without.
TEST_F(JobChoices, ABatchRuleDrawsPictureSubtitlesButPutsNoneBeside)
{
    const QString input = Path(QStringLiteral("images.mkv"));
    ASSERT_TRUE(MakePictureSubtitlesClip(input));
    for (const TSubtitleUse use : { TSubtitleUse::Burnt, TSubtitleUse::Beside }) {
        const bool drawn = use == TSubtitleUse::Burnt;
        SCOPED_TRACE(drawn ? "drawn" : "beside");
        const QString output
            = Path(drawn ? QStringLiteral("dessin.mp4") : QStringLiteral("a part.mp4"));
        TJobSpec spec = Spec(input, output, TOutputFormat::MP4);
        TTrackRules rules;
        rules.subtitles = use;
        rules.subtitleLanguage = QStringLiteral("fre");
        spec.rules = rules;
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value()) << "no end in time";
        ASSERT_EQ(run.report->error, QString());
        EXPECT_EQ(run.report->subtitles, QString());
        EXPECT_FALSE(QFileInfo::exists(SubtitleFileFor(output)));
        const QSize size(640, 360);
        ASSERT_EQ(PictureSize(output), size);
        const TPictureShow show = PictureShows().first();
        const double inside = GreyPictureAt(output, (show.start + show.end) / 2, size)
                                  .MeanIn(show.rect.adjusted(2, 2, -2, -2));
        if (drawn)
            EXPECT_GT(inside, 200);
        else
            EXPECT_LT(inside, 80);
    }
}

// ---------------------------------------------------------------------------------------------
// Text subtitles beside the output.

struct BesideCase
{
    const char *name;
    const char *input; // "texte.mkv" or "texte.mp4"
    TOutputFormat format;
    const char *language;
    double start, end;
    QList<TCue> cues; // in the file beside the output
};

void PrintTo(const BesideCase &c, std::ostream *out)
{
    *out << c.name;
}

using JobSubtitlesBeside = JobTable<BesideCase>;

TEST_P(JobSubtitlesBeside, WritesWebVttShiftedByThePart)
{
    const BesideCase &c = GetParam();
    const QString input = Path(QString::fromLatin1(c.input));
    const std::optional<TInputProperties> read = MadeAndRead(input, MakeTextSubtitlesClip(input));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    const QString output = Path(QStringLiteral("clip") + FormatExtension(c.format));
    TJobSpec spec = Spec(input, output, c.format);
    spec.choices.start = c.start;
    spec.choices.end = c.end;
    spec.choices.subtitles = TSubtitleUse::Beside;
    spec.choices.subtitleStream = SubtitleStreamIn(*read, QString::fromLatin1(c.language));
    ASSERT_GE(spec.choices.subtitleStream, 0);
    // A user's own file of the same name is replaced once the job ends well.
    const QString beside = Path(QStringLiteral("clip.vtt"));
    ASSERT_TRUE(Write(beside, "mes notes\n"));

    const TJobRun run = RunJob(spec);
    ASSERT_TRUE(run.report.has_value()) << "no end in time";
    ASSERT_EQ(run.report->error, QString());
    EXPECT_EQ(SubtitleFileFor(output), beside);
    EXPECT_EQ(run.report->subtitles, beside);

    QString problem;
    const QList<TCue> cues = ReadWebVtt(beside, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString() << "\n"
                                   << Contents(beside).toStdString();
    ASSERT_EQ(cues.size(), c.cues.size()) << Contents(beside).toStdString();
    for (qsizetype i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues.at(i).text, c.cues.at(i).text);
        EXPECT_NEAR(cues.at(i).start, c.cues.at(i).start, 0.002);
        EXPECT_NEAR(cues.at(i).end, c.cues.at(i).end, 0.002);
    }
    // The output has no subtitle stream of its own, and nothing of the job is left.
    EXPECT_EQ(StreamKinds(output).count(QStringLiteral("subtitle")), 0);
    QStringList expected = { QFileInfo(output).fileName(), QStringLiteral("clip.vtt"),
                             QString::fromLatin1(c.input) };
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
}

QList<TCue> Shifted(const QList<TCue> &cues, double by)
{
    QList<TCue> shifted;
    for (const TCue &cue : cues)
        if (cue.start >= by)
            shifted << TCue { cue.start - by, cue.end - by, cue.text };
    return shifted;
}

const BesideCase kBesideCases[] = {
    { "mkv_french_whole", "texte.mkv", TOutputFormat::MP4, "fre", 0, -1, FrenchCues() },
    { "mkv_english_whole", "texte.mkv", TOutputFormat::WEBM, "eng", 0, -1, EnglishCues() },
    { "mkv_french_from_3s", "texte.mkv", TOutputFormat::MP4, "fre", 3.0, -1,
      Shifted(FrenchCues(), 3.0) },
    { "mp4_french_from_3s_to_6s", "texte.mp4", TOutputFormat::WEBM, "fre", 3.0, 6.0,
      Shifted(FrenchCues(), 3.0).mid(0, 1) },
    // A part without a cue: a WebVTT file without cues.
    { "mkv_french_from_7_2s", "texte.mkv", TOutputFormat::MP4, "fre", 7.2, -1, {} },
};

INSTANTIATE_TEST_SUITE_P(Cases, JobSubtitlesBeside, testing::ValuesIn(kBesideCases), CaseName());

// A cue on screen when the part starts is kept from the part's start to its own end (the English
// line 2.5-3.5 s from a part at 3.0 s is kept at 0.0-0.5 s); the encoder's own cut would drop it.
const BesideCase kAcrossTheStart[] = {
    { "mkv_english_from_3s",
      "texte.mkv",
      TOutputFormat::MP4,
      "eng",
      3.0,
      -1,
      { { 0.0, 0.5, QStringLiteral("Hello there") } } },
    { "mp4_french_from_4_5s",
      "texte.mp4",
      TOutputFormat::WEBM,
      "fre",
      4.5,
      -1,
      { { 0.0, 0.5, QStringLiteral("Deuxième réplique") },
        { 1.5, 2.5, QStringLiteral("La fin, déjà") } } },
};

INSTANTIATE_TEST_SUITE_P(AcrossTheStart, JobSubtitlesBeside, testing::ValuesIn(kAcrossTheStart),
                         CaseName());

// A job that does not end well leaves no subtitles and no file of its own (the WebVTT file, the
// drawn subtitles' work file), and a user's file of the same name as it was.
TEST_F(JobChoices, SubtitleFilesGoWhenTheJobFailsOrStops)
{
    const QString input = Path(QStringLiteral("texte.mkv"));
    const std::optional<TInputProperties> read = MadeAndRead(input, MakeTextSubtitlesClip(input));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    const QByteArray mine = "WEBVTT\n\n00:00.000 --> 00:01.000\nà moi\n";
    const auto besideSpec = [&](const QString &folder) {
        TJobSpec spec
            = Spec(input, QDir(folder).filePath(QStringLiteral("clip.mp4")), TOutputFormat::MP4);
        spec.choices.subtitles = TSubtitleUse::Beside;
        spec.choices.subtitleStream = SubtitleStreamIn(*read, QStringLiteral("fre"));
        return spec;
    };

    {
        SCOPED_TRACE("refused: a part past the end");
        QTemporaryDir out;
        ASSERT_TRUE(Write(QDir(out.path()).filePath(QStringLiteral("clip.vtt")), mine));
        TJobSpec spec = besideSpec(out.path());
        spec.choices.start = 20;
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value());
        EXPECT_NE(run.report->error, QString());
        EXPECT_EQ(run.report->subtitles, QString());
        EXPECT_EQ(Entries(out.path()), QStringList { QStringLiteral("clip.vtt") });
        EXPECT_EQ(Contents(QDir(out.path()).filePath(QStringLiteral("clip.vtt"))), mine);
    }

    {
        SCOPED_TRACE("stopped during the encode");
        QTemporaryDir out;
        // Long enough that the encode is still running when its first progress line comes.
        const QString longer = Path(QStringLiteral("long.mkv"));
        ASSERT_TRUE(MakeTextSubtitlesClip(longer, 90));
        TJobSpec spec = besideSpec(out.path());
        spec.input = longer;
        ASSERT_TRUE(Write(QDir(out.path()).filePath(QStringLiteral("clip.vtt")), mine));
        const TJobRun run = RunJob(spec, [](TConversionJob &job) { job.Stop(); });
        ASSERT_TRUE(run.report.has_value());
        EXPECT_TRUE(run.report->stopped);
        EXPECT_EQ(run.report->subtitles, QString());
        QStringList left = Entries(out.path());
        left.removeAll(QFileInfo(PartialOutputPath(spec.output)).fileName());
        EXPECT_EQ(left, QStringList { QStringLiteral("clip.vtt") });
        EXPECT_EQ(Contents(QDir(out.path()).filePath(QStringLiteral("clip.vtt"))), mine);

        // Drawn in two passes and stopped in the first: the work file goes with the pass log.
        QTemporaryDir drawnOut;
        TJobSpec drawn = besideSpec(drawnOut.path());
        drawn.input = longer;
        drawn.settings.RateMode = TRateMode::Size;
        drawn.settings.MaxSizeMB = 5;
        drawn.choices.subtitles = TSubtitleUse::Burnt;
        const TJobRun stopped = RunJob(drawn, [](TConversionJob &job) { job.Stop(); });
        ASSERT_TRUE(stopped.report.has_value());
        EXPECT_TRUE(stopped.report->stopped);
        EXPECT_EQ(stopped.plan.passes, 2);
        left = Entries(drawnOut.path());
        left.removeAll(QFileInfo(PartialOutputPath(drawn.output)).fileName());
        EXPECT_EQ(left, QStringList());
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a small disk";
    {
        SCOPED_TRACE("the disk fills during the encode");
        SmallDisk disk("96k");
        ASSERT_TRUE(disk.Mounted());
        ASSERT_TRUE(Write(QDir(disk.Path()).filePath(QStringLiteral("clip.vtt")), mine));
        TJobSpec spec = besideSpec(disk.Path());
        spec.settings.BitRate = QStringLiteral("3000");
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value());
        EXPECT_TRUE(run.report->error.startsWith(QStringLiteral("Plus de place sur le disque")))
            << run.report->error.toStdString();
        EXPECT_EQ(run.report->subtitles, QString());
        EXPECT_EQ(Entries(disk.Path()), QStringList { QStringLiteral("clip.vtt") });
        EXPECT_EQ(Contents(QDir(disk.Path()).filePath(QStringLiteral("clip.vtt"))), mine);
    }
}

// ---------------------------------------------------------------------------------------------
// Subtitles drawn into the picture.

// Where a line of text subtitles is drawn: the middle of the picture's foot.
QRect Foot(const QSize &size)
{
    return QRect(size.width() / 4, size.height() * 21 / 25, size.width() / 2,
                 size.height() * 3 / 25);
}

TEST_F(JobChoices, TextSubtitlesDrawnIntoThePictureInAFolderOfEveryQuote)
{
    const QString input = Path(QStringLiteral("texte.mkv"));
    const std::optional<TInputProperties> read = MadeAndRead(input, MakeTextSubtitlesClip(input));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    // The work file the filter reads lives beside the output: its path goes through the filter's
    // quoting.
    const QString folder = Path(QStringLiteral("l'été: 1,2 [a] b;c\\d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The whole video; a part; a part in two passes, each drawing from the same work file; a
    // part that starts while a line is on screen.
    const struct
    {
        double start;
        TRateMode mode;
        bool english;
    } runs[] = { { 0.0, TRateMode::BitRate, false },
                 { 3.0, TRateMode::BitRate, false },
                 { 3.0, TRateMode::Size, false },
                 { 3.0, TRateMode::BitRate, true } };
    for (const auto &[start, mode, english] : runs) {
        SCOPED_TRACE(testing::Message() << "from " << start << (english ? " in English" : "")
                                        << (mode == TRateMode::Size ? " to a size" : ""));
        const QList<TCue> cues = english ? EnglishCues() : FrenchCues();
        const QString output = QDir(folder).filePath(QStringLiteral("clip.mp4"));
        TJobSpec spec = Spec(input, output, TOutputFormat::MP4);
        spec.settings.RateMode = mode;
        spec.settings.MaxSizeMB = 1;
        spec.choices.start = start;
        spec.choices.subtitles = TSubtitleUse::Burnt;
        spec.choices.subtitleStream
            = SubtitleStreamIn(*read, english ? QStringLiteral("eng") : QStringLiteral("fre"));
        const TJobRun run = RunJob(spec);
        ASSERT_TRUE(run.report.has_value()) << "no end in time";
        ASSERT_EQ(run.report->error, QString());
        EXPECT_EQ(run.plan.passes, mode == TRateMode::Size ? 2 : 1);
        EXPECT_EQ(run.report->subtitles, QString());
        EXPECT_EQ(StreamKinds(output), QStringList { QStringLiteral("video") });
        EXPECT_EQ(Entries(folder), QStringList { QStringLiteral("clip.mp4") });

        const QSize size = PictureSize(output);
        ASSERT_FALSE(size.isEmpty());
        // The output's picture at a time of the source against the source's own.
        const auto footDifference = [&](double seconds) {
            return MeanDifference(GreyPictureAt(output, seconds - start, size),
                                  GreyPictureAt(input, seconds, size), Foot(size));
        };
        // Under each cue kept the foot differs from the source's; between them it is the
        // source's but for the coding.
        double without = 0;
        for (const double seconds : { 0.5, 3.0, 3.8, 5.5, 7.5 }) {
            const bool under = std::any_of(cues.begin(), cues.end(), [&](const TCue &cue) {
                return seconds > cue.start - 0.2 && seconds < cue.end + 0.2;
            });
            if (seconds >= start && !under)
                without = std::max(without, footDifference(seconds));
        }
        EXPECT_LT(without, 2);
        for (const TCue &cue : cues) {
            if (cue.end <= start)
                continue;
            SCOPED_TRACE(cue.text.toStdString());
            // From the part's start for a line already on screen then.
            const double under = footDifference((std::max(cue.start, start) + cue.end) / 2);
            EXPECT_GT(under, 4);
            EXPECT_GT(under, 5 * without);
        }
    }
}

struct PictureCase
{
    const char *name;
    TOutputFormat format;
    double start, end;
    QRect kept; // the part of the 640 x 360 picture kept; empty: all of it (no crop)
};

void PrintTo(const PictureCase &c, std::ostream *out)
{
    *out << c.name;
}

using JobPictureSubtitles = JobTable<PictureCase>;

TEST_P(JobPictureSubtitles, DrawnWhereAndWhenShownAtTheBoxSize)
{
    const PictureCase &c = GetParam();
    const QString input = Path(QStringLiteral("images.mkv"));
    const std::optional<TInputProperties> read
        = MadeAndRead(input, MakePictureSubtitlesClip(input));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    ASSERT_EQ(read->subtitleTrackList.size(), 1);
    TJobSpec spec = Spec(input, Path(QStringLiteral("clip") + FormatExtension(c.format)), c.format);
    // The output is 320 x 180: half the picture, or all of a crop of that size.
    spec.settings.Width = 320;
    spec.settings.Height = 180;
    spec.choices.start = c.start;
    spec.choices.end = c.end;
    spec.choices.subtitles = TSubtitleUse::Burnt;
    spec.choices.subtitleStream = read->subtitleTrackList.at(0).stream;
    const QRect kept = c.kept.isEmpty() ? QRect(0, 0, 640, 360) : c.kept;
    if (!c.kept.isEmpty())
        spec.choices.crop = TCrop { kept.width(), kept.height(), kept.x(), kept.y() };
    const TJobRun run = RunJob(spec);
    ASSERT_TRUE(run.report.has_value()) << "no end in time";
    ASSERT_EQ(run.report->error, QString());
    EXPECT_EQ(StreamKinds(spec.output).count(QStringLiteral("subtitle")), 0);
    const QSize size(320, 180);
    ASSERT_EQ(PictureSize(spec.output), size);
    const double scale = double(size.width()) / kept.width();

    for (const TPictureShow &show : PictureShows()) {
        SCOPED_TRACE(show.start);
        // The rectangle drawn on the whole picture, then cut with it and scaled.
        const QRect part = show.rect.intersected(kept).translated(-kept.topLeft());
        const QRect scaled(int(part.x() * scale), int(part.y() * scale), int(part.width() * scale),
                           int(part.height() * scale));
        // The part of the show the output keeps, in the output's times.
        const double from = std::max(show.start, c.start) - c.start;
        const double to = (c.end >= 0 ? std::min(show.end, c.end) : show.end) - c.start;
        if (to <= from)
            continue;
        const TGreyPicture during = GreyPictureAt(spec.output, (from + to) / 2, size);
        if (scaled.isEmpty()) {
            // Cut away with the picture around it.
            EXPECT_LT(during.MeanIn(QRect(QPoint(0, 0), size)), 80);
            continue;
        }
        const QRect inner = scaled.adjusted(2, 2, -2, -2);
        EXPECT_GT(during.MeanIn(inner), 200);
        // Only there: beside it the picture is the source's dark grey.
        EXPECT_LT(during.MeanIn(QRect(scaled.x(), scaled.bottom() + 4, scaled.width(), 6)), 80);
        EXPECT_LT(during.MeanIn(QRect(scaled.right() + 4, scaled.y(), 6, scaled.height())), 80);
        // Not before, nor after its end.
        if (show.start - c.start >= 0.5) {
            EXPECT_LT(GreyPictureAt(spec.output, show.start - c.start - 0.5, size).MeanIn(inner),
                      80);
        }
        EXPECT_LT(GreyPictureAt(spec.output, to + 0.3, size).MeanIn(inner), 80);
    }
}

const PictureCase kPictureCases[] = {
    { "mp4_whole", TOutputFormat::MP4, 0, -1, {} },
    { "webm_from_1s_to_7s", TOutputFormat::WEBM, 1.0, 7.0, {} },
    // The first rectangle is on screen when the part starts.
    { "mp4_from_3s", TOutputFormat::MP4, 3.0, -1, {} },
    // Drawn before the crop: the low right quarter keeps the first rectangle at its own size,
    // moved with the picture, and loses the second.
    { "mp4_low_right_quarter", TOutputFormat::MP4, 0, -1, QRect(320, 180, 320, 180) },
};

INSTANTIATE_TEST_SUITE_P(Cases, JobPictureSubtitles, testing::ValuesIn(kPictureCases), CaseName());

// ---------------------------------------------------------------------------------------------
// The black bars cut away.

class JobCrop : public JobChoices, public testing::WithParamInterface<int>
{
};

// The bars are cut in the picture as shown: a phone's turned video has them above and below the
// picture it shows, left and right of the one it codes.
TEST_P(JobCrop, LeavesNoBars)
{
    const int rotation = GetParam();
    const QString input = Path(QStringLiteral("bandes.mp4"));
    const std::optional<TInputProperties> read
        = MadeAndRead(input, MakeLetterboxedClip(input, rotation));
    ASSERT_TRUE(read.has_value()) << "not made or not read";
    ASSERT_EQ(read->rotation, rotation);
    const QRect picture = LetterboxedPicture(rotation);
    ASSERT_EQ(DetectedPicture(input), picture);
    TJobSpec spec = Spec(input, Path(QStringLiteral("sans bandes.mp4")), TOutputFormat::MP4);
    spec.choices.crop = TCrop { picture.width(), picture.height(), picture.x(), picture.y() };
    const TJobRun run = RunJob(spec);
    ASSERT_TRUE(run.report.has_value()) << "no end in time";
    ASSERT_EQ(run.report->error, QString());
    const QSize size = PictureSize(spec.output);
    EXPECT_EQ(size, picture.size());
    EXPECT_EQ(DetectedPicture(spec.output), QRect(QPoint(0, 0), size));
}

INSTANTIATE_TEST_SUITE_P(Rotations, JobCrop, testing::Values(0, 90),
                         [](const auto &info) { return "turned_" + std::to_string(info.param); });

} // namespace
