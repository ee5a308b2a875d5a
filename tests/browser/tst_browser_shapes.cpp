// Each shape of input people have, converted to MP4, WebM and AV1 with the job's arguments for what
// the real prober read of it, as a visitor's browser plays it: to its end, with a seek, at the
// picture size the box and the input's shape give, upright.

#include "BrowserPage.h"
#include "Clip.h"
#include "Shapes.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UFormats.h"
#include "UInputProperties.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One browser for the whole table: each play loads a page of its own.
class ShapesInBrowser : public testing::TestWithParam<Shape>
{
public:
    static void SetUpTestSuite()
    {
        if (!BrowserAvailable())
            return;
        s_page = std::make_unique<TBrowserPage>();
        if (!s_page->Start(&s_problem))
            s_page.reset();
    }
    static void TearDownTestSuite() { s_page.reset(); }

protected:
    static std::unique_ptr<TBrowserPage> s_page;
    static QString s_problem;
};

std::unique_ptr<TBrowserPage> ShapesInBrowser::s_page;
QString ShapesInBrowser::s_problem;

TEST_P(ShapesInBrowser, PlayAtTheirSize)
{
    if (!BrowserAvailable())
        GTEST_SKIP() << "chromium was not installed when the build was configured";
    ASSERT_TRUE(s_page) << "the browser did not start: " << s_problem.toStdString();
    const Shape &shape = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QString::fromLatin1(shape.file));
    ASSERT_TRUE(MakeClip(input, shape.clip));
    const ProgramOutput probed = RunForOutput(ProbeInputArgs(ClipProber(), input));
    ASSERT_EQ(probed.status, 0);
    const std::optional<TInputProperties> properties = ParseProbedInput(probed.printed);
    ASSERT_TRUE(properties.has_value());

    for (const TOutputFormat format :
         { TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 }) {
        SCOPED_TRACE(FormatStoreText(format).toStdString());
        // A name per format: WebM and AV1 share their extension.
        const QString output = dir.filePath(QStringLiteral("sortie-") + FormatStoreText(format)
                                            + FormatExtension(format));
        const ProgramOutput encoded
            = RunForOutput(BuildEncoderArgs(ClipEncoder(), input, output,
                                            ShapeSettings(shape, format), *properties),
                           std::chrono::seconds(120));
        ASSERT_EQ(encoded.status, 0) << encoded.printed.right(2000).toStdString();
        QString problem;
        const std::optional<TPlayed> played = s_page->Play(output, &problem);
        ASSERT_TRUE(played.has_value()) << problem.toStdString();
        EXPECT_EQ(played->errorCode, 0) << played->errorMessage.toStdString();
        EXPECT_FALSE(played->timedOut);
        EXPECT_TRUE(played->ended);
        EXPECT_TRUE(played->seeked);
        EXPECT_EQ(QSize(played->videoWidth, played->videoHeight), shape.shown);
        std::printf("%s %s: shown %d x %d, %.2f s\n", shape.name,
                    qPrintable(FormatStoreText(format)), played->videoWidth, played->videoHeight,
                    played->duration);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShapesInBrowser, testing::ValuesIn(Shapes()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
