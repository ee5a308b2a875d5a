// Subtitles written apart from their video, cut for a part of it.
#include "UCues.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The sample mixes the forms a cue may take: short times without hours, a full time with hours, an
// identifier line, settings after the times and a text of two lines. The expected texts below
// write all times with hours but keep the identifier, settings and text as they stand.
const char *const kVtt = "WEBVTT\n"
                         "\n"
                         "00:01.000 --> 00:02.500\n"
                         "Premier\n"
                         "\n"
                         "intro\n"
                         "00:04.000 --> 00:05.000 align:start line:0\n"
                         "Deuxième\n"
                         "sur deux lignes\n"
                         "\n"
                         "00:01:07.250 --> 00:01:08.000\n"
                         "Troisième\n";

// An end of -1 means no end. Each kept time is held inside the part and then has the start taken
// off: cut from 1.5 to 4.5, the cue 1.0-2.5 becomes 0-1.0 and the cue 4.0-5.0 becomes 2.5-3.0. A
// cue that only touches a bound is out, so 2.5 to 4 leaves the header alone.
TEST(Cues, WebVttKeepsTheCuesOnScreenInThePartFromItsStart)
{
    const struct
    {
        const char *name;
        double start;
        double end;
        const char *expected;
    } cases[] = {
        { "whole", 0, -1,
          "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nPremier\n\nintro\n00:00:04.000 --> "
          "00:00:05.000 align:start line:0\nDeuxième\nsur deux lignes\n\n00:01:07.250 --> "
          "00:01:08.000\nTroisième\n" },
        // The cue on screen at the start is kept from the start, the others move with it.
        { "across the start", 2, -1,
          "WEBVTT\n\n00:00:00.000 --> 00:00:00.500\nPremier\n\nintro\n00:00:02.000 --> "
          "00:00:03.000 align:start line:0\nDeuxième\nsur deux lignes\n\n00:01:05.250 --> "
          "00:01:06.000\nTroisième\n" },
        // One on screen at the end leaves with it; those after go.
        { "across the end", 1.5, 4.5,
          "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nPremier\n\nintro\n00:00:02.500 --> "
          "00:00:03.000 align:start line:0\nDeuxième\nsur deux lignes\n" },
        { "between cues", 2.5, 4, "WEBVTT\n" },
        { "after the last", 70, -1, "WEBVTT\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CutWebVtt(kVtt, c.start, c.end), QByteArray(c.expected)) << c.name;
}

// An empty answer means the text is no WebVTT, which differs from a valid text left without cues:
// that one still gives its header.
TEST(Cues, WebVttBrokenCuesGoAndOtherTextsAreNoWebVtt)
{
    EXPECT_EQ(CutWebVtt("SRT\n\n00:01.000 --> 00:02.000\nx\n", 0, -1), QByteArray());
    EXPECT_EQ(CutWebVtt("", 0, -1), QByteArray());
    // A mark of order, line ends of another system, a header with its text, a style block and
    // cues whose times are no times or go back.
    EXPECT_EQ(CutWebVtt("\xef\xbb\xbfWEBVTT - film\r\n\r\nSTYLE\r\n::cue { color: yellow }\r\n\r\n"
                        "00:01.000 --> 00:00.500\r\nback\r\n\r\n00:61.000 --> 00:62.000\r\nno\r\n"
                        "\r\n00:03.000 --> 00:04.000\r\nyes\r\n",
                        1, -1),
              QByteArray("WEBVTT - film\n\nSTYLE\n::cue { color: yellow }\n\n00:00:02.000 --> "
                         "00:00:03.000\nyes\n"));
}

TEST(Cues, AssDialoguesAreCutAndEverythingElseKept)
{
    const QByteArray ass
        = "[Script Info]\nPlayResX: 384\n\n[Events]\n"
          "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
          "Effect, Text\n"
          "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Premier, avec virgule\n"
          "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Deuxième\n"
          "Dialogue: 0,0:01:00.00,0:01:01.00,Default,,0,0,0,,Loin\n"
          "Dialogue: broken\n";
    // Times here have hundredths, and the part is 2 to 4.5: 1.00-2.50 becomes 0-0.50 and 4.00-5.00
    // becomes 2.00-2.50. The text is the last field and may hold commas itself, so only the commas
    // before it separate fields. The dialogue without times goes.
    EXPECT_EQ(CutAssEvents(ass, 2, 4.5),
              QByteArray("[Script Info]\nPlayResX: 384\n\n[Events]\n"
                         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                         "Effect, Text\n"
                         "Dialogue: 0,0:00:00.00,0:00:00.50,Default,,0,0,0,,Premier, avec virgule\n"
                         "Dialogue: 0,0:00:02.00,0:00:02.50,Default,,0,0,0,,Deuxième\n"));
}

TEST(Cues, AFileIsCutInPlaceOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.vtt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kVtt);
    file.close();
    // An empty string means success. The file was closed first so that its bytes are written out
    // before the cut reads them. From 60, the cue at 67.25 lands at 7.25.
    EXPECT_EQ(CutCueFile(path, false, 60, -1), QString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("WEBVTT\n\n00:00:07.250 --> 00:00:08.000\nTroisième\n"));
    file.close();
    EXPECT_FALSE(CutCueFile(dir.filePath(QStringLiteral("absent.vtt")), false, 1, -1).isEmpty());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a subtitle file");
    file.close();
    // A text without the WebVTT header gives a message for the user and not an empty file reported
    // as a success.
    EXPECT_EQ(CutCueFile(path, false, 1, -1),
              QStringLiteral("Les sous-titres n'ont pas pu être découpés."));
}

} // namespace
