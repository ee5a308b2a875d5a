// The start and end fields of a video's part: what is read from them, how a time is shown, what
// is wrong with a part, and where a key press moves a time.

#include "UTimeField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

struct TTimeCase
{
    const char *text;
    std::optional<double> seconds; // none: refused
};

TEST(TimeField, AcceptedFormsAndRefusedOnes)
{
    const TTimeCase cases[] = {
        { "75", 75 },
        { "0", 0 },
        { "1:15", 75 },
        { "0:05", 5 },
        { "1:02.5", 62.5 },
        { "1:02,5", 62.5 },
        { "1:02.25", 62.25 },
        { "1:02.125", 62.125 },
        { "0:00.033", 0.033 },
        { "1:00:02.25", 3602.25 },
        { "10:00:00", 36000 },
        { "12.5", 12.5 },
        { "  1:15\t", 75 },
        // Minutes of an hour and seconds of a minute, written on two digits after the first.
        { "1:5", std::nullopt },
        { "1:60", std::nullopt },
        { "1:60:00", std::nullopt },
        { "1:00:5", std::nullopt },
        { "1:002", std::nullopt },
        // At most three decimals, and some after the point.
        { "1:02.5555", std::nullopt },
        { "1:02.", std::nullopt },
        { ".5", std::nullopt },
        { "-1", std::nullopt },
        { "+1", std::nullopt },
        { "abc", std::nullopt },
        { "1::2", std::nullopt },
        { ":15", std::nullopt },
        { "1:15:", std::nullopt },
        { "1:02:03:04", std::nullopt },
        { "1 : 15", std::nullopt },
        { "1:02.5.5", std::nullopt },
        { "1e3", std::nullopt },
        { "0x10", std::nullopt },
        // Digits of other scripts are no time here.
        { "\xd9\xa3", std::nullopt },
        { "1:\xd9\xa3\xd9\xa3", std::nullopt },
        { "\xef\xbc\x91", std::nullopt },
        // Beyond any video.
        { "99999999", std::nullopt },
        { "99999999:00:00", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
    };
    for (const TTimeCase &c : cases) {
        const std::optional<double> read = TimeFromText(QString::fromUtf8(c.text));
        ASSERT_EQ(read.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
        if (c.seconds) {
            EXPECT_NEAR(*read, *c.seconds, 1e-9) << c.text;
        }
    }
}

TEST(TimeField, ShownWithTheDecimalsNeeded)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        { 0, "0:00" },
        { 5, "0:05" },
        { 62.5, "1:02.5" },
        { 62.25, "1:02.25" },
        { 0.033, "0:00.033" },
        { 1.0 / 30, "0:00.033" },
        { 59.9996, "1:00" },
        { 599.5, "9:59.5" },
        { 3600, "1:00:00" },
        { 3602.25, "1:00:02.25" },
        { 36000 + 61, "10:01:01" },
        { -3, "0:00" },
        { std::nan(""), "0:00" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TimeField, WhatIsShownReadsBackToTheMillisecond)
{
    for (const double seconds : { 0.0, 0.001, 0.04, 1.001, 1.0 / 3, 59.999, 60.0, 75.5, 599.999,
                                  3599.9995, 3600.0, 3602.25, 86399.123, 360000.5, 1e7 }) {
        const std::optional<double> back = TimeFromText(TimeText(seconds));
        ASSERT_TRUE(back.has_value()) << TimeText(seconds).toStdString();
        EXPECT_NEAR(*back, std::round(seconds * 1000) / 1000, 1e-9) << seconds;
    }
}

struct TCutCase
{
    const char *name;
    const char *start;
    const char *end;
    double duration;
    // Expected: the times read (NaN: not looked at, the field being unreadable), the field of the
    // problem (-1: none) and its exact French text.
    double startSeconds;
    double endSeconds;
    int field;
    const char *problem;
};

TEST(TimeField, ThePartAskedAndWhatIsWrongWithIt)
{
    const double kAny = std::nan("");
    const char *const kStartWritten = "Début : écrivez un temps comme 1:02 ou 1:02.5.";
    const char *const kEndWritten = "Fin : écrivez un temps comme 1:02 ou 1:02.5.";
    const TCutCase cases[] = {
        { "both empty", "", "", 600, 0, -1, -1, "" },
        { "blanks are empty", "  ", "\t", 600, 0, -1, -1, "" },
        { "start only", "1:00", "", 600, 60, -1, -1, "" },
        { "end only", "", "1:40", 600, 0, 100, -1, "" },
        { "both", "0:20", "1:00.5", 600, 20, 60.5, -1, "" },
        { "end at the very end", "", "10:00", 600, 0, 600, -1, "" },
        { "end a hair after the end", "", "10:00", 599.9996, 0, 600, -1, "" },
        { "start unreadable", "1:5", "2:00", 600, kAny, kAny, 0, kStartWritten },
        { "end unreadable", "0:10", "abc", 600, kAny, kAny, 1, kEndWritten },
        { "both unreadable: the start first", "x", "y", 600, kAny, kAny, 0, kStartWritten },
        { "start at the end", "10:00", "", 600, 600, -1, 0,
          "Début : la vidéo dure 10:00, le début doit venir avant." },
        { "start beyond", "11:00", "0:30", 600, 660, 30, 0,
          "Début : la vidéo dure 10:00, le début doit venir avant." },
        { "end beyond", "", "10:00.5", 600, 0, 600.5, 1,
          "Fin : la vidéo dure 10:00, la fin ne peut venir après." },
        { "end beyond a length with decimals", "", "1:00", 12.5, 0, 60, 1,
          "Fin : la vidéo dure 0:12.5, la fin ne peut venir après." },
        { "end before start", "1:00", "0:30", 600, 60, 30, 1,
          "Fin : la fin doit venir après le début (1:00)." },
        { "end equal to start", "1:02.5", "1:02,5", 600, 62.5, 62.5, 1,
          "Fin : la fin doit venir après le début (1:02.5)." },
        { "end zero", "", "0", 600, 0, 0, 1, "Fin : la fin doit venir après le début (0:00)." },
        // Unknown length: only the order of the two can be wrong.
        { "unknown length, far times", "5:00:00", "6:00:00", -1, 18000, 21600, -1, "" },
        { "unknown length, end before start", "2:00", "1:00", -1, 120, 60, 1,
          "Fin : la fin doit venir après le début (2:00)." },
        { "zero length counts as unknown", "5:00", "", 0, 300, -1, -1, "" },
    };
    for (const TCutCase &c : cases) {
        const TCutFields cut
            = ReadCutFields(QString::fromUtf8(c.start), QString::fromUtf8(c.end), c.duration);
        EXPECT_EQ(cut.problem, QString::fromUtf8(c.problem)) << c.name;
        EXPECT_EQ(cut.field, c.field) << c.name;
        if (!std::isnan(c.startSeconds)) {
            EXPECT_NEAR(cut.start, c.startSeconds, 1e-9) << c.name;
        }
        if (!std::isnan(c.endSeconds)) {
            EXPECT_NEAR(cut.end, c.endSeconds, 1e-9) << c.name;
        }
    }
}

struct TStepCase
{
    const char *name;
    double seconds;
    int direction;
    bool byPicture;
    TRatio rate;
    double duration;
    double expected;
};

TEST(TimeField, AKeyMovesBySecondOrByPictureWithinTheVideo)
{
    const TRatio pal { 25, 1 }, ntsc { 30000, 1001 }, none {};
    const TStepCase cases[] = {
        { "a second up", 10, 1, false, pal, 600, 11 },
        { "a second down", 10, -1, false, pal, 600, 9 },
        { "a second keeps the decimals", 10.5, 1, false, pal, 600, 11.5 },
        { "a second down stops at 0", 0.5, -1, false, pal, 600, 0 },
        { "a second up stops at the end", 599.5, 1, false, pal, 600, 600 },
        { "unknown length: no end", 599.5, 1, false, pal, -1, 600.5 },
        { "no direction stays", 10, 0, false, pal, 600, 10 },
        { "a picture up at 25", 1, 1, true, pal, 600, 1.04 },
        { "a picture down at 25", 1, -1, true, pal, 600, 0.96 },
        // Between two pictures: to the picture after the one the time falls in.
        { "off the grid, up", 1.02, 1, true, pal, 600, 1.04 },
        { "a picture down stops at 0", 0.02, -1, true, pal, 600, 0 },
        { "a picture up stops at the end", 599.99, 1, true, pal, 600, 600 },
        { "unknown rate counts 25", 1, 1, true, none, 600, 1.04 },
        { "a picture up at 29.97", 1, 1, true, ntsc, 600, 1.001 },
        { "a picture down at 29.97", 1.001, -1, true, ntsc, 600, 0.968 },
    };
    for (const TStepCase &c : cases)
        EXPECT_NEAR(SteppedTime(c.seconds, c.direction, c.byPicture, c.rate, c.duration),
                    c.expected, 1e-9)
            << c.name;
}

// Stepping picture by picture walks the picture grid, one picture per key press, both ways.
void WalkTheGrid(const TRatio &rate)
{
    double t = 0;
    for (int picture = 1; picture <= 300; ++picture) {
        t = SteppedTime(t, 1, true, rate, 600);
        ASSERT_NEAR(t, std::round(picture / rate.Value() * 1000) / 1000, 1e-9)
            << rate.num << '/' << rate.den << ": up to picture " << picture;
    }
    for (int picture = 299; picture >= 0; --picture) {
        t = SteppedTime(t, -1, true, rate, 600);
        ASSERT_NEAR(t, std::round(picture / rate.Value() * 1000) / 1000, 1e-9)
            << rate.num << '/' << rate.den << ": down to picture " << picture;
    }
}

TEST(TimeField, PictureStepsWalkTheGrid)
{
    for (const TRatio rate : { TRatio { 25, 1 }, TRatio { 50, 1 } })
        WalkTheGrid(rate);
}

// Where a picture lasts no whole number of milliseconds (30, 24, 30000/1001 images/s) the time
// is shown to the millisecond, and for many pictures that falls just before the picture's own
// start (at 30 images/s picture 1 starts at 0.0333 and is shown 0.033): the step still goes on
// to the next picture, not to the same time again.
TEST(TimeField, PictureStepsWalkTheGridAtEveryRate)
{
    for (const TRatio rate :
         { TRatio { 30, 1 }, TRatio { 24, 1 }, TRatio { 30000, 1001 }, TRatio { 24000, 1001 } })
        WalkTheGrid(rate);
}

} // namespace
