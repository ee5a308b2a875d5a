// The conversion queue runs one video, or a batch's videos one after another or several at once,
// with the stand-in encoder and prober; it takes more videos while it runs, and reports each
// video's end and the whole course's end exactly once, also after a stop.

#include "ChildProcess.h"
#include "ProcessTable.h"
#include "UConversionQueue.h"
#include "UMemory.h"
#include "UParallel.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class Queue : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetFakeEncoder();
        qputenv("FAKE_ENCODER_LINES", "size=      10kB time=00:00:05.00 bitrate= 80.0kbits/s\n");
        QObject::connect(&queue, &TConversionQueue::VideoFinished,
                         [this](const TJobReport &report) { videos.push_back(report); });
        QObject::connect(&queue, &TConversionQueue::Finished,
                         [this](const TCourseEnd &end) { ends.push_back(end); });
        QObject::connect(&queue, &TConversionQueue::ProgressChanged,
                         [this] { shown.push_back(queue.Shown()); });
    }
    void TearDown() override
    {
        queue.Abandon();
        EXPECT_EQ(CountZombieChildren(), 0);
        ResetFakeEncoder();
    }

    TJobSpec Base() const
    {
        TJobSpec spec;
        spec.settings.Format = TOutputFormat::MP4;
        spec.convertExe = QStringLiteral(FAKE_ENCODER);
        spec.probeExe = QStringLiteral(FAKE_ENCODER);
        spec.toolFolder = dir.path();
        return spec;
    }

    // An input the stand-in prober reads as a plain 10 s video.
    QString Input(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("video") == 5);
        return path;
    }
    TBatchItem Item(const QString &name, bool present = true)
    {
        return { present ? Input(name + QStringLiteral(".avi")) : dir.filePath(name + ".avi"),
                 dir.filePath(name + QStringLiteral(".mp4")), false };
    }

    // Waits for the course's end; then lets the loop turn once more, so that a second report
    // would be seen.
    bool WaitForEnd()
    {
        const bool ended = PumpUntil([&] { return !ends.empty(); }, 30s);
        PumpUntil([] { return false; }, 200ms);
        return ended;
    }

    QTemporaryDir dir;
    TConversionQueue queue;
    std::vector<TJobReport> videos;
    std::vector<TCourseEnd> ends;
    std::vector<TCourseShow> shown;
};

TEST_F(Queue, OneVideoIsACourseOfOne)
{
    const TBatchItem item = Item(QStringLiteral("plage"));
    ASSERT_EQ(queue.StartVideo({ item.input, item.output, QString() }, Base(), std::nullopt),
              QString());
    EXPECT_TRUE(queue.IsActive());
    EXPECT_FALSE(queue.IsBatch());
    ASSERT_FALSE(shown.empty()) << "the start is painted";
    EXPECT_EQ(shown.front().status, QStringLiteral("Conversion..."));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(queue.IsActive());
    ASSERT_EQ(videos.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    const TCourseEnd &end = ends.front();
    EXPECT_FALSE(end.batch);
    EXPECT_FALSE(end.stopped);
    EXPECT_EQ(end.error, QString());
    EXPECT_EQ(end.output, item.output);
    EXPECT_EQ(end.run.ConvertedCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(item.output));
    EXPECT_FALSE(queue.Append(Item(QStringLiteral("port")), 5)) << "no course runs";
}

TEST_F(Queue, ABatchRunsEachVideoAndCountsTheOnesThatCannotStart)
{
    const QList<TBatchItem> items
        = { Item(QStringLiteral("a")), Item(QStringLiteral("absent"), false),
            Item(QStringLiteral("c")) };
    queue.SetMostAtOnce(1); // the last video converted is the last one
    queue.StartBatch(items, { 5, 5, 5 }, dir.path(), Base());
    EXPECT_TRUE(queue.IsBatch());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), BatchBegunShow());
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(videos.size(), 2u) << "the absent video's job never ran";
    const TBatchRun &run = ends.front().run;
    EXPECT_TRUE(ends.front().batch);
    EXPECT_EQ(run.ConvertedCount(), 2);
    EXPECT_EQ(run.End(1), TBatchRun::VideoEnd::Failed);
    EXPECT_EQ(run.FailureText(),
              QStringLiteral("2 vidéos converties, 1 en échec :\nabsent.avi : Absence fichier à "
                             "convertir : ")
                  + items[1].input);
    EXPECT_TRUE(QFileInfo::exists(items[0].output));
    EXPECT_TRUE(QFileInfo::exists(items[2].output));
    EXPECT_EQ(queue.Batch().LastOutput(), items[2].output);
}

// A video whose job cannot start for a failure of the system (here the journal of its temporary
// file, in the tool folder, cannot be written) is a failure of the batch like a refusal: the
// course goes on, ends once with its report, and leaves no temporary file.
TEST_F(Queue, ABatchWhoseVideosCannotStartEndsWithItsReport)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("partial-%1").arg(getpid())));
    const QList<TBatchItem> items = { Item(QStringLiteral("a")), Item(QStringLiteral("b")) };
    EXPECT_NO_THROW(queue.StartBatch(items, { 5, 5 }, dir.path(), Base()));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(queue.IsActive());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(videos.empty()) << "no job ran";
    const TBatchRun &run = ends.front().run;
    EXPECT_EQ(run.ConvertedCount(), 0);
    EXPECT_EQ(run.FailedCount(), 2);
    EXPECT_TRUE(
        run.FailureText().contains(QStringLiteral("a.avi : Impossible d'écrire le fichier ")))
        << run.FailureText().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral(".*.part") }, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(Queue, AVideoAppendedWhileOneRunsIsConvertedInTheSameCourse)
{
    qputenv("FAKE_ENCODER_DELAY_MS", "300");
    const TBatchItem first = Item(QStringLiteral("plage"));
    ASSERT_EQ(queue.StartVideo({ first.input, first.output, QString() }, Base(), std::nullopt),
              QString());
    ASSERT_TRUE(PumpUntil([&] { return queue.Job().IsConverting() && shown.size() > 1; }, 30s))
        << "the first video runs";
    const TBatchItem second = Item(QStringLiteral("port"));
    ASSERT_TRUE(queue.Append(second, 5));
    EXPECT_TRUE(queue.IsBatch()) << "several videos are shown as a batch";
    EXPECT_EQ(queue.RunningJobs().size(), 1) << "handed over to a single video, it goes after it";
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].output, first.output);
    EXPECT_EQ(videos[1].output, second.output);
    EXPECT_TRUE(ends.front().batch);
    EXPECT_EQ(ends.front().run.ConvertedCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(second.output));
}

// A stop in the middle of a batch run one at a time ends the course with the video under way:
// the next never runs. Quietly, when the window is closing.
class QueueStop : public Queue, public testing::WithParamInterface<bool>
{
};

TEST_P(QueueStop, EndsTheCourseWithTheVideoUnderWay)
{
    const bool quiet = GetParam();
    qputenv("FAKE_ENCODER_HANG", "output:b.mp4");
    qputenv("FAKE_ENCODER_ON_INT", "0");
    const QList<TBatchItem> items
        = { Item(QStringLiteral("a")), Item(QStringLiteral("b")), Item(QStringLiteral("c")) };
    queue.SetMostAtOnce(1); // one after another: the video after the stopped one waits
    queue.StartBatch(items, { 5, 5, 5 }, dir.path(), Base());
    ASSERT_TRUE(PumpUntil(
        [&] {
            return queue.Batch().Index() == 1 && queue.Job().IsConverting()
                && !queue.Job().Progress().StatusText().isEmpty();
        },
        30s));
    queue.Stop(quiet);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(videos.size(), 2u);
    const TCourseEnd &end = ends.front();
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(end.quiet, quiet);
    EXPECT_TRUE(end.error.startsWith(QStringLiteral("Arrêt par utilisateur\n")))
        << end.error.toStdString();
    EXPECT_EQ(end.run.ConvertedCount(), 1);
    EXPECT_EQ(end.run.Index(), 1) << "the stopped video stays current";
    EXPECT_EQ(end.run.End(2), TBatchRun::VideoEnd::NotRun);
    EXPECT_FALSE(QFileInfo::exists(items[2].output));
    EXPECT_FALSE(queue.IsActive());
}

INSTANTIATE_TEST_SUITE_P(Table, QueueStop, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "quiet" : "by_the_user"; });

TEST_F(Queue, AnAbandonedCourseReportsNothing)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    const TBatchItem item = Item(QStringLiteral("plage"));
    ASSERT_EQ(queue.StartVideo({ item.input, item.output, QString() }, Base(), std::nullopt),
              QString());
    ASSERT_TRUE(PumpUntil([&] { return queue.Job().IsConverting() && shown.size() > 1; }, 30s));
    queue.Abandon();
    EXPECT_FALSE(queue.IsActive());
    PumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(videos.empty());
    EXPECT_EQ(CountProcessesNamed(QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName()), 0);
}

// Several at once: the queue's children run side by side, never more than asked; each video's
// end starts the next one; every video is reported once.
class QueueAtOnce : public Queue
{
protected:
    // Runs a batch of count videos, each encoder taking about half a second, to its end; the
    // most videos under way at once, counted in their jobs and in the process table.
    int RunBatch(int count)
    {
        qputenv("FAKE_ENCODER_DELAY_MS", "500");
        QList<TBatchItem> items;
        for (int i = 0; i < count; ++i)
            items << Item(QStringLiteral("v%1").arg(i));
        int most = 0;
        QObject::connect(&queue, &TConversionQueue::ProgressChanged, [&] {
            most = std::max<int>(most, int(queue.RunningJobs().size()));
            for (const TConversionJob *job : queue.RunningJobs())
                if (!job->Plan().steps.isEmpty()) // planned once its input is read
                    bounds.insert(job->Plan().memoryBytes);
            if (queue.Shown().status)
                statuses << *queue.Shown().status;
        });
        queue.StartBatch(items, QList<qint64>(count, 5), dir.path(), Base());
        const QString encoder = QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName();
        EXPECT_TRUE(PumpUntil(
            [&] {
                children = std::max(children, CountProcessesNamed(encoder));
                return !ends.empty();
            },
            30s));
        PumpUntil([] { return false; }, 200ms);
        return most;
    }
    int children = 0;
    QStringList statuses;
    std::set<qint64> bounds; // the memory bounds of the jobs under way
};

TEST_F(QueueAtOnce, RunsAsManyAsAskedAndStartsTheNextAsOneEnds)
{
    queue.SetMostAtOnce(3);
    EXPECT_EQ(RunBatch(5), 3);
    // The three share three quarters of the memory.
    EXPECT_EQ(
        bounds,
        (std::set<qint64> { SharedMemoryBound(TOutputFormat::MP4, PhysicalMemoryBytes(), 3) }));
    EXPECT_EQ(children, 3) << "three encoders ran side by side, never more";
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(videos.size(), 5u);
    EXPECT_FALSE(ends.front().stopped);
    EXPECT_EQ(ends.front().run.ConvertedCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("v%1.mp4").arg(i)))) << i;
    EXPECT_TRUE(statuses.contains(QStringLiteral("Vidéos 1–3/5")))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(CourseOutcome(ends.front(), 0, true).status,
              QStringLiteral("Terminé. 5 vidéos converties."));
}

TEST_F(QueueAtOnce, ByDefaultRunsAsManyAsTheMachineServes)
{
    const TConversionSettings settings = Base().settings;
    const int expected = EncodesAtOnce(TOutputFormat::MP4, UsableCores(), PhysicalMemoryBytes(), 4,
                                       qint64(settings.Width) * settings.Height);
    EXPECT_EQ(RunBatch(4), expected);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front().run.ConvertedCount(), 4);
}

// Videos end in any order: the ones after a long one convert beside it, and a stop then ends
// the one left.
TEST_F(Queue, VideosEndInAnyOrder)
{
    qputenv("FAKE_ENCODER_HANG", "output:a.mp4");
    qputenv("FAKE_ENCODER_ON_INT", "0");
    const QList<TBatchItem> items
        = { Item(QStringLiteral("a")), Item(QStringLiteral("b")), Item(QStringLiteral("c")) };
    queue.SetMostAtOnce(2);
    queue.StartBatch(items, { 5, 5, 5 }, dir.path(), Base());
    ASSERT_TRUE(PumpUntil([&] { return queue.Batch().ConvertedCount() == 2; }, 30s));
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].output, items[1].output);
    EXPECT_EQ(videos[1].output, items[2].output);
    EXPECT_TRUE(queue.IsActive());
    EXPECT_EQ(queue.Batch().Index(), 0) << "the long one is still under way";
    EXPECT_EQ(queue.Job().Report().output, QString()) << "Job() is the long one's, not ended";
    ASSERT_TRUE(PumpUntil([&] { return !queue.Job().Progress().StatusText().isEmpty(); }, 30s));
    EXPECT_TRUE(queue.Job().IsConverting());
    queue.Stop();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(ends.size(), 1u);
    const TCourseEnd &end = ends.front();
    EXPECT_TRUE(end.stopped);
    ASSERT_EQ(end.stoppedVideos.size(), 1);
    EXPECT_EQ(end.run.End(0), TBatchRun::VideoEnd::NotRun);
    EXPECT_EQ(end.run.ConvertedCount(), 2);
    EXPECT_EQ(CourseOutcome(end, 0, true).report,
              QStringLiteral("Arrêt par utilisateur\nAucune vidéo n'a été gardée.\n"
                             "2 vidéos converties."));
    EXPECT_FALSE(QFileInfo::exists(items[0].output));
}

// A stop stops every video under way, each by its job's own rule, and the course ends once they
// have all ended, naming each one; the videos not started never run. Quietly, when the window is
// closing.
TEST_P(QueueStop, StopsEveryVideoUnderWay)
{
    const bool quiet = GetParam();
    qputenv("FAKE_ENCODER_HANG", "1");
    qputenv("FAKE_ENCODER_ON_INT", "0");
    const QList<TBatchItem> items = { Item(QStringLiteral("a")), Item(QStringLiteral("b")),
                                      Item(QStringLiteral("c")), Item(QStringLiteral("d")) };
    int stoppings = 0;
    QObject::connect(&queue, &TConversionQueue::Stopping, [&] { ++stoppings; });
    queue.SetMostAtOnce(3);
    queue.StartBatch(items, { 5, 5, 5, 5 }, dir.path(), Base());
    const QString encoder = QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName();
    ASSERT_TRUE(PumpUntil(
        [&] {
            const QList<const TConversionJob *> jobs = queue.RunningJobs();
            return jobs.size() == 3
                && std::all_of(jobs.begin(), jobs.end(),
                               [](const TConversionJob *job) {
                                   return job->IsConverting()
                                       && !job->Progress().StatusText().isEmpty();
                               })
                && CountProcessesNamed(encoder) == 3;
        },
        30s));
    queue.Stop(quiet);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(stoppings, 1) << "the window hears the stop once";
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(videos.size(), 3u);
    for (const TJobReport &report : videos)
        EXPECT_TRUE(report.stopped) << report.output.toStdString();
    const TCourseEnd &end = ends.front();
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(end.quiet, quiet);
    EXPECT_EQ(end.stoppedVideos.size(), 3);
    EXPECT_EQ(end.run.ConvertedCount(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(end.run.End(i), TBatchRun::VideoEnd::NotRun) << i;
    const TCourseOutcome outcome = CourseOutcome(end, 0, true);
    EXPECT_TRUE(
        outcome.report.startsWith(QStringLiteral("Arrêt par utilisateur : 3 vidéos arrêtées.\n")));
    EXPECT_TRUE(outcome.report.endsWith(QStringLiteral("\n0 vidéo convertie.")));
    // Each one's line, in the order they ended.
    for (const char *name : { "a.avi", "b.avi", "c.avi" })
        EXPECT_TRUE(outcome.report.contains(
            QStringLiteral("\n%1 : Aucune vidéo n'a été gardée.\n").arg(QLatin1String(name))))
            << outcome.report.toStdString();
    EXPECT_EQ(outcome.showBox, !quiet);
    for (const TBatchItem &item : items)
        EXPECT_FALSE(QFileInfo::exists(item.output)) << item.output.toStdString();
    EXPECT_EQ(CountProcessesNamed(encoder), 0) << "no child left running";
    EXPECT_FALSE(queue.IsActive());
}

TEST_F(Queue, AnAbandonedBatchLeavesNoChild)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString encoder = QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName();
    queue.SetMostAtOnce(3);
    queue.StartBatch(
        { Item(QStringLiteral("a")), Item(QStringLiteral("b")), Item(QStringLiteral("c")) },
        { 5, 5, 5 }, dir.path(), Base());
    ASSERT_TRUE(PumpUntil([&] { return CountProcessesNamed(encoder) == 3; }, 30s));
    queue.Abandon();
    EXPECT_FALSE(queue.IsActive());
    PumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(videos.empty());
    EXPECT_EQ(CountProcessesNamed(encoder), 0);
}

// A video appended while others run starts at once when a job is free.
TEST_F(Queue, AVideoAppendedStartsBesideTheOthers)
{
    qputenv("FAKE_ENCODER_DELAY_MS", "500");
    queue.SetMostAtOnce(3);
    queue.StartBatch({ Item(QStringLiteral("a")) }, { 5 }, dir.path(), Base());
    ASSERT_TRUE(PumpUntil([&] { return queue.Job().IsConverting(); }, 30s));
    ASSERT_TRUE(queue.Append(Item(QStringLiteral("b")), 5));
    EXPECT_EQ(queue.RunningJobs().size(), 2);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(ends.front().run.ConvertedCount(), 2);
    EXPECT_EQ(videos.size(), 2u);
}

} // namespace
