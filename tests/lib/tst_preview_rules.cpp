// The player's argument vector and its window search, the prober's argument vector and the
// reading of its answer: pure rules, no process started here (the real prober runs in
// tests/process).

#include "UPlayer.h"
#include "UProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct TPlayerArgsCase
{
    const char *name;
    int width;
    int height;
    QString output;
    QString outputArgument; // the last argument: the output as a file, never an option
};

class PlayerArgs : public ::testing::TestWithParam<TPlayerArgsCase>
{
};

TEST_P(PlayerArgs, TitleSizeAndTheOutputAsAFile)
{
    const TPlayerArgsCase &c = GetParam();
    const QStringList args
        = PlayerArguments(QStringLiteral("/run/user/1000/KWPlay.exe"), c.width, c.height, c.output);
    const QStringList expected { QStringLiteral("/run/user/1000/KWPlay.exe"),
                                 QStringLiteral("-window_title"),
                                 QStringLiteral("FFplay"),
                                 QStringLiteral("-x"),
                                 QString::number(c.width),
                                 QStringLiteral("-y"),
                                 QString::number(c.height),
                                 c.outputArgument };
    EXPECT_EQ(args, expected);
    EXPECT_EQ(PlayerWindowTitle(), QStringLiteral("FFplay"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayerArgs,
    ::testing::Values(TPlayerArgsCase { "PlainPath", 900, 500,
                                        QStringLiteral("/home/anne/vidéo.mp4"),
                                        QStringLiteral("file:/home/anne/vidéo.mp4") },
                      TPlayerArgsCase { "SpacesStayOneArgument", 320, 240,
                                        QStringLiteral("/home/anne/Mes vidéos/été 2024.flv"),
                                        QStringLiteral("file:/home/anne/Mes vidéos/été 2024.flv") },
                      // A colon would name a protocol, a leading dash an option.
                      TPlayerArgsCase { "ColonIsNoProtocol", 640, 360,
                                        QStringLiteral("http://host/x.mp4"),
                                        QStringLiteral("file:http://host/x.mp4") },
                      TPlayerArgsCase { "DashIsNoOption", 640, 360, QStringLiteral("-autoexit"),
                                        QStringLiteral("file:-autoexit") },
                      TPlayerArgsCase { "OddSize", 1, 4096, QStringLiteral("/tmp/a.webm"),
                                        QStringLiteral("file:/tmp/a.webm") }),
    [](const ::testing::TestParamInfo<TPlayerArgsCase> &info) {
        return std::string(info.param.name);
    });

TEST(PlayerSearch, PlacesAFoundWindowLooksAgainWhileThePlayerRunsAndInTime)
{
    const struct
    {
        bool found;
        bool running;
        qint64 elapsedMs;
        TPlayerSearchStep step;
    } cases[] = {
        { true, true, 0, TPlayerSearchStep::Place },
        // A window found is placed even if the player has just ended or the time is up.
        { true, false, 0, TPlayerSearchStep::Place },
        { true, true, kPlayerSearchMs + 5000, TPlayerSearchStep::Place },
        { false, true, 0, TPlayerSearchStep::LookAgain },
        { false, true, kPlayerSearchMs - 1, TPlayerSearchStep::LookAgain },
        { false, true, kPlayerSearchMs + 1, TPlayerSearchStep::GiveUp },
        { false, true, 60 * 60 * 1000, TPlayerSearchStep::GiveUp },
        // A player that has ended will never show the window.
        { false, false, 0, TPlayerSearchStep::GiveUp },
        { false, false, kPlayerSearchMs - 1, TPlayerSearchStep::GiveUp },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlayerSearchStep(c.found, c.running, c.elapsedMs), c.step)
            << "found " << c.found << " running " << c.running << " after " << c.elapsedMs;
    EXPECT_EQ(kPlayerSearchMs, 10000);
}

TEST(ProbeArgs, AskForTheContainersLengthAloneWithThePathAsAFile)
{
    const struct
    {
        QString path;
        QString pathArgument;
    } cases[] = {
        { QStringLiteral("/home/anne/vidéo.mp4"), QStringLiteral("file:/home/anne/vidéo.mp4") },
        { QStringLiteral("/tmp/Mes vidéos/a b.flv"),
          QStringLiteral("file:/tmp/Mes vidéos/a b.flv") },
        { QStringLiteral("rtmp://host/live"), QStringLiteral("file:rtmp://host/live") },
        { QStringLiteral("-show_streams"), QStringLiteral("file:-show_streams") },
    };
    for (const auto &c : cases) {
        const QStringList expected { QStringLiteral("/run/user/1000/KWProbe.exe"),
                                     QStringLiteral("-v"),
                                     QStringLiteral("error"),
                                     QStringLiteral("-show_entries"),
                                     QStringLiteral("format=duration"),
                                     QStringLiteral("-of"),
                                     QStringLiteral("default=noprint_wrappers=1:nokey=1"),
                                     c.pathArgument };
        EXPECT_EQ(ProbeDurationArgs(QStringLiteral("/run/user/1000/KWProbe.exe"), c.path), expected)
            << c.path.toStdString();
    }
}

struct TDurationCase
{
    const char *name;
    QStringList lines;
    std::optional<double> seconds;
};

class ProbedDuration : public ::testing::TestWithParam<TDurationCase>
{
};

TEST_P(ProbedDuration, FirstPlainNumberOfAtLeastZero)
{
    const TDurationCase &c = GetParam();
    const std::optional<double> seconds = ParseProbedDuration(c.lines);
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (c.seconds) {
        EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProbedDuration,
    ::testing::Values(
        TDurationCase { "ProberAnswer", { "4.040000" }, 4.04 },
        TDurationCase { "WholeNumber", { "2" }, 2.0 },
        TDurationCase { "Zero", { "0.000000" }, 0.0 },
        TDurationCase { "Nothing", {}, std::nullopt },
        TDurationCase { "EmptyLine", { "" }, std::nullopt },
        TDurationCase { "NotAvailable", { "N/A" }, std::nullopt },
        TDurationCase { "ErrorLine",
                        { "file:/tmp/a.mp4: Invalid data found when processing input" },
                        std::nullopt },
        TDurationCase { "MoovMissing",
                        { "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5581] moov atom not found",
                          "file:/tmp/a.mp4: Invalid data found when processing input" },
                        std::nullopt },
        TDurationCase { "WarningBeforeTheNumber",
                        { "[mp3 @ 0x55] Estimating duration from bitrate", "12.500000" },
                        12.5 },
        TDurationCase { "FirstNumberWins", { "3.5", "7.25" }, 3.5 },
        TDurationCase { "NegativeIsNoLength", { "-1.000000" }, std::nullopt },
        TDurationCase { "NegativeThenALength", { "-1.000000", "2.000000" }, 2.0 },
        // Decimal point only, whatever the user's language: a comma is no number.
        TDurationCase { "CommaIsNoNumber", { "4,040000" }, std::nullopt },
        TDurationCase { "NumberWithTextAfter", { "4.04 s" }, std::nullopt },
        TDurationCase { "NotANumber", { "nan" }, std::nullopt },
        TDurationCase { "Infinite", { "inf" }, std::nullopt },
        TDurationCase { "HugeIsNotFinite", { "1e999" }, std::nullopt }),
    [](const ::testing::TestParamInfo<TDurationCase> &info) {
        return std::string(info.param.name);
    });

} // namespace
