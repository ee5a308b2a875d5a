// Each shape of input converted by the real encoder with the job's arguments for what the real
// prober read of it: the output is upright, in square pixels, inside the box and never enlarged,
// at its rate under the ceiling, without fields, in SDR colours, in stereo.

#include "Clip.h"
#include "Shapes.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UPicturePlan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Makes a small clip for each shape, converts it with the arguments the job would build, and
// compares the probed output with what the shape's row expects. Cases pairs shapes with formats,
// and each pair runs as one test. The clip is probed before the conversion because
// BuildEncoderArgs works from the properties read, not from the row. Probe serves both ends, and
// gives no value when the prober fails, which stops the test.
std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    if (answer.status != 0)
        return std::nullopt;
    return ParseProbedInput(answer.printed);
}

// The picture codec each format's file holds, as the prober names it.
QString PictureCodec(TOutputFormat format)
{
    const std::pair<TOutputFormat, const char *> codecs[] = { { TOutputFormat::FLV, "flv1" },
                                                              { TOutputFormat::MP4, "h264" },
                                                              { TOutputFormat::WEBM, "vp9" },
                                                              { TOutputFormat::AV1, "av1" } };
    for (const auto &[known, codec] : codecs)
        if (known == format)
            return QString::fromLatin1(codec);
    // A format missing from the table gives an empty name, and the test then looks for a line
    // reading just "codec_name=", which a stream with a named codec does not match.
    return QString();
}

struct EncodeCase
{
    // Held by value, since Cases walks a temporary list that is gone before the tests run.
    Shape shape;
    TOutputFormat format;
};

class ShapesConverted : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(ShapesConverted, GiveTheRightPicture)
{
    const Shape &shape = GetParam().shape;
    const TOutputFormat format = GetParam().format;
    // A machine without these programs skips the test and does not fail it.
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QString::fromLatin1(shape.file));
    ASSERT_TRUE(MakeClip(input, shape.clip));
    const std::optional<TInputProperties> in = Probe(input);
    ASSERT_TRUE(in.has_value()) << "the prober could not read the clip";

    const QString output = dir.filePath(QStringLiteral("sortie") + FormatExtension(format));
    const QStringList args
        = BuildEncoderArgs(ClipEncoder(), input, output, ShapeSettings(shape, format), *in);
    const ProgramOutput encoded = RunForOutput(args, std::chrono::seconds(120));
    ASSERT_EQ(encoded.status, 0) << encoded.printed.right(2000).toStdString();

    const std::optional<TInputProperties> out = Probe(output);
    ASSERT_TRUE(out.has_value());
    const QString codecs = ProbeStreams(output, QStringLiteral("stream=codec_name"));
    EXPECT_TRUE(codecs.split('\n').contains(QStringLiteral("codec_name=") + PictureCodec(format)))
        << codecs.toStdString();
    // The box turns with the picture: the phone's 640 x 360 pixels stand upright as 360 x 640 and
    // come out of a 320 x 180 box as 180 x 320. The 160 x 120 clip keeps its size.
    EXPECT_EQ(QSize(out->width, out->height), shape.shown);
    EXPECT_EQ(out->pixelShape, (TRatio { 1, 1 }));
    EXPECT_EQ(out->rotation, 0) << "a rotation is left in the output's metadata";
    EXPECT_EQ(SteadyRate(out->frameRate, out->variableRate), shape.rate)
        << out->frameRate.num << "/" << out->frameRate.den;
    // FLV is held to the input's own count, at most two: 5.1 sound gives min(6, 2) = 2.
    EXPECT_EQ(out->soundChannels,
              format == TOutputFormat::FLV ? std::min(in->soundChannels, 2) : shape.channels);
    if (format != TOutputFormat::FLV) {
        EXPECT_EQ(out->pixelFormat, QStringLiteral("yuv420p"));
    }
    if (shape.hdr) {
        EXPECT_EQ(out->colorTransfer, QStringLiteral("bt709"));
        EXPECT_EQ(out->colorPrimaries, QStringLiteral("bt709"));
        EXPECT_EQ(out->colorSpace, QStringLiteral("bt709"));
    }
    if (shape.interlaced) {
        // The detector sees the input's fields, and none in the output.
        const double before = FieldsShare(input), after = FieldsShare(output);
        EXPECT_GT(before, 0.5) << "the clip is not interlaced: the check proves nothing";
        // A negative share would pass the upper limit below, so it is ruled out first.
        EXPECT_GE(after, 0);
        EXPECT_LT(after, 0.2) << "fields are left in " << after * 100 << " % of the pictures";
    }
}

// MP4 is tried with all ten shapes and the other formats with a few, 18 cases in all. Shapes are
// picked by name, so renaming one in Shapes drops its extra formats without an error.
std::vector<EncodeCase> Cases()
{
    std::vector<EncodeCase> cases;
    for (const Shape &shape : Shapes()) {
        cases.push_back({ shape, TOutputFormat::MP4 });
        const std::string name = shape.name;
        if (name == "rotated_phone" || name == "hdr_pq" || name == "sound_5_1")
            cases.push_back({ shape, TOutputFormat::WEBM });
        if (name == "rotated_phone" || name == "hdr_pq")
            cases.push_back({ shape, TOutputFormat::AV1 });
        if (name == "rotated_phone" || name == "sound_5_1" || name == "dvd_16_9_interlaced")
            cases.push_back({ shape, TOutputFormat::FLV });
    }
    return cases;
}

// Shape names go in unaltered, so they must hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ShapesConverted, testing::ValuesIn(Cases()), [](const auto &info) {
    return std::string(info.param.shape.name) + "_"
        + FormatStoreText(info.param.format).toLower().toStdString();
});

} // namespace
