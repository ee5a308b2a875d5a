// The course of a batch: the share of the whole weighed by the inputs' sizes, the status, the
// outcome's texts.

#include "UBatchRun.h"

#include <gtest/gtest.h>

namespace {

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
    run.Begin(Items({ "a.mov", "b.mov", "c.mov" }), { 100, 300, 600 });
    ASSERT_EQ(run.Count(), 3);
    EXPECT_EQ(run.BarValue(), 0);
    run.TakeShare(0.5, 1);
    EXPECT_DOUBLE_EQ(run.Share(), 0.05);
    run.Converted();
    EXPECT_EQ(run.Index(), 1);
    EXPECT_DOUBLE_EQ(run.Share(), 0.1);
    run.TakeShare(0.5, 2);
    EXPECT_DOUBLE_EQ(run.Share(), 0.25);
    // A second pass or another try starts the video over: the bar stays.
    run.TakeShare(0.1, 3);
    EXPECT_DOUBLE_EQ(run.Share(), 0.25);
    run.Failed(QStringLiteral("Format inconnu !"));
    EXPECT_DOUBLE_EQ(run.Share(), 0.4);
    EXPECT_EQ(run.BarValue(), 400);
    run.TakeShare(2.0, 4); // clamped
    EXPECT_DOUBLE_EQ(run.Share(), 1.0);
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
    EXPECT_EQ(run.StatusText(QString(), 0.5, QString()), QString());
}

TEST(BatchRun, EmptyInputsStillCount)
{
    TBatchRun run;
    run.Begin(Items({ "a.mov", "b.mov" }), { 0, 0 });
    run.TakeShare(1.0, 1);
    EXPECT_DOUBLE_EQ(run.Share(), 0.5);
    // A size missing from the list counts as an empty file.
    run.Begin(Items({ "a.mov", "b.mov" }), { 5 });
    run.Converted();
    EXPECT_GT(run.Share(), 0.8);
    EXPECT_EQ(run.ConvertedCount(), 1);
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/a.mov.mp4"));
}

TEST(BatchRun, StatusNamesTheVideoAndTheWholeTimeLeft)
{
    TBatchRun run;
    run.Begin(Items({ "plage.mp4", "port.mov", "phare.avi" }), { 10, 10, 10 });
    EXPECT_EQ(run.StatusText(QString(), std::nullopt, QString()),
              QStringLiteral("Vidéo 1/3 · plage.mp4"));
    run.Converted();
    // Too early for a time left: the video's share alone.
    run.TakeShare(0.45, 0.5);
    EXPECT_EQ(run.StatusText(QString(), 0.45, QString()),
              QStringLiteral("Vidéo 2/3 · port.mov · 45 %"));
    run.TakeShare(0.5, 10);
    ASSERT_TRUE(run.TimeLeft());
    // Half of the whole in 10 s: about 10 s left for the whole batch, not the video's 5 s.
    EXPECT_NEAR(*run.TimeLeft(), 10.0, 3.0);
    const QString status = run.StatusText(QStringLiteral("passe 1/2"), 0.5, QString());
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
    EXPECT_EQ(run.FailureText(), QString());
    run.Converted();
    run.Failed(QStringLiteral("Format inconnu !"));
    run.Failed(QStringLiteral("La conversion a échoué.\nDétail technique"));
    EXPECT_EQ(run.EndText(), QStringLiteral("1 vidéo convertie, 2 en échec"));
    EXPECT_EQ(run.FailureText(),
              QStringLiteral("1 vidéo convertie, 2 en échec :\nb.mov : Format inconnu !\n"
                             "c.mov : La conversion a échoué."));
    EXPECT_EQ(run.LastOutput(), QStringLiteral("/s/a.mov.mp4"));
    // A new batch forgets the last.
    run.Begin(Items({ "d.mov" }), { 1 });
    EXPECT_EQ(run.FailedCount(), 0);
    EXPECT_EQ(run.LastOutput(), QString());
    EXPECT_EQ(run.EndText(), QStringLiteral("0 vidéo convertie"));
}

} // namespace
