// The shapes of real inputs, made by the real encoder and read by the real prober with the job's
// arguments: what the job learns of each before it converts it.

#include "Clip.h"
#include "UInputProperties.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

static void PrintTo(const TRatio &ratio, std::ostream *os)
{
    *os << ratio.num << '/' << ratio.den;
}

namespace {

// The prober's report of path, as the job asks for it and reads it (output and errors joined).
ProgramOutput Probe(const QString &path)
{
    return RunForOutput(ProbeInputArgs(ClipProber(), path));
}

// The corner where a white quarter made top-left ends up once the picture is turned clockwise.
enum class TCorner { TopLeft, TopRight, BottomRight, BottomLeft, None };

const char *NameOf(TCorner corner)
{
    switch (corner) {
    case TCorner::TopLeft:
        return "top left";
    case TCorner::TopRight:
        return "top right";
    case TCorner::BottomRight:
        return "bottom right";
    case TCorner::BottomLeft:
        return "bottom left";
    case TCorner::None:
        break;
    }
    return "none or several";
}

TCorner TurnedClockwise(int rotation)
{
    switch (rotation) {
    case 90:
        return TCorner::TopRight;
    case 180:
        return TCorner::BottomRight;
    case 270:
        return TCorner::BottomLeft;
    default:
        return TCorner::TopLeft;
    }
}

// Where the encoder, turning the picture as players do (its automatic rotation), shows the white
// quarter of the clip's first picture. shownWidth x shownHeight is the picture as shown.
TCorner ShownMark(const QString &clip, const QString &picture, int shownWidth, int shownHeight)
{
    const ProgramOutput decoded = RunForOutput(
        { ClipEncoder(), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("file:") + clip,
          QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
          QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("gray"),
          QStringLiteral("file:") + picture });
    QFile file(picture);
    if (decoded.status != 0 || !file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no picture decoded: " << decoded.printed.toStdString();
        return TCorner::None;
    }
    const QByteArray grey = file.readAll();
    if (grey.size() != qsizetype(shownWidth) * shownHeight) {
        ADD_FAILURE() << "the shown picture is not " << shownWidth << "x" << shownHeight << " ("
                      << grey.size() << " bytes)";
        return TCorner::None;
    }
    // The centre of each quarter: white in one, black in the others.
    const auto bright
        = [&](int x, int y) { return quint8(grey.at(qsizetype(y) * shownWidth + x)) > 200; };
    const int left = shownWidth / 4, right = shownWidth * 3 / 4;
    const int top = shownHeight / 4, bottom = shownHeight * 3 / 4;
    const bool marks[]
        = { bright(left, top), bright(right, top), bright(right, bottom), bright(left, bottom) };
    int found = -1;
    for (int corner = 0; corner < 4; ++corner) {
        if (marks[corner]) {
            if (found >= 0)
                return TCorner::None;
            found = corner;
        }
    }
    return found < 0 ? TCorner::None : TCorner(found);
}

struct TShapeCase
{
    const char *name;
    const char *file;
    ClipOptions options;
    // What the job must read.
    int width;
    int height;
    int rotation;
    TRatio pixelShape;
    TRatio frameRate;
    const char *fieldOrder;
    const char *colorTransfer; // with bt2020 primaries and matrix when not empty
    int soundChannels; // 0: no sound
};

void PrintTo(const TShapeCase &c, std::ostream *os)
{
    *os << c.name;
}

ClipOptions Shape(QSize size, int frameRate)
{
    ClipOptions options;
    options.seconds = QStringLiteral("1");
    options.size = size;
    options.frameRate = frameRate;
    options.soundRate = 48000;
    return options;
}

ClipOptions Phone(int rotation)
{
    ClipOptions options = Shape({ 320, 180 }, 30);
    options.videoCodec = QStringLiteral("libx264");
    options.pixelFormat = QStringLiteral("yuv420p");
    options.soundChannels = 2;
    options.rotation = rotation;
    options.cornerMark = true;
    return options;
}

ClipOptions Portrait()
{
    ClipOptions options = Phone(0);
    options.size = { 180, 320 };
    return options;
}

ClipOptions Ntsc()
{
    ClipOptions options = Phone(0);
    options.cornerMark = false;
    options.frameRateRatio = QStringLiteral("30000/1001");
    return options;
}

ClipOptions Fast()
{
    ClipOptions options = Shape({ 320, 180 }, 60);
    options.videoCodec = QStringLiteral("libx264");
    options.soundRate = 0;
    return options;
}

// A DVD: 720 x 576 at 25 pictures/s, fields top first, wide pixels, 5.1 in AC-3.
ClipOptions Dvd()
{
    ClipOptions options = Shape({ 720, 576 }, 25);
    options.videoCodec = QStringLiteral("mpeg2video");
    options.pixelShape = QStringLiteral("64/45");
    options.interlacing = ClipInterlacing::StatedTopFirst;
    options.soundCodec = QStringLiteral("ac3");
    options.soundChannels = 6;
    return options;
}

ClipOptions FieldsInH264()
{
    ClipOptions options = Shape({ 320, 240 }, 25);
    options.videoCodec = QStringLiteral("libx264");
    options.interlacing = ClipInterlacing::StatedTopFirst;
    options.soundRate = 0;
    return options;
}

// An old camera's AVI: woven fields, no field order stated.
ClipOptions OldCamera()
{
    ClipOptions options = Shape({ 320, 240 }, 25);
    options.videoCodec = QStringLiteral("mpeg4");
    options.interlacing = ClipInterlacing::Unstated;
    options.soundCodec = QStringLiteral("pcm_s16le");
    return options;
}

ClipOptions Hdr(ClipHdr hdr)
{
    ClipOptions options = Shape({ 320, 180 }, 25);
    options.hdr = hdr;
    options.soundRate = 0;
    return options;
}

ClipOptions Surround()
{
    ClipOptions options = Shape({ 320, 180 }, 25);
    options.videoCodec = QStringLiteral("libx264");
    options.soundCodec = QStringLiteral("aac");
    options.soundChannels = 6;
    return options;
}

const TRatio kSquare { 1, 1 };

const TShapeCase kShapes[] = {
    { "PhoneTurnedClockwise",
      "phone90.mp4",
      Phone(90),
      320,
      180,
      90,
      kSquare,
      { 30, 1 },
      "progressive",
      "",
      2 },
    { "PhoneUpsideDown",
      "phone180.mp4",
      Phone(180),
      320,
      180,
      180,
      kSquare,
      { 30, 1 },
      "progressive",
      "",
      2 },
    { "PhoneTurnedCounterClockwise",
      "phone270.mov",
      Phone(270),
      320,
      180,
      270,
      kSquare,
      { 30, 1 },
      "progressive",
      "",
      2 },
    { "Portrait",
      "portrait.mp4",
      Portrait(),
      180,
      320,
      0,
      kSquare,
      { 30, 1 },
      "progressive",
      "",
      2 },
    { "NtscRate", "ntsc.mp4", Ntsc(), 320, 180, 0, kSquare, { 30000, 1001 }, "progressive", "", 2 },
    { "SixtyPerSecond", "fast.mkv", Fast(), 320, 180, 0, kSquare, { 60, 1 }, "progressive", "", 0 },
    { "Dvd", "dvd.mpg", Dvd(), 720, 576, 0, { 64, 45 }, { 25, 1 }, "tt", "", 6 },
    { "FieldsStatedInH264",
      "fields.mp4",
      FieldsInH264(),
      320,
      240,
      0,
      kSquare,
      { 25, 1 },
      "tt",
      "",
      0 },
    { "FieldsUnstated", "camera.avi", OldCamera(), 320, 240, 0, kSquare, { 25, 1 }, "", "", 1 },
    { "Hlg",
      "hlg.mp4",
      Hdr(ClipHdr::Hlg),
      320,
      180,
      0,
      kSquare,
      { 25, 1 },
      "progressive",
      "arib-std-b67",
      0 },
    { "Pq",
      "pq.mkv",
      Hdr(ClipHdr::Pq),
      320,
      180,
      0,
      kSquare,
      { 25, 1 },
      "progressive",
      "smpte2084",
      0 },
    { "Surround",
      "surround.mp4",
      Surround(),
      320,
      180,
      0,
      kSquare,
      { 25, 1 },
      "progressive",
      "",
      6 },
};

class ProbeShapes : public ::testing::TestWithParam<TShapeCase>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClipProber().isEmpty()) << "ffprobe is not installed";
        ASSERT_TRUE(dir.isValid());
    }
    QTemporaryDir dir;
};

TEST_P(ProbeShapes, TheJobReadsWhatTheClipIs)
{
    const TShapeCase &c = GetParam();
    const QString clip = dir.filePath(QLatin1String(c.file));
    ASSERT_TRUE(MakeClip(clip, c.options));

    const ProgramOutput probed = Probe(clip);
    ASSERT_EQ(probed.status, 0) << probed.printed.toStdString();
    const std::optional<TInputProperties> read = ParseProbedInput(probed.printed);
    ASSERT_TRUE(read.has_value()) << "not the prober's JSON alone: "
                                  << probed.printed.left(300).toStdString();
    EXPECT_TRUE(read->hasVideo);
    EXPECT_EQ(read->width, c.width);
    EXPECT_EQ(read->height, c.height);
    EXPECT_EQ(read->rotation, c.rotation);
    EXPECT_EQ(read->pixelShape, c.pixelShape);
    EXPECT_EQ(read->frameRate, c.frameRate);
    EXPECT_FALSE(read->variableRate);
    EXPECT_EQ(read->fieldOrder, QLatin1String(c.fieldOrder));
    EXPECT_EQ(read->colorTransfer, QLatin1String(c.colorTransfer));
    if (*c.colorTransfer) {
        EXPECT_EQ(read->colorPrimaries, QLatin1String("bt2020"));
        EXPECT_EQ(read->colorSpace, QLatin1String("bt2020nc"));
        EXPECT_EQ(read->colorRange, QLatin1String("tv"));
        EXPECT_EQ(read->pixelFormat, QLatin1String("yuv420p10le"));
    }
    EXPECT_EQ(read->hasSound, c.soundChannels > 0);
    EXPECT_EQ(read->soundChannels, c.soundChannels);
    EXPECT_NEAR(read->duration, 1.0, 0.1);

    // The rotation read is the one the encoder applies when it shows the picture.
    if (c.options.cornerMark) {
        const bool quarter = read->rotation % 180 != 0;
        EXPECT_STREQ(NameOf(ShownMark(clip, dir.filePath(QStringLiteral("first.grey")),
                                      quarter ? c.height : c.width, quarter ? c.width : c.height)),
                     NameOf(TurnedClockwise(c.rotation)));
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, ProbeShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<TShapeCase> &info) {
                             return std::string(info.param.name);
                         });

// A file the prober cannot read: it says so by its exit status, and what it printed is no
// report of streams.
TEST(ProbeShapesUnreadable, NoPropertiesAndAFailedExit)
{
    ASSERT_FALSE(ClipProber().isEmpty()) << "ffprobe is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.mp4"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write("Liste de courses : pain, lait.\n"), 0);
    file.close();
    // A real clip cut before its index, as a copy stopped half-way leaves it.
    const QString whole = dir.filePath(QStringLiteral("whole.mp4"));
    ASSERT_TRUE(MakeClip(whole, Phone(0)));
    QFile wholeFile(whole);
    ASSERT_TRUE(wholeFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = wholeFile.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    ASSERT_EQ(cutFile.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    cutFile.close();

    for (const QString &path :
         { text, cut, dir.filePath(QStringLiteral("absent.mp4")), dir.path() }) {
        const ProgramOutput probed = Probe(path);
        EXPECT_NE(probed.status, 0) << path.toStdString();
        EXPECT_FALSE(ParseProbedInput(probed.printed).has_value())
            << path.toStdString() << ": " << probed.printed.toStdString();
    }
}

} // namespace
