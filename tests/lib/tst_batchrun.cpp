// The course of a batch: the share of the whole weighed by the inputs' sizes, the status, the
// outcome's texts; what the window paints during a course and shows at its end.

#include "UBatchRun.h"

#include "UEncoderLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a batch through its course without running an encoder, and checks the bar, the status,
// the time left and the final report. The helper here builds the items: inputs under /v/, outputs
// under /s/ with ".mp4" added after the whole name, so a.mov gives a.mov.mp4. The tests hand these
// to TBatchRun with a list of sizes, report shares and ends to it, and read the whole back. Later
// tests pass such a run on to the functions that decide what the window paints, and last to
// CourseOutcome, which turns an ended course into report, status, notification and file to play.
QList<TBatchItem> Items(const QStringList &names)
{
    QList<TBatchItem> items;
    for (const QString &name : names)
        items.append(
            { QStringLiteral("/v/") + name, QStringLiteral("/s/") + name + ".mp4", false });
    return items;
}

TEST(BatchRun, TheBarWeighsEachVideoByItsSizeAndNeverGoesBack)
{
    TBatchRun run;
    // The sizes add up to 1000, so a share of the whole can be read off directly: the videos weigh
    // 0.1, 0.3 and 0.6.
    run.Begin(Items({ "a.mov", "b.mov", "c.mov" }), { 100, 300, 600 });
    ASSERT_EQ(run.Count(), 3);
    EXPECT_EQ(run.BarValue(), 0);
    run.TakeShare(0.5, 1);
    // Half of the first video is 50 of 1000. The second argument is the elapsed time in seconds,
    // which matters only for the time left.
    EXPECT_DOUBLE_EQ(run.Share(), 0.05);
    run.Converted();
    EXPECT_EQ(run.Index(), 1);
    EXPECT_DOUBLE_EQ(run.Share(), 0.1);
    run.TakeShare(0.5, 2);
    // The ended video's 100 plus half of 300 gives 250 of 1000.
    EXPECT_DOUBLE_EQ(run.Share(), 0.25);
    // A second pass or another try starts the video over: the bar stays.
    run.TakeShare(0.1, 3);
    EXPECT_DOUBLE_EQ(run.Share(), 0.25);
    run.Failed(QStringLiteral("Format inconnu !"));
    // A failed video counts with its full weight, as a converted one does: 100 + 300 of 1000.
    // Otherwise the bar could not reach its end after a failure.
    EXPECT_DOUBLE_EQ(run.Share(), 0.4);
    EXPECT_EQ(run.BarValue(), 400);
    run.TakeShare(2.0, 4); // clamped
    EXPECT_DOUBLE_EQ(run.Share(), 1.0);
    // A full share does not end a video; only Converted or Failed does, so the bar may be full
    // while the last video is still open.
    EXPECT_EQ(run.End(2), TBatchRun::VideoEnd::NotRun);
    run.Converted();
    EXPECT_TRUE(run.AtEnd());
    EXPECT_EQ(run.BarValue(), TBatchRun::kBarSteps);
    EXPECT_EQ(run.End(0), TBatchRun::VideoEnd::Converted);
    EXPECT_EQ(run.End(1), TBatchRun::VideoEnd::Failed);
    EXPECT_EQ(run.End(2), TBatchRun::VideoEnd::Converted);
    // Past the end nothing moves.
    run.Converted();
    run.Failed(QStringLiteral("x"));
    run.TakeShare(0.5, 5);
    EXPECT_EQ(run.ConvertedCount(), 2);
    EXPECT_EQ(run.FailedCount(), 1);
    // No video is current past the end, so there is none to name and the status is empty.
    EXPECT_EQ(run.StatusText(QString(), 0.5, QString()), QString());
}

TEST(BatchRun, EmptyInputsStillCount)
{
    TBatchRun run;
    run.Begin(Items({ "a.mov", "b.mov" }), { 0, 0 });
    run.TakeShare(1.0, 1);
    // Two sizes of 0 would make the total 0 and the share a division by zero, so an empty file
    // must carry some weight, equal for both here.
    EXPECT_DOUBLE_EQ(run.Share(), 0.5);
    // A size missing from the list counts as an empty file.
    run.Begin(Items({ "a.mov", "b.mov" }), { 5 });
    run.Converted();
    // The weight of an empty file must also stay small beside a real one: with a weight of 1, the
    // first video would be 5 of 6, about 0.83.
    EXPECT_GT(run.Share(), 0.8);
    EXPECT_EQ(run.ConvertedCount(), 1);
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/a.mov.mp4"));
}

TEST(BatchRun, StatusNamesTheVideoAndTheWholeTimeLeft)
{
    TBatchRun run;
    run.Begin(Items({ "plage.mp4", "port.mov", "phare.avi" }), { 10, 10, 10 });
    // StatusText takes the name of the pass, the share of the current video, if known, and the
    // job's own status, used when the share is not known.
    EXPECT_EQ(run.StatusText(QString(), std::nullopt, QString()),
              QStringLiteral("Vidéo 1/3 · plage.mp4"));
    run.Converted();
    // Too early for a time left: the video's share alone.
    run.TakeShare(0.45, 0.5);
    EXPECT_EQ(run.StatusText(QString(), 0.45, QString()),
              QStringLiteral("Vidéo 2/3 · port.mov · 45 %"));
    // One video done and half of the next is 15 of 30, so the whole is at a half although the
    // status also says 50 % for the video.
    run.TakeShare(0.5, 10);
    ASSERT_TRUE(run.TimeLeft());
    // Half of the whole in 10 s: about 10 s left for the whole batch, not the video's 5 s.
    EXPECT_NEAR(*run.TimeLeft(), 10.0, 3.0);
    const QString status = run.StatusText(QStringLiteral("passe 1/2"), 0.5, QString());
    // Only the start is compared, because the seconds left come from an estimate that the check
    // above also allows some room.
    EXPECT_TRUE(
        status.startsWith(QStringLiteral("Vidéo 2/3 · port.mov · passe 1/2 · 50 % · reste 0:")))
        << status.toStdString();
    // A video whose length is unknown shows its own status, by size.
    EXPECT_EQ(run.StatusText(QStringLiteral("passe 1/2"), std::nullopt,
                             QStringLiteral("passe 1/2 · 120kB / 800Kb")),
              QStringLiteral("Vidéo 2/3 · port.mov · passe 1/2 · 120kB / 800Kb"));
}

TEST(BatchRun, FailuresAreListedWithTheirFirstLine)
{
    TBatchRun run;
    run.Begin(Items({ "a.mov", "b.mov", "c.mov" }), { 1, 1, 1 });
    // Without a failure there is nothing to list, so the text is empty instead of a heading alone.
    EXPECT_EQ(run.FailureText(), QString());
    run.Converted();
    run.Failed(QStringLiteral("Format inconnu !"));
    // The line after the break is technical detail and must not reach the list, which keeps one
    // line for each failed video.
    run.Failed(QStringLiteral("La conversion a échoué.\nDétail technique"));
    EXPECT_EQ(run.EndText(), QStringLiteral("1 vidéo convertie, 2 en échec"));
    EXPECT_EQ(run.FailureText(),
              QStringLiteral("1 vidéo convertie, 2 en échec :\nb.mov : Format inconnu !\n"
                             "c.mov : La conversion a échoué."));
    // Two videos failed after it, but a failure leaves no output to offer, so the last converted
    // one stays.
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/a.mov.mp4"));
    // A new batch forgets the last.
    run.Begin(Items({ "d.mov" }), { 1 });
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.LastOutput(), QString());
    EXPECT_EQ(run.EndText(), QStringLiteral("0 vidéo convertie"));
}

TEST(BatchRun, AVideoAppendedWhileOneRunsGrowsTheWhole)
{
    TBatchRun run;
    // With a single video the whole equals that video, so its 0.5 is also the batch's until
    // another is appended.
    run.Begin(Items({ "a.mov" }), { 100 });
    run.TakeShare(0.5, 10);
    EXPECT_DOUBLE_EQ(run.Share(), 0.5);
    ASSERT_TRUE(run.TimeLeft());
    run.Append({ QStringLiteral("/v/b.mov"), QStringLiteral("/s/b.mov.mp4"), false }, 300);
    ASSERT_EQ(run.Count(), 2);
    EXPECT_EQ(run.Index(), 0) << "the video under way stays current";
    // Half of the first of a four times larger whole.
    EXPECT_DOUBLE_EQ(run.Share(), 0.125);
    EXPECT_FALSE(run.TimeLeft()) << "the estimate was of the smaller whole";
    // The total changes to 2 at once, while the 50 % stays, as it speaks of the current video and
    // not of the whole.
    EXPECT_EQ(run.StatusText(QString(), 0.5, QString()),
              QStringLiteral("Vidéo 1/2 · a.mov · 50 %"));
    run.TakeShare(0.4, 11); // still never back
    EXPECT_DOUBLE_EQ(run.Share(), 0.125);
    run.Converted();
    // The first video now counts in full, 100 of 400; the share moves on from the 0.125 held since
    // the append.
    EXPECT_DOUBLE_EQ(run.Share(), 0.25);
    EXPECT_EQ(run.Current().input, QStringLiteral("/v/b.mov"));
    run.Failed(QStringLiteral("Format inconnu !"));
    EXPECT_TRUE(run.AtEnd());
    EXPECT_EQ(run.EndText(), QStringLiteral("1 vidéo convertie, 1 en échec"));
    // Appended after the last video ended, it is the next one.
    run.Append({ QStringLiteral("/v/c.mov"), QStringLiteral("/s/c.mov.mp4"), false }, 0);
    // The end is not final: an append after it opens the batch again, with the new video current
    // and not yet run.
    EXPECT_FALSE(run.AtEnd());
    EXPECT_EQ(run.Index(), 2);
    EXPECT_EQ(run.End(2), TBatchRun::VideoEnd::NotRun);
}

// Several videos under way at once: each one's share counts in the bar, they end in any order,
// and the status says which run.
TEST(BatchRun, SeveralVideosUnderWayShareTheBarAndEndInAnyOrder)
{
    TBatchRun run;
    // The sizes again add up to 1000, so the weights are 0.1, 0.1, 0.2 and 0.6.
    run.Begin(Items({ "a.mov", "b.mov", "c.mov", "d.mov" }), { 100, 100, 200, 600 });
    // Start marks the next waiting video as under way and returns its index; the caller uses that
    // index to report the video's shares and its end.
    EXPECT_EQ(run.Start(), 0);
    EXPECT_EQ(run.Start(), 1);
    EXPECT_EQ(run.Start(), 2);
    EXPECT_TRUE(run.HasNext());
    EXPECT_EQ(run.UnderWay(), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(run.Index(), 0);
    // With a whole number first, the arguments are the video's index and its share; the calls that
    // begin with a fraction give the share and the seconds, for the current video. Writing 1 for
    // 1.0 would therefore pick the other form.
    run.TakeShare(0, 0.5);
    run.TakeShare(1, 1.0);
    run.TakeShare(2, 0.25);
    EXPECT_DOUBLE_EQ(run.Share(), 0.2) << "50 + 100 + 50 of 1000";
    // With several under way the given 50 % is left out, since it would belong to just one of
    // them. Neighbours are joined into a range, counted from 1.
    EXPECT_EQ(run.StatusText(QString(), 0.5, QString()), QStringLiteral("Vidéos 1–3/4"));
    // Out of order: the second ends first; the bar keeps what the others did.
    run.Converted(1);
    // The second video had already reported 1.0, so its end adds nothing to the whole.
    EXPECT_DOUBLE_EQ(run.Share(), 0.2);
    EXPECT_EQ(run.End(1), TBatchRun::VideoEnd::Converted);
    EXPECT_EQ(run.End(0), TBatchRun::VideoEnd::NotRun);
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/b.mov.mp4"));
    EXPECT_EQ(run.Index(), 0) << "the first video under way";
    EXPECT_EQ(run.Start(), 3);
    EXPECT_FALSE(run.HasNext());
    // The second video has ended, which leaves a gap: indexes 0, 2 and 3 read as 1, 3–4.
    EXPECT_EQ(run.StatusText(QString(), std::nullopt, QString()),
              QStringLiteral("Vidéos 1, 3–4/4"));
    run.TakeShare(3, 0.5);
    EXPECT_DOUBLE_EQ(run.Share(), 0.5) << "50 + 100 + 50 + 300 of 1000";
    // Shares given by index carry no time, so the estimate is asked for apart, once for the whole
    // batch.
    run.EstimateTime(10);
    ASSERT_TRUE(run.TimeLeft());
    // Half of the whole in 10 s: about 10 s left for the whole batch.
    EXPECT_NEAR(*run.TimeLeft(), 10.0, 3.0);
    const QString status = run.StatusText(QStringLiteral("passe 1/2"), 0.5, QString());
    // Among several videos the pass is left out like the percentage; only the time left speaks for
    // all of them.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Vidéos 1, 3–4/4 · reste 0:")))
        << status.toStdString();
    run.Failed(0, QStringLiteral("Format inconnu !\nDétail"));
    // The current video is the first one still under way, so the index jumps over the second,
    // which ended before.
    EXPECT_EQ(run.Index(), 2);
    // The first video had brought in 50 of its 100; failing adds the other 50, from 500 to 550 of
    // 1000.
    EXPECT_DOUBLE_EQ(run.Share(), 0.55) << "a's whole weight, ended";
    run.TakeShare(2, 0.1); // never back
    EXPECT_DOUBLE_EQ(run.Share(), 0.55);
    // One left under way: its own status, as for a batch run one at a time.
    run.Converted(3);
    EXPECT_EQ(run.UnderWay(), QList<int> { 2 });
    EXPECT_TRUE(run.StatusText(QString(), 0.25, QString())
                    .startsWith(QStringLiteral("Vidéo 3/4 · c.mov · 25 %")));
    run.Converted(2);
    EXPECT_TRUE(run.AtEnd());
    // All four weights are in, the failed one too, so the bar is exactly full.
    EXPECT_EQ(run.BarValue(), TBatchRun::kBarSteps);
    EXPECT_EQ(run.ConvertedCount(), 3);
    EXPECT_EQ(run.FailureText(),
              QStringLiteral("3 vidéos converties, 1 en échec :\na.mov : Format inconnu !"));
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/c.mov.mp4")) << "the last one to end";
    // A video ends once; an index out of the batch changes nothing.
    run.Failed(1, QStringLiteral("x"));
    run.Converted(7);
    run.Failed(-1, QStringLiteral("x"));
    EXPECT_EQ(run.ConvertedCount(), 3);
    EXPECT_EQ(run.FailedCount(), 1);
    EXPECT_EQ(run.End(1), TBatchRun::VideoEnd::Converted);
}

TEST(BatchRun, AVideoAppendedWhileSeveralRunWaitsItsTurn)
{
    TBatchRun run;
    run.Begin(Items({ "a.mov", "b.mov" }), { 100, 100 });
    run.Start();
    run.Start();
    run.TakeShare(0, 0.5);
    run.TakeShare(1, 0.5);
    run.EstimateTime(10);
    EXPECT_DOUBLE_EQ(run.Share(), 0.5);
    // Both videos have been started, so none waits, though neither has ended; having no next video
    // is not the same as being at the end.
    EXPECT_FALSE(run.HasNext());
    run.Append({ QStringLiteral("/v/c.mov"), QStringLiteral("/s/c.mov.mp4"), false }, 200);
    // The 50 + 50 already done are now part of 400 instead of 200. This is the one case where the
    // share may fall, because the whole itself has grown.
    EXPECT_DOUBLE_EQ(run.Share(), 0.25) << "what both did, of the larger whole";
    EXPECT_FALSE(run.TimeLeft());
    EXPECT_TRUE(run.HasNext());
    EXPECT_EQ(run.UnderWay(), (QList<int> { 0, 1 }));
    run.Converted(0);
    // The appended video fills the place that the first one left, and takes the index after the
    // last original one.
    EXPECT_EQ(run.Start(), 2);
    EXPECT_EQ(run.StatusText(QString(), std::nullopt, QString()), QStringLiteral("Vidéos 2–3/3"));
}

// Which videos run, in the status.
TEST(BatchRun, UnderWayTextJoinsFollowingVideos)
{
    // The list holds indexes from 0 in rising order, and the second argument is the number of
    // videos in the batch.
    EXPECT_EQ(UnderWayText({ 2 }, 8), QStringLiteral("Vidéo 3/8"));
    EXPECT_EQ(UnderWayText({ 0, 1 }, 8), QStringLiteral("Vidéos 1–2/8"));
    EXPECT_EQ(UnderWayText({ 1, 3, 4 }, 8), QStringLiteral("Vidéos 2, 4–5/8"));
    // No two of these follow each other, so each stands alone between commas; a range appears from
    // two neighbours on.
    EXPECT_EQ(UnderWayText({ 0, 2, 4 }, 5), QStringLiteral("Vidéos 1, 3, 5/5"));
    EXPECT_EQ(UnderWayText({ 0, 1, 2, 3 }, 4), QStringLiteral("Vidéos 1–4/4"));
}

TEST(CourseShows, SeveralVideosShowTheWholeAndWhichRun)
{
    TBatchRun run;
    run.Begin(Items({ "a.mov", "b.mov", "c.mov" }), { 100, 100, 200 });
    run.Start();
    run.Start();
    run.TakeShare(0, 0.5);
    run.TakeShare(1, 0.3);
    // The fields are the bar's maximum, its value, the status and the launcher's share. Here 50 +
    // 30 of 400 gives 0.2, so 200 of 1000 steps.
    EXPECT_EQ(VideosRunningShow(run, false),
              (TCourseShow { 1000, 200, QStringLiteral("Vidéos 1–2/3"), 0.2 }));
    EXPECT_EQ(VideosRunningShow(run, true), (TCourseShow { 1000, 200, std::nullopt, 0.2 }))
        << "once stopped, the status is the stop's";
    // Starting one more video leaves the launcher alone, while the bar and the status are those of
    // the whole batch.
    EXPECT_EQ(VideoStartedShow(true, run, 4096),
              (TCourseShow { 1000, 200, QStringLiteral("Vidéos 1–2/3"), std::nullopt }));
}

// What the window paints: one job's progress for a single video, the whole batch's for a batch.
struct ShowCase
{
    const char *name;
    bool batch;
    // Left empty for a job whose encoder has not said anything yet; the order matters, as the
    // duration must be known before a time can become a share.
    std::vector<const char *> lines; // the job's encoder lines so far
    bool stopped;
    int maximum, value;
    const char *status; // nullptr: the status line stays as it is
    // The expected text then is the status column followed by what the job itself says, so the
    // job's wording is not repeated in the table.
    bool withJobStatus; // the job's own status follows
    std::optional<double> launcher;
};

// Gives a length of one minute. With it the next line's 30 seconds are a share of 0.5; without it
// only the size can tell how far the job is.
const char *const kHeader = "  Duration: 00:01:00.00, start: 0.000000, bitrate: 12000 kb/s";
// Says a half in both ways: 30 of 60 seconds, and 1024 of the 2048 that the job is begun with.
const char *const kHalf = "size=    1024kB time=00:00:30.00 bitrate=279.6kbits/s speed=2x";

class CourseShows : public ::testing::TestWithParam<ShowCase>
{
};

TEST_P(CourseShows, PaintWhatTheCourseSays)
{
    const ShowCase &c = GetParam();
    TJobProgress progress;
    // The expected size, which becomes the bar's maximum for a single video as long as no duration
    // is known.
    progress.Begin(2048);
    for (const char *line : c.lines)
        progress.Take(QString::fromUtf8(line), ParseEncoderLine(QString::fromUtf8(line), "in"), 1);
    TBatchRun run;
    // Equal sizes, so a half of the first video is a quarter of the batch. The run is filled in
    // for a single video too, and must then not show.
    run.Begin(Items({ "a.mov", "b.mov" }), { 100, 100 });
    if (c.batch)
        run.TakeShare(VideoShare(progress), 1); // too early for a time left
    const TCourseShow shown = VideoRunningShow(c.batch, run, progress, c.stopped);
    EXPECT_EQ(shown.barMaximum, c.maximum);
    EXPECT_EQ(shown.barValue, c.value);
    std::optional<QString> status;
    // An empty status in the table is not the same as none: it expects the job's own text alone,
    // whereas nullptr expects the line to be left untouched.
    if (c.status)
        status = QString::fromUtf8(c.status) + (c.withJobStatus ? progress.StatusText() : "");
    EXPECT_EQ(shown.status, status);
    // Fatal, so that the value is not read below from an empty optional.
    ASSERT_EQ(shown.launcher.has_value(), c.launcher.has_value());
    if (c.launcher) {
        EXPECT_DOUBLE_EQ(*shown.launcher, *c.launcher);
    }
}

// The rows pair the same progress for one video and for a batch. At half by time, one video shows
// 500 of 1000 and the batch 250; at half by size, one shows 1024 of 2048 and the batch still 250
// of 1000. A stopped course keeps its bar but leaves the status alone. Before the first line, a
// batch already gives the launcher 0.0, a single video nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CourseShows,
    ::testing::Values(
        ShowCase {
            "single_before_any_line", false, {}, false, 2048, 0, nullptr, false, std::nullopt },
        ShowCase { "single_by_time", false, { kHeader, kHalf }, false, 1000, 500, "", true, 0.5 },
        ShowCase {
            "single_stopped", false, { kHeader, kHalf }, true, 1000, 500, nullptr, false, 0.5 },
        ShowCase { "single_by_size", false, { kHalf }, false, 2048, 1024, "", true, 0.5 },
        ShowCase { "batch_before_any_line", true, {}, false, 1000, 0, nullptr, false, 0.0 },
        ShowCase { "batch_by_time",
                   true,
                   { kHeader, kHalf },
                   false,
                   1000,
                   250,
                   "Vidéo 1/2 · a.mov · 50 %",
                   false,
                   0.25 },
        ShowCase {
            "batch_stopped", true, { kHeader, kHalf }, true, 1000, 250, nullptr, false, 0.25 },
        ShowCase { "batch_by_size",
                   true,
                   { kHalf },
                   false,
                   1000,
                   250,
                   "Vidéo 1/2 · a.mov · ",
                   true,
                   0.25 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CourseShows, AVideoStartsOnItsBarOrTheWholeBatchs)
{
    EXPECT_EQ(BatchBegunShow(), (TCourseShow { 1000, 0, std::nullopt, std::nullopt }));
    TBatchRun run;
    run.Begin(Items({ "plage.mp4", "port.mov" }), { 10, 30 });
    // For a single video the last argument, its size, becomes the maximum; in a batch it is not
    // used, as the bar there always has 1000 steps.
    EXPECT_EQ(VideoStartedShow(false, run, 4096),
              (TCourseShow { 4096, 0, QStringLiteral("Conversion..."), std::nullopt }));
    EXPECT_EQ(VideoStartedShow(true, run, 4096),
              (TCourseShow { 1000, 0, QStringLiteral("Vidéo 1/2 · plage.mp4"), std::nullopt }));
    run.Failed(QStringLiteral("Format inconnu !"));
    // The failed first video weighs 10 of 40, so the second starts with the bar at 250.
    EXPECT_EQ(VideoStartedShow(true, run, 4096),
              (TCourseShow { 1000, 250, QStringLiteral("Vidéo 2/2 · port.mov"), std::nullopt }));
}

// How a course ended, and what the window shows of it.
enum class Course { Video, Batch };
// One row describes an ended course, up to windowActive, and from report on what the window must
// make of it. The rows are filled by position, so a new field in the middle shifts all that
// follow.
struct OutcomeCase
{
    const char *name;
    Course course;
    int converted, failed; // of a batch: videos that ended so, before the last
    bool stopped, quiet, partialKept;
    const char *error; // the last job's
    // Decides only about the notification: with the window in front the user sees the end there,
    // and none is sent.
    bool windowActive;
    const char *report;
    bool showBox;
    const char *status;
    bool barFull;
    const char *noticeTitle; // nullptr: no notification
    const char *noticeText;
    bool offersPlay;
    const char *played;
};

// The first line says that the user stopped, the second what became of the video. The report of
// several stopped videos takes these two lines apart.
const char *const kStopped = "Arrêt par utilisateur\nAucune vidéo n'a été gardée.";
const char *const kKept = "Arrêt par utilisateur\nLa vidéo partielle est gardée.";

class CourseOutcomes : public ::testing::TestWithParam<OutcomeCase>
{
};

TEST_P(CourseOutcomes, ShowWhatTheCourseEndedWith)
{
    const OutcomeCase &c = GetParam();
    TCourseEnd end;
    end.batch = c.course == Course::Batch;
    if (end.batch) {
        end.run.Begin(Items({ "a.mov", "b.mov", "c.mov" }), { 1, 1, 1 });
        // Conversions come before failures, so 1 and 2 mean that a.mov is converted and b.mov and
        // c.mov fail; the expected reports rely on this order.
        for (int i = 0; i < c.converted; ++i)
            end.run.Converted();
        for (int i = 0; i < c.failed; ++i)
            end.run.Failed(QStringLiteral("Format inconnu !"));
        // At the end there is no current video to ask, so the last item stands in; a stopped batch
        // gives the output of the video it was stopped in.
        end.output = end.run.AtEnd() ? end.run.Items().back().output : end.run.Current().output;
    } else {
        end.run.Begin(Items({ "plage.mov" }), { 1 });
        end.output = QStringLiteral("/s/plage.mov.mp4");
    }
    end.stopped = c.stopped;
    end.quiet = c.quiet;
    end.partialKept = c.partialKept;
    // The four characters cut off are ".mp4": /s/b.mov.mp4 becomes /s/b.mov (partielle).mp4.
    if (c.partialKept) // the job keeps it beside the output, under its own name
        end.partialOutput = end.output.chopped(4) + QStringLiteral(" (partielle).mp4");
    end.error = QString::fromUtf8(c.error);
    // The size is in bytes and shown in decimal units with a French comma: 2400000 reads 2,4 Mo.
    const TCourseOutcome outcome = CourseOutcome(end, 2400000, c.windowActive);
    EXPECT_EQ(outcome.report, QString::fromUtf8(c.report));
    EXPECT_EQ(outcome.showBox, c.showBox);
    EXPECT_EQ(outcome.status, QString::fromUtf8(c.status));
    EXPECT_EQ(outcome.barFull, c.barFull);
    // The play offer is part of the notification, so the offersPlay column has no effect in rows
    // without a title.
    const std::optional<TEndNotice> notice = c.noticeTitle
        ? std::optional(TEndNotice { QString::fromUtf8(c.noticeTitle),
                                     QString::fromUtf8(c.noticeText), c.offersPlay })
        : std::nullopt;
    EXPECT_EQ(outcome.notice, notice);
    EXPECT_EQ(outcome.played, QString::fromUtf8(c.played));
}

const char *const kDone = "Terminé. Fichier de 2,4 Mo.";
const char *const kVideo = "/s/plage.mov.mp4";

// A batch that ran to its end fills the bar and says "Terminé." even if all its videos failed; a
// failed single video or a stop returns to "Prêt." with the bar not full. A stop sends no
// notification, and a quiet one shows no box either, though the report is still written. A partial
// file that was kept is what the window plays, ahead of an earlier converted video; without one, a
// stopped batch plays its last converted video.
INSTANTIATE_TEST_SUITE_P(
    Table, CourseOutcomes,
    ::testing::Values(
        OutcomeCase { "video_done", Course::Video, 0, 0, false, false, false, "", true, "", false,
                      kDone, true, nullptr, nullptr, false, kVideo },
        OutcomeCase { "video_done_in_background", Course::Video, 0, 0, false, false, false, "",
                      false, "", false, kDone, true, "Conversion terminée", "plage.mov.mp4", true,
                      kVideo },
        OutcomeCase { "video_failed", Course::Video, 0, 0, false, false, false, "Format inconnu !",
                      true, "Format inconnu !", true, "Prêt.", false, nullptr, nullptr, false,
                      kVideo },
        OutcomeCase { "video_failed_in_background", Course::Video, 0, 0, false, false, false,
                      "Format inconnu !", false, "Format inconnu !", true, "Prêt.", false,
                      "Échec de la conversion", "Format inconnu !", false, kVideo },
        OutcomeCase { "video_stopped_in_background", Course::Video, 0, 0, true, false, false,
                      kStopped, false, kStopped, true, "Prêt.", false, nullptr, nullptr, false,
                      kVideo },
        OutcomeCase { "video_closing", Course::Video, 0, 0, true, true, false, kStopped, false,
                      kStopped, false, "Prêt.", false, nullptr, nullptr, false, kVideo },
        OutcomeCase { "batch_done", Course::Batch, 3, 0, false, false, false, "", true, "", false,
                      "Terminé. 3 vidéos converties.", true, nullptr, nullptr, false,
                      "/s/c.mov.mp4" },
        OutcomeCase { "batch_done_in_background", Course::Batch, 3, 0, false, false, false, "",
                      false, "", false, "Terminé. 3 vidéos converties.", true,
                      "Conversion terminée", "3 vidéos converties", true, "/s/c.mov.mp4" },
        OutcomeCase { "batch_with_failures", Course::Batch, 1, 2, false, false, false,
                      "Format inconnu !", false,
                      "1 vidéo convertie, 2 en échec :\nb.mov : Format inconnu !\n"
                      "c.mov : Format inconnu !",
                      true, "Terminé. 1 vidéo convertie, 2 en échec.", true, "Conversion terminée",
                      "1 vidéo convertie, 2 en échec", true, "/s/a.mov.mp4" },
        OutcomeCase { "batch_all_failed_in_background", Course::Batch, 0, 3, false, false, false,
                      "", false,
                      "0 vidéo convertie, 3 en échec :\na.mov : Format inconnu !\n"
                      "b.mov : Format inconnu !\nc.mov : Format inconnu !",
                      true, "Terminé. 0 vidéo convertie, 3 en échec.", true,
                      "Échec de la conversion", "0 vidéo convertie, 3 en échec", false, "" },
        OutcomeCase { "batch_stopped", Course::Batch, 1, 0, true, false, false, kStopped, false,
                      "Arrêt par utilisateur\nAucune vidéo n'a été gardée.\n1 vidéo convertie.",
                      true, "Prêt.", false, nullptr, nullptr, false, "/s/a.mov.mp4" },
        OutcomeCase { "batch_stopped_after_a_failure", Course::Batch, 1, 1, true, false, true,
                      kKept, true,
                      "Arrêt par utilisateur\nLa vidéo partielle est gardée.\n"
                      "1 vidéo convertie, 1 en échec :\nb.mov : Format inconnu !",
                      true, "Prêt.", false, nullptr, nullptr, false, "/s/c.mov (partielle).mp4" },
        OutcomeCase { "batch_closing", Course::Batch, 1, 0, true, true, true, kKept, false,
                      "Arrêt par utilisateur\nLa vidéo partielle est gardée.\n"
                      "1 vidéo convertie.",
                      false, "Prêt.", false, nullptr, nullptr, false, "/s/b.mov (partielle).mp4" }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A video that ended well says after its size what its output left out; a failed one or a batch
// does not.
TEST(CourseOutcomeNote, FollowsTheSizeOfAVideoThatEndedWell)
{
    TCourseEnd end;
    end.run.Begin(Items({ "plage.mov" }), { 1 });
    end.output = QStringLiteral("/s/plage.mov.mp4");
    end.note = QStringLiteral("2 pistes son, 1 gardée (français).");
    // No batch and no error are set, so this is a single video that ended well: the size comes
    // first and the note after it.
    EXPECT_EQ(CourseOutcome(end, 2400000, true).status,
              QStringLiteral("Terminé. Fichier de 2,4 Mo. 2 pistes son, 1 gardée (français)."));
    // A source that gave less than it says: its sentence takes the place of "Terminé.".
    end.damage = QStringLiteral("Terminé, mais la vidéo source semble abîmée : 0:05 convertie sur "
                                "0:10.");
    EXPECT_EQ(CourseOutcome(end, 2400000, true).status,
              QStringLiteral("Terminé, mais la vidéo source semble abîmée : 0:05 convertie sur "
                             "0:10. Fichier de 2,4 Mo. 2 pistes son, 1 gardée (français)."));
    end.damage.clear();
    end.error = QStringLiteral("Format inconnu !");
    // With an error set, neither the size nor the note may appear, since they would describe an
    // output that did not come about.
    EXPECT_EQ(CourseOutcome(end, 2400000, true).status, QStringLiteral("Prêt."));
    end.error.clear();
    // The note is still set here, and must not show: it speaks of one video's sound tracks, while
    // this status speaks of the whole batch.
    end.batch = true;
    end.run.Converted();
    EXPECT_EQ(CourseOutcome(end, 2400000, true).status,
              QStringLiteral("Terminé. 1 vidéo convertie."));
}

// A stop that ended several videos names each one's fate; the window plays the last file kept.
TEST(CourseOutcomes, AStopOfSeveralVideosNamesEachOne)
{
    TCourseEnd end;
    end.batch = true;
    end.run.Begin(Items({ "a.mov", "b.mov", "c.mov", "d.mov" }), { 1, 1, 1, 1 });
    // Three of the four videos are started. The fourth never runs, so the report below does not
    // name it among the stopped ones.
    for (int i = 0; i < 3; ++i)
        end.run.Start();
    end.run.Converted(1);
    end.stopped = true;
    // Each entry holds the input, the job's message and the partial file, which is empty when
    // nothing was kept.
    end.stoppedVideos
        = { { QStringLiteral("/v/a.mov"),
              QStringLiteral("Arrêt par utilisateur\nLa vidéo partielle (0:05) est gardée : "
                             "a.mov (partielle).mp4"),
              QStringLiteral("/s/a.mov (partielle).mp4") },
            { QStringLiteral("/v/c.mov"), QString::fromUtf8(kStopped), QString() } };
    end.error = QString::fromUtf8(kStopped);
    end.output = QStringLiteral("/s/c.mov.mp4");
    const TCourseOutcome outcome = CourseOutcome(end, 0, true);
    // The shared first line is said once, with the number of stopped videos, and each video keeps
    // only the rest of its message. The converted video is counted at the end.
    EXPECT_EQ(
        outcome.report,
        QStringLiteral("Arrêt par utilisateur : 2 vidéos arrêtées.\n"
                       "a.mov : La vidéo partielle (0:05) est gardée : a.mov (partielle).mp4\n"
                       "c.mov : Aucune vidéo n'a été gardée.\n"
                       "1 vidéo convertie."));
    EXPECT_TRUE(outcome.showBox);
    EXPECT_EQ(outcome.status, QStringLiteral("Prêt."));
    EXPECT_FALSE(outcome.barFull);
    // The partial file of the first video goes ahead of the converted b.mov.mp4; the third kept
    // nothing, and its planned output in end.output is not offered.
    EXPECT_EQ(outcome.played, QStringLiteral("/s/a.mov (partielle).mp4"));
    // A stop's own head (a refused write before it) stays in its video's line.
    end.stoppedVideos[1].error = QStringLiteral("Plus de place sur le disque.\nAucune vidéo n'a "
                                                "été gardée.");
    // This message does not begin with the user's stop, so none of it is dropped; its two lines
    // are joined by a space to keep one line for each video.
    EXPECT_TRUE(CourseOutcome(end, 0, true)
                    .report.contains(QStringLiteral("c.mov : Plus de place sur le disque. Aucune "
                                                    "vidéo n'a été gardée.\n")));
    // Quietly, when the window closes: no box.
    end.quiet = true;
    EXPECT_FALSE(CourseOutcome(end, 0, false).showBox);
}

} // namespace
