// The job's outputs in a real browser: converted by the real encoder with the job's own
// arguments, then played by headless Chromium in a <video> element to the end, and sought.

#include "BrowserPage.h"
#include "Clip.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UFormats.h"
#include "UInputProperties.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double kClipSeconds = 2;
constexpr int kClipWidth = 320;
constexpr int kClipHeight = 240;
// MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED: the browser cannot read the file at all.
constexpr int kSourceNotSupported = 4;

// Converts input to output as the job does: the prober reads the input first, and the encoder
// gets the arguments for what it read. The box is the clip's own size, so that any rule of
// fitting gives the clip's size back. Empty when it worked, else why not.
QString Convert(const QString &input, const QString &output, TOutputFormat format)
{
    const ProgramOutput probed = RunForOutput(ProbeInputArgs(ClipProber(), input));
    const std::optional<TInputProperties> properties
        = probed.status == 0 ? ParseProbedInput(probed.printed) : std::nullopt;
    if (!properties)
        return QStringLiteral("the prober could not read the input: ")
            + QString::fromUtf8(probed.printed);
    TConversionSettings settings;
    settings.Format = format;
    settings.Width = kClipWidth;
    settings.Height = kClipHeight;
    const QStringList args = BuildEncoderArgs(QStringLiteral(MOVARIN_ENCODER_PATH), input, output,
                                              settings, *properties);
    const ProgramOutput encoded = RunForOutput(args, std::chrono::seconds(120));
    if (encoded.status != 0)
        return QStringLiteral("the encoder ended with %1: %2\n%3")
            .arg(encoded.status)
            .arg(args.join(QLatin1Char(' ')), QString::fromUtf8(encoded.printed));
    return {};
}

// Plays path in a browser, printing how long it took (a figure, never asserted).
std::optional<TPlayed> PlayTimed(TBrowserPage &page, const QString &path, QString *problem)
{
    const auto start = std::chrono::steady_clock::now();
    std::optional<TPlayed> played = page.Play(path, problem);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("[ figure ] %s played in %lld ms\n", qPrintable(QFileInfo(path).fileName()),
                static_cast<long long>(spent.count()));
    return played;
}

std::string Describe(const TPlayed &played)
{
    return QStringLiteral("type \"%1\" canPlayType \"%2\" %3x%4 duration %5 ended %6 seeked %7 "
                          "at %8 error %9 \"%10\" timed out %11")
        .arg(played.mediaType, played.canPlayType)
        .arg(played.videoWidth)
        .arg(played.videoHeight)
        .arg(played.duration)
        .arg(played.ended)
        .arg(played.seeked)
        .arg(played.seekedTo)
        .arg(played.errorCode)
        .arg(played.errorMessage)
        .arg(played.timedOut)
        .toStdString();
}

class BrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!BrowserAvailable())
            GTEST_SKIP() << "chromium was not installed when the build was configured";
        ASSERT_TRUE(m_dir.isValid());
        ClipOptions clip;
        clip.seconds = QString::number(kClipSeconds);
        clip.size = { kClipWidth, kClipHeight };
        ASSERT_TRUE(MakeClip(m_dir.filePath(QStringLiteral("input.mp4")), clip));
    }

    // The clip converted to name (under a folder of the temporary one when name has a slash).
    QString Output(const QString &name, TOutputFormat format)
    {
        const QString output = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(output).absolutePath()));
        const QString problem
            = Convert(m_dir.filePath(QStringLiteral("input.mp4")), output, format);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return output;
    }

    // A file the browser plays to its end and seeks in, showing the clip's picture.
    static void ExpectPlays(const TPlayed &played)
    {
        EXPECT_EQ(played.canPlayType, QStringLiteral("probably")) << Describe(played);
        EXPECT_EQ(played.errorCode, 0) << Describe(played);
        EXPECT_TRUE(played.errorMessage.isEmpty()) << Describe(played);
        EXPECT_FALSE(played.timedOut) << Describe(played);
        EXPECT_TRUE(played.ended) << Describe(played);
        EXPECT_TRUE(played.seeked) << Describe(played);
        EXPECT_EQ(played.videoWidth, kClipWidth) << Describe(played);
        EXPECT_EQ(played.videoHeight, kClipHeight) << Describe(played);
        // A picture or a sound frame more or less at the end, no more.
        EXPECT_NEAR(played.duration, kClipSeconds, 0.15) << Describe(played);
        EXPECT_NEAR(played.seekedTo, played.duration / 2, 0.25) << Describe(played);
    }

    QTemporaryDir m_dir;
};

struct TBrowserCase
{
    const char *name;
    TOutputFormat format;
    const char *fileName; // relative to the test's folder
    const char *mediaType; // what a page names the file's type, a pattern: x264 picks the level
    bool playable;
};

// H.264 High profile 4:2:0 8 bits and AAC LC; VP9 profile 0 and Opus: what every browser plays.
const char kMp4Type[] = R"(video/mp4; codecs="avc1\.6400[0-9A-F]{2}, mp4a\.40\.2")";
const char kWebMType[] = R"(video/webm; codecs="vp9, opus")";
// AV1 Main profile, 8 bits: the page names it by its full codec string.
const char kAv1Type[] = R"(video/webm; codecs="av01\.0\.[0-9]{2}M\.08, opus")";

// The file names with a space, '#', '%', '?' and accents check that the page is given a
// properly encoded address: a raw '#' or '%' would name another file.
const TBrowserCase kCases[] = {
    { "Mp4", TOutputFormat::MP4, "clip.mp4", kMp4Type, true },
    { "WebM", TOutputFormat::WEBM, "clip.webm", kWebMType, true },
    { "Mp4UnusualName", TOutputFormat::MP4, "dossier ?a#b/vidéo #1 à 100%.mp4", kMp4Type, true },
    { "WebMUnusualName", TOutputFormat::WEBM, "été 50%/clip #2 ?.webm", kWebMType, true },
    { "Av1", TOutputFormat::AV1, "clip.webm", kAv1Type, true },
    // No browser plays Flash Video: the page gets an empty canPlayType and an unsupported source.
    { "Flv", TOutputFormat::FLV, "clip.flv", R"(video/x-flv)", false },
};

class OutputInBrowser : public BrowserTest, public ::testing::WithParamInterface<TBrowserCase>
{
};

TEST_P(OutputInBrowser, PlaysAsItsFormatAllows)
{
    const TBrowserCase &c = GetParam();
    const QString output = Output(QString::fromUtf8(c.fileName), c.format);
    ASSERT_TRUE(QFile::exists(output));
    TBrowserPage page;
    QString problem;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(page.Start(&problem)) << problem.toStdString();
    std::printf("[ figure ] the browser started in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    const std::optional<TPlayed> played = PlayTimed(page, output, &problem);
    ASSERT_TRUE(played) << problem.toStdString();
    const QRegularExpression type(QRegularExpression::anchoredPattern(c.mediaType));
    EXPECT_TRUE(type.match(played->mediaType).hasMatch())
        << played->mediaType.toStdString() << " is not " << c.mediaType;
    if (c.playable) {
        ExpectPlays(*played);
    } else {
        EXPECT_EQ(played->canPlayType, QString()) << Describe(*played);
        EXPECT_EQ(played->errorCode, kSourceNotSupported) << Describe(*played);
        EXPECT_FALSE(played->ended) << Describe(*played);
        EXPECT_FALSE(played->timedOut) << Describe(*played);
        EXPECT_EQ(played->videoWidth, 0) << Describe(*played);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputInBrowser, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TBrowserCase> &info) {
                             return std::string(info.param.name);
                         });

// One browser serves several files: each gets a fresh page, so an error or an unfinished play
// of the last one does not stay, and a file that is no video is reported at once rather than
// waited on.
TEST_F(BrowserTest, OnePageReportsEachFileOnItsOwn)
{
    const QString flv = Output(QStringLiteral("clip.flv"), TOutputFormat::FLV);
    const QString mp4 = Output(QStringLiteral("clip.mp4"), TOutputFormat::MP4);
    const QString broken = m_dir.filePath(QStringLiteral("broken.mp4"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(64 * 1024, 'x')), 64 * 1024);
    file.close();

    TBrowserPage page;
    QString problem;
    ASSERT_TRUE(page.Start(&problem)) << problem.toStdString();

    std::optional<TPlayed> played = PlayTimed(page, flv, &problem);
    ASSERT_TRUE(played) << problem.toStdString();
    EXPECT_EQ(played->errorCode, kSourceNotSupported) << Describe(*played);

    // A page that gives up at once answers with what it has, and the next page starts afresh.
    played = page.Play(mp4, &problem, std::chrono::milliseconds(1));
    ASSERT_TRUE(played) << problem.toStdString();
    EXPECT_TRUE(played->timedOut) << Describe(*played);
    EXPECT_FALSE(played->ended) << Describe(*played);

    played = PlayTimed(page, mp4, &problem);
    ASSERT_TRUE(played) << problem.toStdString();
    ExpectPlays(*played);

    played = PlayTimed(page, broken, &problem);
    ASSERT_TRUE(played) << problem.toStdString();
    EXPECT_TRUE(played->mediaType.isEmpty()) << "the prober reads no stream in it";
    EXPECT_NE(played->errorCode, 0) << Describe(*played);
    EXPECT_FALSE(played->ended) << Describe(*played);
    EXPECT_FALSE(played->timedOut) << Describe(*played);
}

} // namespace
