// The prober's duration question against the real prober, through the captured runner.

#include "Clip.h"
#include "DTools.h"
#include "UProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString Prober = QStringLiteral(PROBER);

struct TProbed
{
    TRunOutcome outcome;
    QStringList lines;
};

TProbed probe(const QString &workDir, const QString &path)
{
    TProbed probed;
    probed.outcome
        = RunCaptured(workDir, ProbeDurationArgs(Prober, path), &probed.lines, TCapturedLineProc());
    return probed;
}

ClipOptions smallClip()
{
    ClipOptions options;
    options.seconds = QStringLiteral("2");
    options.size = QSize(160, 120);
    return options;
}

class RealProber : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Prober.isEmpty());
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_F(RealProber, GivesTheLengthOfAClip)
{
    // A name the prober would read as a protocol and an option, were it not given as a file.
    const QString name = QStringLiteral("-clip:2s.mp4");
    ASSERT_TRUE(MakeClip(dir.filePath(name), smallClip()));

    for (const QString &path : { dir.filePath(name), name }) {
        const TProbed probed = probe(path == name ? dir.path() : QString(), path);
        const std::string what = path.toStdString() + ": " + probed.lines.join('|').toStdString();
        EXPECT_EQ(probed.outcome.kind, TRunOutcome::Kind::Exited) << what;
        EXPECT_EQ(probed.outcome.code, 0) << what;
        // One number on its own line, nothing else on the joined output.
        EXPECT_EQ(probed.lines.size(), 1) << what;
        const std::optional<double> seconds = ParseProbedDuration(probed.lines);
        ASSERT_TRUE(seconds.has_value()) << what;
        EXPECT_NEAR(*seconds, 2.0, 0.1) << what;
    }
}

TEST_F(RealProber, RefusesAnMp4CutInHalf)
{
    const QString whole = dir.filePath(QStringLiteral("whole.mp4"));
    ASSERT_TRUE(MakeClip(whole, smallClip()));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Without +faststart the index (moov) comes after the pictures: half the file lacks it.
    ASSERT_GT(bytes.lastIndexOf("moov"), bytes.size() / 2);
    const QString half = dir.filePath(QStringLiteral("half.mp4"));
    {
        QFile out(half);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    }

    const struct
    {
        const char *name;
        QString path;
    } cases[] = {
        { "cut in half", half },
        { "missing", dir.filePath(QStringLiteral("missing.mp4")) },
    };
    for (const auto &c : cases) {
        const TProbed probed = probe(QString(), c.path);
        const std::string what = std::string(c.name) + ": " + probed.lines.join('|').toStdString();
        EXPECT_EQ(probed.outcome.kind, TRunOutcome::Kind::Exited) << what;
        EXPECT_NE(probed.outcome.code, 0) << what;
        EXPECT_FALSE(probed.lines.isEmpty()) << what; // the prober says why
        EXPECT_FALSE(ParseProbedDuration(probed.lines).has_value()) << what;
    }
}

} // namespace
