// Asking the encoder for its encoders beside the event loop: what comes back from encoders that
// answer, fail, hang or are missing, and a loop that keeps turning while one thinks.

#include "ChildSupport.h"
#include "UEncoderListing.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr int WaitMs = 10000;

// Writes a shell script that stands in for the encoder.
QString WriteEncoder(const QTemporaryDir &dir, const QByteArray &body)
{
    const QString path = dir.filePath("encoder");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The answer, or nothing when none came within WaitMs; also counts the answers.
std::optional<QString> Ask(const QString &encoder, int timeoutMs, int *answers = nullptr)
{
    QObject owner;
    std::optional<QString> got;
    int count = 0;
    AskEncoderListing(
        encoder, &owner,
        [&](const QString &listing) {
            ++count;
            got = listing;
        },
        timeoutMs);
    EXPECT_FALSE(got.has_value()) << "answered before the call returned";
    if (!QTest::qWaitFor([&] { return got.has_value(); }, WaitMs))
        return std::nullopt;
    QTest::qWait(20); // a second answer would come now
    if (answers)
        *answers = count;
    return got;
}

struct ScriptRow
{
    const char *what;
    const char *body;
    int timeoutMs;
    const char *expected;
};

} // namespace

TEST(EncoderListing, TheAnswerIsEmptyUnlessTheEncoderEndsWellInTime)
{
    const ScriptRow rows[] = {
        { "prints and ends well", "echo ' V..... flv  FLV'; echo ' A..... aac  AAC'", 10000,
          " V..... flv  FLV\n A..... aac  AAC" },
        { "prints then fails", "echo ' V..... flv  FLV'; exit 3", 10000, "" },
        { "prints then hangs", "echo ' V..... flv  FLV'; exec sleep 30", 300, "" },
        { "hangs silently", "exec sleep 30", 300, "" },
        { "is killed", "kill -9 $$", 10000, "" },
    };
    QTemporaryDir dir;
    for (const ScriptRow &row : rows) {
        SCOPED_TRACE(row.what);
        const QString encoder = WriteEncoder(dir, row.body);
        int answers = 0;
        const std::optional<QString> got = Ask(encoder, row.timeoutMs, &answers);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, row.expected);
        EXPECT_EQ(answers, 1);
    }
    int answers = 0;
    EXPECT_EQ(Ask(dir.filePath("missing"), 10000, &answers), QString());
    EXPECT_EQ(answers, 1);
}

// The window that asks goes on painting: the loop turns while the encoder takes its time.
TEST(EncoderListing, TheLoopTurnsWhileTheEncoderThinks)
{
    QTemporaryDir dir;
    const QString encoder = WriteEncoder(dir, "sleep 0.5; echo ' V..... flv  FLV'");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    const std::optional<QString> got = Ask(encoder, 10000);
    EXPECT_EQ(got, QString(" V..... flv  FLV"));
    EXPECT_GE(ticks, 5);
}

// An owner that goes first takes the run with it: no answer, no child left.
TEST(EncoderListing, AnOwnerThatGoesEndsTheRunWithoutAnAnswer)
{
    QTemporaryDir dir;
    const QString encoder = WriteEncoder(dir, "exec sleep 30");
    int answers = 0;
    {
        QObject owner;
        AskEncoderListing(encoder, &owner, [&](const QString &) { ++answers; });
        QTest::qWait(100);
    }
    QTest::qWait(50);
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(noChildLeft()); // killed and reaped with its run
}
