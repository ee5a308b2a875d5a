// What the job reads of an input in the prober's JSON: the shapes people have (phones turned by
// their container, portrait, DVD pixels and fields, HDR, 5.1, variable rate, cover art), and
// text that is broken or hostile.

#include "UInputProperties.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// GoogleTest calls this when a comparison of two ratios fails, so the message reads 25/1 instead
// of a dump of the struct's bytes. The call is found through the namespace of the argument's type,
// which is why the function stands here at global scope and not in the unnamed namespace that
// holds the tests.
static void PrintTo(const TRatio &ratio, std::ostream *os)
{
    *os << ratio.num << '/' << ratio.den;
}

namespace {

// Pins the exact command line that ProbeInputArgs builds. Whatever the path looks like, it must
// come out with "file:" in front and otherwise unchanged: spaces and accents are neither quoted
// nor escaped, since a list element is already one argument.
TEST(InputPropertiesArgs, AskForStreamsAndContainerAsJsonWithThePathAsAFile)
{
    const struct
    {
        QString path;
        // The last argument expected for the path, written out in full rather than built from it,
        // so that the test doesn't repeat the code it checks.
        QString pathArgument;
    } cases[] = {
        { QStringLiteral("/home/anne/vidéo.mp4"), QStringLiteral("file:/home/anne/vidéo.mp4") },
        { QStringLiteral("/tmp/Mes vidéos/a b.mov"),
          QStringLiteral("file:/tmp/Mes vidéos/a b.mov") },
        // Neither a protocol nor an option.
        { QStringLiteral("http://host/x.mp4"), QStringLiteral("file:http://host/x.mp4") },
        { QStringLiteral("-show_entries"), QStringLiteral("file:-show_entries") },
    };
    for (const auto &c : cases) {
        // Two lists are equal only with the same elements in the same order, so this fixes the
        // program as the first element and the input as the last. An option added to the probe has
        // to be added here too, at the same position.
        const QStringList expected { QStringLiteral("/run/user/1000/KWProbe.exe"),
                                     QStringLiteral("-v"),
                                     QStringLiteral("quiet"),
                                     QStringLiteral("-print_format"),
                                     QStringLiteral("json"),
                                     QStringLiteral("-show_format"),
                                     QStringLiteral("-show_streams"),
                                     c.pathArgument };
        // The path is printed on failure because the rows share one test and have no names of
        // their own.
        EXPECT_EQ(ProbeInputArgs(QStringLiteral("/run/user/1000/KWProbe.exe"), c.path), expected)
            << c.path.toStdString();
    }
}

// The parts of an expected result that are not the defaults.
struct TExpected
{
    // Cases name the fields they set with designated initializers, which C++ requires in
    // declaration order. Moving a field in this struct therefore breaks the tables below. The
    // default is true, so an input with sound or subtitles alone has to say false.
    bool hasVideo = true;
    // The coded size, before any turn or pixel shape is applied. The phone clip turned by 90 stays
    // 1920 by 1080, and the DVD stays 720 wide although its 64:45 pixels would show it at 720 * 64
    // / 45 = 1024. Zero means unknown, and the two sides go together: a width of 640 without a
    // height gives 0 and 0.
    int width = 0;
    int height = 0;
    // Square pixels are what a missing, unusable or unreasonable shape becomes, so "0:1", "-64:45"
    // and "1000:1" all end up here.
    TRatio pixelShape { 1, 1 };
    // Degrees clockwise, in the range 0 to 270, while the display matrix in the JSON counts
    // counter-clockwise. A matrix angle of -90 becomes 90, 90 becomes 270, and -180 becomes 180.
    // An angle close to a quarter turn is rounded to it, so -89.99 gives 90, whereas -45 gives 0.
    // The matrix wins over the "rotate" tag, which is already clockwise, even when the matrix
    // angle is unusable: 1e308 beside a tag of 90 gives 0.
    int rotation = 0;
    // The average rate when it is usable, else the base rate: "0/0" beside "50/2" is expected to
    // equal 25/1. The empty ratio means that neither could be used, as with "1000000/1" and
    // "1/1000". Signs are refused as well, so "-25/-1" is not read as 25, and "25" without a
    // denominator doesn't count.
    TRatio frameRate {};
    // True when the average strays from the base rate: 7213/301 is about 24 pictures a second
    // against a base of 60. Small differences don't count, as with the phone's 29.98 against 30,
    // and neither does a base of exactly twice the average in interlaced video, 50 against 25.
    bool variableRate = false;
    // For this and the names below, an empty string means not stated. The prober's own "unknown"
    // is expected to become empty too. A name with unexpected characters is dropped whole, not
    // trimmed: "tt,scale=9999:9999" gives an empty field order, not "tt".
    const char *fieldOrder = "";
    const char *colorTransfer = "";
    const char *colorPrimaries = "";
    const char *colorSpace = "";
    const char *colorRange = "";
    const char *pixelFormat = "";
    // Set by the presence of a sound stream, whatever is known about it. A stream whose channel
    // count is "six" still gives true here, with soundChannels left at 0.
    bool hasSound = false;
    // The count of the chosen sound stream, not a sum or a maximum over several. Zero means
    // unknown, which is also what a count of 1e9 becomes.
    int soundChannels = 0;
    // Seconds, with -1 for unknown. The container's length comes first (12.423 over the video
    // stream's 12.4), then the video's (8.5 over the sound's 9.0), then the sound's (181.5 for the
    // MP3). Negative, "nan" and overflowing values such as "1e400" are passed over.
    double duration = -1;
};

// One report and what must come of it. The tables below share this type, so a new shape of input
// needs a new row and no new test code.
struct TProbedCase
{
    // Becomes the last part of the test's name. GoogleTest accepts letters, digits and underscores
    // there and wants each name once within an instantiation, so spaces or dashes are not possible
    // here, unlike in the tables of the plain tests further down.
    const char *name;
    const char *json;
    // Without a value the report must be refused outright. That is different from an empty
    // TExpected, which demands a result whose fields hold their defaults.
    std::optional<TExpected> expected;
};

// Keeps the listing and the failure messages to the case's name. It has to share the unnamed
// namespace with TProbedCase for GoogleTest to find it.
void PrintTo(const TProbedCase &c, std::ostream *os)
{
    *os << c.name;
}

// Passed to the instantiations so that a test is called after its case, for example
// ReadFromTheProbersJson/HlgHdr, instead of after its position, which would shift whenever a row
// is inserted.
std::string CaseName(const ::testing::TestParamInfo<TProbedCase> &info)
{
    return info.param.name;
}

// Holds no state; it ties the parameter type to the single test body, which the three
// instantiations below run over their own tables.
class InputProperties : public ::testing::TestWithParam<TProbedCase>
{
};

// Checks each field named in TExpected, including those a case leaves out, so an unexpected value
// in a field the case doesn't mention fails as well. Stream numbers, track lists and bit rates are
// not compared here; the later tests cover them.
TEST_P(InputProperties, ReadFromTheProbersJson)
{
    const TProbedCase &c = GetParam();
    const std::optional<TInputProperties> read = ParseProbedInput(QByteArray(c.json));
    // This must stop the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    // Both are empty at this point, as the check above has shown, so the refusal was the whole
    // expectation.
    if (!c.expected)
        return;
    const TExpected &e = *c.expected;
    EXPECT_EQ(read->hasVideo, e.hasVideo);
    EXPECT_EQ(read->width, e.width);
    EXPECT_EQ(read->height, e.height);
    // The ratio's own equality decides here and for the frame rate.
    EXPECT_EQ(read->pixelShape, e.pixelShape);
    EXPECT_EQ(read->rotation, e.rotation);
    EXPECT_EQ(read->frameRate, e.frameRate);
    EXPECT_EQ(read->variableRate, e.variableRate);
    // A null QString and an empty one compare equal to an empty Latin-1 string, so the parser is
    // free to leave a missing name in either state.
    EXPECT_EQ(read->fieldOrder, QLatin1String(e.fieldOrder));
    EXPECT_EQ(read->colorTransfer, QLatin1String(e.colorTransfer));
    EXPECT_EQ(read->colorPrimaries, QLatin1String(e.colorPrimaries));
    EXPECT_EQ(read->colorSpace, QLatin1String(e.colorSpace));
    EXPECT_EQ(read->colorRange, QLatin1String(e.colorRange));
    EXPECT_EQ(read->pixelFormat, QLatin1String(e.pixelFormat));
    EXPECT_EQ(read->hasSound, e.hasSound);
    EXPECT_EQ(read->soundChannels, e.soundChannels);
    // Allows the last few bits to differ, since the length may be converted from text such as
    // "5423.120000" while the expectation is a literal in the source.
    EXPECT_DOUBLE_EQ(read->duration, e.duration);
}

// A phone held upright: the coded picture is landscape, the display matrix turns it. The prober
// prints the matrix's angle counter-clockwise.
const char kPhoneTurned[] = R"({
    "streams": [
        {
            "index": 0, "codec_name": "h264", "codec_type": "video",
            "width": 1920, "height": 1080,
            "sample_aspect_ratio": "1:1", "display_aspect_ratio": "16:9",
            "pix_fmt": "yuv420p", "color_range": "tv", "color_space": "bt709",
            "color_transfer": "bt709", "color_primaries": "bt709",
            "field_order": "progressive",
            "r_frame_rate": "30/1", "avg_frame_rate": "16860000/562361",
            "duration": "12.400000",
            "disposition": { "default": 1, "attached_pic": 0 },
            "tags": { "language": "und", "handler_name": "Core Media Video" },
            "side_data_list": [
                { "side_data_type": "Display Matrix",
                  "displaymatrix": "\n00000000:            0       65536           0\n",
                  "rotation": -90 }
            ]
        },
        {
            "index": 1, "codec_name": "aac", "codec_type": "audio",
            "sample_rate": "44100", "channels": 2, "channel_layout": "stereo",
            "duration": "12.423000"
        }
    ],
    "format": { "filename": "file:IMG_0042.MOV", "nb_streams": 2, "duration": "12.423000" }
})";

// Well-formed reports, each about one property. Two rows hold the length check between them. In
// TransportStreamWhoseTimesJumped, 836224 bytes * 8 / 384000 is about 17 s against a stated 36004
// s, so the length is dropped. In StatedRatesOverTheRealOneKeepTheLength, 150000000 bytes at the
// stated 9992000 bit/s would last about 120 s against a stated 600 s, and the length stays. A
// tighter tolerance in the parser would lose the length of ordinary DVDs.
const TProbedCase kShapes[] = {
    { "PhoneTurnedClockwise", kPhoneTurned,
      TExpected { .width = 1920,
                  .height = 1080,
                  .rotation = 90,
                  .frameRate = { 16860000, 562361 },
                  .fieldOrder = "progressive",
                  .colorTransfer = "bt709",
                  .colorPrimaries = "bt709",
                  .colorSpace = "bt709",
                  .colorRange = "tv",
                  .pixelFormat = "yuv420p",
                  .hasSound = true,
                  .soundChannels = 2,
                  .duration = 12.423 } },
    { "TurnedCounterClockwise",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,"avg_frame_rate":"25/1",
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":90}]}]})",
      TExpected { .width = 640, .height = 360, .rotation = 270, .frameRate = { 25, 1 } } },
    { "TurnedUpsideDown",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":-180}]}]})",
      TExpected { .width = 640, .height = 360, .rotation = 180 } },
    // A newer prober prints the angle with decimals; a float matrix may miss it by a hair.
    { "AngleWithDecimals",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":-89.99}]}]})",
      TExpected { .width = 640, .height = 360, .rotation = 90 } },
    // An odd angle is shown on a picture of the same size.
    { "OddAngle",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":-45}]}]})",
      TExpected { .width = 640, .height = 360, .rotation = 0 } },
    // Other side data first; the older clockwise tag, and the matrix before the tag.
    { "OlderRotateTag",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,
          "side_data_list":[{"side_data_type":"Spherical Mapping"}],
          "tags":{"rotate":"90"}}]})",
      TExpected { .width = 640, .height = 360, .rotation = 90 } },
    { "MatrixBeforeTag",
      R"({"streams":[{"codec_type":"video","width":640,"height":360,"tags":{"rotate":"90"},
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":90}]}]})",
      TExpected { .width = 640, .height = 360, .rotation = 270 } },
    { "PortraitCoded",
      R"({"streams":[{"codec_type":"video","width":1080,"height":1920,"sample_aspect_ratio":"1:1",
          "avg_frame_rate":"30/1","r_frame_rate":"30/1"}],"format":{"duration":"3.5"}})",
      TExpected { .width = 1080, .height = 1920, .frameRate = { 30, 1 }, .duration = 3.5 } },
    { "DvdAnamorphicInterlaced5Point1",
      R"json({"streams":[
          {"codec_name":"mpeg2video","codec_type":"video","width":720,"height":576,
           "sample_aspect_ratio":"64:45","display_aspect_ratio":"16:9","pix_fmt":"yuv420p",
           "color_range":"tv","color_space":"unknown","color_transfer":"unknown",
           "color_primaries":"unknown","field_order":"tt",
           "r_frame_rate":"25/1","avg_frame_rate":"25/1"},
          {"codec_name":"ac3","codec_type":"audio","channels":6,"channel_layout":"5.1(side)"}],
          "format":{"format_name":"mpeg","duration":"5423.120000"}})json",
      TExpected { .width = 720,
                  .height = 576,
                  .pixelShape = { 64, 45 },
                  .frameRate = { 25, 1 },
                  .fieldOrder = "tt",
                  .colorRange = "tv",
                  .pixelFormat = "yuv420p",
                  .hasSound = true,
                  .soundChannels = 6,
                  .duration = 5423.12 } },
    // Times that jumped ten hours ahead: 836 kB at the 384 kbit/s its sound states lasts 17 s,
    // not 36,004; the length is unknown rather than a bound that holds nothing back.
    { "TransportStreamWhoseTimesJumped",
      R"({"streams":[
          {"codec_type":"video","width":320,"height":240,"r_frame_rate":"25/1",
           "avg_frame_rate":"25/1","field_order":"progressive","duration":"36003.960000"},
          {"codec_type":"audio","channels":1,"bit_rate":"384000","duration":"36003.956733"}],
          "format":{"format_name":"mpegts","duration":"36003.970911","size":"836224"}})",
      TExpected { .width = 320,
                  .height = 240,
                  .frameRate = { 25, 1 },
                  .fieldOrder = "progressive",
                  .hasSound = true,
                  .soundChannels = 1 } },
    // A stated rate far over the real one (a DVD's maximum) still leaves the length as it is.
    { "StatedRatesOverTheRealOneKeepTheLength",
      R"({"streams":[
          {"codec_type":"video","width":720,"height":576,"r_frame_rate":"25/1",
           "avg_frame_rate":"25/1","field_order":"progressive","bit_rate":"9800000"},
          {"codec_type":"audio","channels":2,"bit_rate":"192000"}],
          "format":{"format_name":"mpeg","duration":"600.0","size":"150000000"}})",
      TExpected { .width = 720,
                  .height = 576,
                  .frameRate = { 25, 1 },
                  .fieldOrder = "progressive",
                  .hasSound = true,
                  .soundChannels = 2,
                  .duration = 600 } },
    // Broadcast fields: the base rate is the field rate, twice the picture rate.
    { "FieldRateIsNotVariable",
      R"({"streams":[{"codec_type":"video","width":1920,"height":1080,"field_order":"bb",
          "r_frame_rate":"50/1","avg_frame_rate":"25/1","sample_aspect_ratio":"0:1"}]})",
      TExpected { .width = 1920, .height = 1080, .frameRate = { 25, 1 }, .fieldOrder = "bb" } },
    { "HlgHdr",
      R"({"streams":[{"codec_name":"hevc","codec_type":"video","width":3840,"height":2160,
          "pix_fmt":"yuv420p10le","color_range":"tv","color_space":"bt2020nc",
          "color_transfer":"arib-std-b67","color_primaries":"bt2020",
          "avg_frame_rate":"60000/1001","r_frame_rate":"60000/1001"}]})",
      TExpected { .width = 3840,
                  .height = 2160,
                  .frameRate = { 60000, 1001 },
                  .colorTransfer = "arib-std-b67",
                  .colorPrimaries = "bt2020",
                  .colorSpace = "bt2020nc",
                  .colorRange = "tv",
                  .pixelFormat = "yuv420p10le" } },
    { "PqHdr",
      R"({"streams":[{"codec_name":"hevc","codec_type":"video","width":3840,"height":1600,
          "pix_fmt":"yuv420p10le","color_range":"tv","color_space":"bt2020nc",
          "color_transfer":"smpte2084","color_primaries":"bt2020","field_order":"unknown",
          "avg_frame_rate":"24000/1001"}]})",
      TExpected { .width = 3840,
                  .height = 1600,
                  .frameRate = { 24000, 1001 },
                  .colorTransfer = "smpte2084",
                  .colorPrimaries = "bt2020",
                  .colorSpace = "bt2020nc",
                  .colorRange = "tv",
                  .pixelFormat = "yuv420p10le" } },
    // A screen recording: pictures only when something moves.
    { "VariableRate",
      R"({"streams":[{"codec_type":"video","width":1280,"height":720,
          "r_frame_rate":"60/1","avg_frame_rate":"7213/301"}]})",
      TExpected {
          .width = 1280, .height = 720, .frameRate = { 7213, 301 }, .variableRate = true } },
    { "AverageUnknownBaseRateUsed",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "r_frame_rate":"50/2","avg_frame_rate":"0/0"}]})",
      TExpected { .width = 320, .height = 240, .frameRate = { 25, 1 } } },
    // An MP3 with its cover: the cover is no video.
    { "SoundWithCoverArt",
      R"({"streams":[
          {"codec_name":"mp3","codec_type":"audio","channels":2,"duration":"181.5"},
          {"codec_name":"mjpeg","codec_type":"video","width":500,"height":500,
           "disposition":{"default":0,"attached_pic":1}}],
          "format":{"duration":"N/A"}})",
      TExpected { .hasVideo = false, .hasSound = true, .soundChannels = 2, .duration = 181.5 } },
    // A cover before the real video (an M4V from a shop).
    { "CoverBeforeTheVideo",
      R"({"streams":[
          {"codec_name":"png","codec_type":"video","width":600,"height":600,
           "disposition":{"attached_pic":1}},
          {"codec_name":"h264","codec_type":"video","width":1280,"height":534,
           "avg_frame_rate":"24/1","duration":"95.0"},
          {"codec_name":"aac","codec_type":"audio","channels":6},
          {"codec_name":"ac3","codec_type":"audio","channels":2}]})",
      TExpected { .width = 1280,
                  .height = 534,
                  .frameRate = { 24, 1 },
                  .hasSound = true,
                  .soundChannels = 6,
                  .duration = 95.0 } },
    { "SoundOnlyOfUnknownLength",
      R"({"streams":[{"codec_type":"audio","channels":1}],"format":{}})",
      TExpected { .hasVideo = false, .hasSound = true, .soundChannels = 1 } },
    { "SubtitlesOnly", R"({"streams":[{"codec_type":"subtitle","codec_name":"subrip"}]})",
      TExpected { .hasVideo = false } },
};

// The first argument is a prefix and has to differ between instantiations of the same suite; that
// is why the two below are called differently. A table without such a line is never run.
INSTANTIATE_TEST_SUITE_P(InputProperties, InputProperties, ::testing::ValuesIn(kShapes), CaseName);

// What the prober prints for a file it cannot read, and text that is no report at all.
const TProbedCase kUnreadable[] = {
    { "Empty", "", std::nullopt },
    { "QuietFailure", "{\n\n}\n", std::nullopt },
    { "NotJson", "Invalid data found when processing input", std::nullopt },
    { "CutShort", R"({"streams":[{"codec_type":"video","width":320)", std::nullopt },
    { "Array", R"([{"codec_type":"video"}])", std::nullopt },
    { "NoStreams", R"({"format":{"duration":"2.0"}})", std::nullopt },
    { "EmptyStreams", R"({"streams":[],"format":{"duration":"2.0"}})", std::nullopt },
    { "StreamsNotAList", R"({"streams":{"codec_type":"video"}})", std::nullopt },
    { "StreamsNotObjects", R"({"streams":[1,"video",null,[]]})", std::nullopt },
};

// These cases all expect a refusal. The border with kShapes is whether the list holds at least one
// stream object: SubtitlesOnly has one and gives a result without video or sound, while an empty
// list, or one holding just numbers, texts and nulls, gives none.
INSTANTIATE_TEST_SUITE_P(InputPropertiesUnreadable, InputProperties,
                         ::testing::ValuesIn(kUnreadable), CaseName);

// Values out of range or of the wrong type count as not stated; none may crash or overflow.
const TProbedCase kHostile[] = {
    { "HugeAndNegativeSizes",
      R"({"streams":[{"codec_type":"video","width":1e300,"height":-5,
          "sample_aspect_ratio":"9223372036854775807:1","avg_frame_rate":"1/0",
          "r_frame_rate":"99999999999999999999/1"}]})",
      TExpected {} },
    { "HalfASize", R"({"streams":[{"codec_type":"video","width":640}]})", TExpected {} },
    { "FractionalAndTextSizes",
      R"({"streams":[{"codec_type":"video","width":320.5,"height":"240"}]})", TExpected {} },
    { "SizeAsText", R"({"streams":[{"codec_type":"video","width":"320","height":"240"}]})",
      TExpected { .width = 320, .height = 240 } },
    { "SizeBeyondAnyPicture",
      R"({"streams":[{"codec_type":"video","width":2147483647,"height":2147483647}]})",
      TExpected {} },
    { "ShapesAndRatesOutOfReason",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "sample_aspect_ratio":"1000:1","avg_frame_rate":"1000000/1","r_frame_rate":"1/1000"}]})",
      TExpected { .width = 320, .height = 240 } },
    { "NegativeAndSignedRatios",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "sample_aspect_ratio":"-64:45","avg_frame_rate":"-25/-1","r_frame_rate":"25"}]})",
      TExpected { .width = 320, .height = 240 } },
    { "AnglesOutOfReason",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":1e308}],
          "tags":{"rotate":"90"}}]})",
      TExpected { .width = 320, .height = 240 } },
    { "AngleAsTextAndTagNotANumber",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "side_data_list":[{"side_data_type":"Display Matrix","rotation":"nan"}],
          "tags":{"rotate":"inf"}}]})",
      TExpected { .width = 320, .height = 240 } },
    { "WrongTypesEverywhere",
      R"({"streams":[{"codec_type":"video","width":[320],"height":{"v":240},
          "sample_aspect_ratio":16,"avg_frame_rate":25,"field_order":1,"pix_fmt":true,
          "side_data_list":{"rotation":-90},"tags":["rotate",90],"disposition":"attached"},
          {"codec_type":"audio","channels":"six"}],"format":[]})",
      TExpected { .hasSound = true } },
    // Names go no further than this parse, but only plain ones are kept.
    { "NamesWithCommandText",
      R"({"streams":[{"codec_type":"video","width":320,"height":240,
          "field_order":"tt,scale=9999:9999","color_transfer":"smpte2084 -vf x",
          "color_primaries":"bt2020'","color_space":"bt2020nc\n",
          "color_range":"tvtvtvtvtvtvtvtvtvtvtvtvtvtvtvtvtv","pix_fmt":"yuv420p;rm"}]})",
      TExpected { .width = 320, .height = 240 } },
    { "ChannelsAndLengthsOutOfReason",
      R"({"streams":[{"codec_type":"audio","channels":1e9,"duration":"-3"},
          {"codec_type":"video","width":320,"height":240,"duration":"1e400"}],
          "format":{"duration":"nan"}})",
      TExpected { .width = 320, .height = 240, .hasSound = true } },
    { "LengthFromTheVideoWhenTheContainerHasNone",
      R"({"streams":[{"codec_type":"audio","channels":2,"duration":"9.0"},
          {"codec_type":"video","width":320,"height":240,"duration":"8.5"}],
          "format":{"duration":"N/A"}})",
      TExpected {
          .width = 320, .height = 240, .hasSound = true, .soundChannels = 2, .duration = 8.5 } },
};

// Unlike the unreadable ones, these reports must still be accepted: a bad value costs its own
// field and leaves the rest alone. The size shows how fine the line is. "320" and "240" as text
// are read as 320 by 240, but 320.5 beside "240" loses both sides, because half a size is of no
// use.
INSTANTIATE_TEST_SUITE_P(InputPropertiesHostile, InputProperties, ::testing::ValuesIn(kHostile),
                         CaseName);

// A report cut anywhere, as a prober killed mid-way leaves it: either a whole report or none,
// never a crash.
TEST(InputPropertiesCut, AReportCutAtEveryByteIsReadOrRefused)
{
    // The turned phone is used because it nests lists and objects several levels deep, so the cuts
    // fall inside strings, numbers and side data alike.
    const QByteArray whole(kPhoneTurned);
    // Starts with the empty text and stops one byte short of the whole, where just the closing
    // brace of the outer object is missing. No shorter part of a JSON object is itself complete,
    // so a refusal is right at each length.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const std::optional<TInputProperties> read = ParseProbedInput(whole.left(length));
        // A partial result would be worse than none: a cut after the first stream, for instance,
        // would otherwise pass for a file without sound.
        EXPECT_FALSE(read.has_value()) << "cut at " << length;
    }
    // The counterpart to the loop, which a parser that refused everything would also pass. The
    // angle comes from deep inside the report, so it shows that the uncut text was really read.
    const std::optional<TInputProperties> read = ParseProbedInput(whole);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rotation, 90);
}

} // namespace

namespace {

// Which streams are converted, when an input has several.
TEST(InputPropertiesChoice, TheFlaggedThenTheLargestPictureTheFlaggedThenTheFrenchTrack)
{
    // Builds one video stream as JSON. The height is fixed, so a larger width also means a larger
    // picture. The arguments are numbers and fill the markers from the lowest up, so the order of
    // the arg calls has to match %1 to %4.
    const auto video = [](int index, int width, int flag, int cover = 0) {
        return QStringLiteral("{\"index\":%1,\"codec_type\":\"video\",\"width\":%2,\"height\":100,"
                              "\"disposition\":{\"default\":%3,\"attached_pic\":%4}}")
            .arg(index)
            .arg(width)
            .arg(flag)
            .arg(cover);
    };
    // The same for sound. The channel count is fixed at 2, which leaves the default flag, the
    // language and the position as what can decide the choice.
    const auto sound = [](int index, const char *language, int flag) {
        return QStringLiteral("{\"index\":%1,\"codec_type\":\"audio\",\"channels\":2,"
                              "\"disposition\":{\"default\":%2},\"tags\":{\"language\":\"%3\"}}")
            .arg(index)
            .arg(flag)
            .arg(QLatin1String(language));
    };
    // Each row sets one rule against another. For video, a cover is ruled out first, even at 3000
    // wide and flagged; then the default flag beats size; then the larger width wins, and the
    // earlier stream on a tie. For sound the flag beats French, French beats other languages, and
    // position settles the rest. "fre", "fra" and "fr" all count as French.
    const struct
    {
        const char *name;
        QStringList streams;
        // Values of "index" in the report, with -1 for no such stream. In these rows the index
        // equals the stream's place in the list.
        int videoStream, soundStream;
        // The chosen track's code exactly as the file states it, so "fra" is not turned into
        // "fre".
        const char *language;
    } cases[] = {
        { "largest", { video(0, 160, 0), video(1, 320, 0) }, 1, -1, "" },
        { "first_of_equal", { video(0, 320, 0), video(1, 320, 0) }, 0, -1, "" },
        { "flagged_over_larger", { video(0, 320, 0), video(1, 160, 1) }, 1, -1, "" },
        { "never_a_cover", { video(0, 3000, 1, 1), video(1, 160, 0) }, 1, -1, "" },
        { "only_a_cover", { sound(0, "eng", 0), video(1, 3000, 1, 1) }, -1, 0, "eng" },
        { "french", { video(0, 320, 0), sound(1, "eng", 0), sound(2, "fre", 0) }, 0, 2, "fre" },
        { "fra_and_fr",
          { sound(0, "deu", 0), sound(1, "fra", 0), sound(2, "fr", 0) },
          -1,
          1,
          "fra" },
        { "flagged_over_french", { sound(0, "fre", 0), sound(1, "eng", 1) }, -1, 1, "eng" },
        { "french_among_flagged", { sound(0, "eng", 1), sound(1, "fre", 1) }, -1, 1, "fre" },
        { "first", { sound(0, "eng", 0), sound(1, "deu", 0) }, -1, 0, "eng" },
    };
    for (const auto &c : cases) {
        // Joins the ready-made stream objects into the smallest report that is accepted: there is
        // no "format" part here.
        const QByteArray json = "{\"streams\":[" + c.streams.join(',').toUtf8() + "]}";
        const std::optional<TInputProperties> read = ParseProbedInput(json);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->videoStream, c.videoStream) << c.name;
        // The flag and the number have to agree, since code may ask either one. With a cover as
        // the only picture both say that there is no video.
        EXPECT_EQ(read->hasVideo, c.videoStream >= 0) << c.name;
        EXPECT_EQ(read->soundStream, c.soundStream) << c.name;
        EXPECT_EQ(read->soundLanguage, QString::fromLatin1(c.language)) << c.name;
        // Counts the descriptions that contain "audio", which the sound helper always writes and
        // the video helper never does. All tracks count here, not just the chosen one.
        EXPECT_EQ(read->soundTracks, c.streams.filter("audio").size()) << c.name;
    }
    // A photo's demuxer says it is one picture.
    EXPECT_TRUE(ParseProbedInput("{\"format\":{\"format_name\":\"image2\"},\"streams\":["
                                 + video(0, 320, 0).toUtf8() + "]}")
                    ->stillPicture);
    // The demuxers for single image formats carry names ending in "_pipe", so "image2" is not the
    // only name to recognise.
    EXPECT_TRUE(ParseProbedInput("{\"format\":{\"format_name\":\"png_pipe\"},\"streams\":["
                                 + video(0, 320, 0).toUtf8() + "]}")
                    ->stillPicture);
    // The stream is the same as in the two checks above. The container's name alone makes the
    // difference, so a film is not mistaken for a photo.
    EXPECT_FALSE(ParseProbedInput("{\"format\":{\"format_name\":\"mov,mp4,m4a\"},\"streams\":["
                                  + video(0, 320, 0).toUtf8() + "]}")
                     ->stillPicture);
}

} // namespace

namespace {

// The video's own rate: its stream's, Matroska's statistics tag, else the file's less the sound's
// when nothing else shares it.
TEST(InputVideoRate, FromTheStreamTheTagOrTheWholeFile)
{
    // Rows go from the best source to the worst. In stream_rate the video's own 498765 wins over
    // the file's 640000. In whole_file_less_sound, 596000 - 96000 leaves 500000. In
    // another_stream_shares_the_file, 692000 less both sounds would also leave 500000, yet 0 is
    // expected, because the subtraction is tried with one sound at most.
    const struct
    {
        const char *name;
        const char *json;
        // Thousands of bits a second, rounded to the nearest: 498765 gives 499. Zero means
        // unknown, which is also the answer to negative, huge or non-numeric rates.
        qint64 kbps;
    } cases[] = {
        { "stream_rate",
          R"({"streams":[{"codec_type":"video","width":640,"height":360,"bit_rate":"498765"},
              {"codec_type":"audio","channels":2,"bit_rate":"128000"}],
              "format":{"bit_rate":"640000"}})",
          499 },
        { "matroska_tag",
          R"({"streams":[{"codec_type":"video","width":640,"height":360,"tags":{"BPS":"750000"}}],
              "format":{"bit_rate":"900000"}})",
          750 },
        { "whole_file_less_sound",
          R"({"streams":[{"codec_type":"video","width":640,"height":360},
              {"codec_type":"audio","channels":2,"bit_rate":"96000"}],
              "format":{"bit_rate":"596000"}})",
          500 },
        { "whole_file_no_sound",
          R"({"streams":[{"codec_type":"video","width":640,"height":360}],
              "format":{"bit_rate":"300000"}})",
          300 },
        // The sound's rate unknown, or a third stream: the whole file says nothing of the video.
        { "sound_rate_unknown",
          R"({"streams":[{"codec_type":"video","width":640,"height":360},
              {"codec_type":"audio","channels":2}],"format":{"bit_rate":"596000"}})",
          0 },
        { "another_stream_shares_the_file",
          R"({"streams":[{"codec_type":"video","width":640,"height":360},
              {"codec_type":"audio","channels":2,"bit_rate":"96000"},
              {"codec_type":"audio","channels":2,"bit_rate":"96000"}],
              "format":{"bit_rate":"692000"}})",
          0 },
        { "nonsense_rates",
          R"({"streams":[{"codec_type":"video","width":640,"height":360,"bit_rate":"-5"}],
              "format":{"bit_rate":"1e300"}})",
          0 },
        { "text_rate", R"({"streams":[{"codec_type":"video","width":640,"height":360,
              "bit_rate":"abc"}],"format":{}})",
          0 },
    };
    for (const auto &c : cases) {
        const std::optional<TInputProperties> input = ParseProbedInput(QByteArray(c.json));
        // A rate that can't be worked out must not cost the whole result, so the rows that expect
        // 0 have to be readable too.
        ASSERT_TRUE(input) << c.name;
        EXPECT_EQ(input->videoKbps, c.kbps) << c.name;
    }
}

} // namespace

// The tracks, as a failed check shows them.
static void PrintTo(const TSoundTrack &t, std::ostream *os)
{
    *os << "sound " << t.stream << ' ' << t.language.toStdString() << ' ' << t.channels << " \""
        << t.title.toStdString() << "\"" << (t.isDefault ? " default" : "");
}

// Codec and kind are printed next to each other because the kind is derived from the codec; a
// wrong classification then shows in the message. The default and forced flags appear only when
// set.
static void PrintTo(const TSubtitleTrack &t, std::ostream *os)
{
    *os << "subtitles " << t.stream << ' ' << t.language.toStdString() << ' '
        << t.codec.toStdString() << " \"" << t.title.toStdString() << "\""
        << (t.text ? " text" : " pictures") << (t.isDefault ? " default" : "")
        << (t.forced ? " forced" : "");
}

namespace {

// The prober's answer for a Matroska file made by the encoder: a French commentary in mono with a
// tab in its title and no default flag, the English 5.1 flagged default, SubRip subtitles whose
// disposition is missing, forced ASS signs tagged with the short form "en", and Blu-ray picture
// subtitles (written in by hand, the encoder cannot make them) whose title holds control and
// format characters and is too long for a label.
const char kSeveralTracks[] = R"({ "streams": [
    { "index": 0, "codec_name": "h264", "codec_type": "video", "width": 160, "height": 120,
      "sample_aspect_ratio": "1:1", "display_aspect_ratio": "4:3", "pix_fmt": "yuv444p",
      "color_range": "tv", "field_order": "progressive", "r_frame_rate": "25/1",
      "avg_frame_rate": "25/1", "start_time": "0.023000",
      "disposition": {"default": 0, "forced": 0, "attached_pic": 0},
      "tags": {"ENCODER": "Lavc59.37.100 libx264", "DURATION": "00:00:02.023000000"} },
    { "index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100",
      "channels": 1, "channel_layout": "mono", "start_time": "0.000000",
      "disposition": {"default": 0, "forced": 0, "attached_pic": 0},
      "tags": {"language": "fre", "title": "Commentaires\tdu réalisateur",
               "ENCODER": "Lavc59.37.100 aac", "DURATION": "00:00:02.023000000"} },
    { "index": 2, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100",
      "channels": 6, "channel_layout": "5.1", "start_time": "0.000000",
      "disposition": {"default": 1, "forced": 0, "attached_pic": 0},
      "tags": {"language": "eng", "ENCODER": "Lavc59.37.100 aac",
               "DURATION": "00:00:02.023000000"} },
    { "index": 3, "codec_name": "subrip", "codec_type": "subtitle", "start_time": "0.223000",
      "tags": {"language": "fra", "ENCODER": "Lavc59.37.100 subrip",
               "DURATION": "00:00:01.523000000"} },
    { "index": 4, "codec_name": "ass", "codec_type": "subtitle", "start_time": "0.223000",
      "disposition": {"default": 0, "forced": 1, "attached_pic": 0},
      "tags": {"language": "en", "title": "Signes", "ENCODER": "Lavc59.37.100 ass",
               "DURATION": "00:00:01.523000000"} },
    { "index": 5, "codec_name": "hdmv_pgs_subtitle", "codec_type": "subtitle",
      "width": 1920, "height": 1080, "start_time": "0.223000",
      "disposition": {"default": 0, "forced": 0, "attached_pic": 0},
      "tags": {"language": "fre", "DURATION": "00:00:01.523000000",
               "title": "Sous-titres\u0007 pour sourds\u200b et malentendants,\u2028 version intégrale de la nuit américaine"} }
  ],
  "format":
    { "filename": "multi.mkv", "nb_streams": 6, "format_name": "matroska,webm",
      "start_time": "0.000000", "duration": "2.023000", "size": "95180", "bit_rate": "376391" } })";

// An MP4 made by the encoder: its sound and timed-text subtitles tagged "und", and a cover.
const char kCoverAndTimedText[] = R"({ "streams": [
    { "index": 0, "codec_name": "h264", "codec_type": "video", "width": 160, "height": 120,
      "sample_aspect_ratio": "1:1", "display_aspect_ratio": "4:3", "pix_fmt": "yuv444p",
      "field_order": "progressive", "id": "0x1", "r_frame_rate": "30000/1001",
      "avg_frame_rate": "30000/1001", "start_time": "0.000000", "duration_ts": 60060,
      "duration": "2.002000", "bit_rate": "124831", "nb_frames": "60",
      "disposition": {"default": 1, "forced": 0, "attached_pic": 0},
      "tags": {"language": "und", "handler_name": "VideoHandler", "vendor_id": "[0][0][0][0]",
               "encoder": "Lavc59.37.100 libx264"} },
    { "index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100",
      "channels": 2, "channel_layout": "stereo", "id": "0x2", "start_time": "0.000000",
      "duration_ts": 88200, "duration": "2.000000", "bit_rate": "127887", "nb_frames": "88",
      "disposition": {"default": 1, "forced": 0, "attached_pic": 0},
      "tags": {"language": "und", "handler_name": "SoundHandler", "vendor_id": "[0][0][0][0]"} },
    { "index": 2, "codec_name": "mov_text", "codec_type": "subtitle", "id": "0x3",
      "start_time": "0.000000", "duration_ts": 1500000, "duration": "1.500000", "bit_rate": "138",
      "nb_frames": "5", "disposition": {"default": 1, "forced": 0, "attached_pic": 0},
      "tags": {"language": "und", "handler_name": "SubtitleHandler"} },
    { "index": 3, "codec_name": "png", "codec_type": "video", "width": 64, "height": 64,
      "sample_aspect_ratio": "1:1", "display_aspect_ratio": "1:1", "pix_fmt": "rgb24",
      "color_range": "pc", "id": "0x0", "r_frame_rate": "90000/1", "avg_frame_rate": "0/0",
      "start_time": "0.000000", "duration_ts": 180180, "duration": "2.002000",
      "disposition": {"default": 0, "forced": 0, "attached_pic": 1} }
  ],
  "format":
    { "filename": "cover.mp4", "nb_streams": 4, "format_name": "mov,mp4,m4a,3gp,3g2,mj2",
      "start_time": "0.000000", "duration": "2.002000", "size": "67528", "bit_rate": "269842" } })";

// Feeds two complete reports through the parser and compares whole lists, so a missing track, a
// swapped pair or one wrong field fails. The choice of streams is checked beside the lists: in the
// first report the English 5.1 is chosen because it is flagged, although a French track comes
// before it.
TEST(InputTracks, EverySoundAndSubtitleTrackInTheFilesOrder)
{
    const struct
    {
        const char *name;
        const char *json;
        int videoStream, soundStream, soundChannels;
        // The fields stand in the order stream, language, channels, title, default flag. The tab
        // in the commentary's title is expected as a plain blank.
        QList<TSoundTrack> sound;
        // The fields stand in the order stream, language, title, codec, text, default, forced.
        // Stream 3 has no disposition at all and is expected with both flags off. The long title
        // of stream 5 loses its control and format characters and ends in an ellipsis where it was
        // cut.
        QList<TSubtitleTrack> subtitles;
    } cases[] = {
        { "several tracks",
          kSeveralTracks,
          0,
          2,
          6,
          { { 1, QStringLiteral("fre"), 1, QStringLiteral("Commentaires du réalisateur"), false },
            { 2, QStringLiteral("eng"), 6, QString(), true } },
          { { 3, QStringLiteral("fra"), QString(), QStringLiteral("subrip"), true, false, false },
            { 4, QStringLiteral("en"), QStringLiteral("Signes"), QStringLiteral("ass"), true, false,
              true },
            { 5, QStringLiteral("fre"),
              QStringLiteral("Sous-titres pour sourds et malentendants, version intégrale\u2026"),
              QStringLiteral("hdmv_pgs_subtitle"), false, false, false } } },
        { "cover and timed text",
          kCoverAndTimedText,
          0,
          1,
          2,
          { { 1, QStringLiteral("und"), 2, QString(), true } },
          { { 2, QStringLiteral("und"), QString(), QStringLiteral("mov_text"), true, true,
              false } } },
    };
    for (const auto &c : cases) {
        // The cover in the second report is a video stream too, but it must turn up neither as the
        // chosen video nor among the tracks.
        const std::optional<TInputProperties> read = ParseProbedInput(QByteArray(c.json));
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(read->videoStream, c.videoStream) << c.name;
        EXPECT_EQ(read->soundStream, c.soundStream) << c.name;
        EXPECT_EQ(read->soundChannels, c.soundChannels) << c.name;
        // List equality includes the order, which has to be the file's own: stream 1 before stream
        // 2, even though 2 is the one chosen.
        EXPECT_EQ(read->soundTrackList, c.sound) << c.name;
        EXPECT_EQ(read->subtitleTrackList, c.subtitles) << c.name;
        // The counts are separate values and match the lists here because every track states its
        // index. OddDescriptionsStillGiveTheTrack shows a count that is higher than its list.
        EXPECT_EQ(read->soundTracks, c.sound.size()) << c.name;
        EXPECT_EQ(read->subtitleTracks, c.subtitles.size()) << c.name;
        // Checks the limit itself, apart from the expected text, so it still holds if the constant
        // and the expected title are ever changed separately. The ellipsis counts towards the
        // limit.
        for (const TSubtitleTrack &track : read->subtitleTrackList)
            EXPECT_LE(track.title.size(), kMaxTitleLength) << c.name;
    }
}

// The subtitle codecs the prober names: text ones can be written as WebVTT, the others are
// pictures.
TEST(InputTracks, TextOrPictureByCodec)
{
    // A codec with an empty name counts as not text, so a track is never offered for conversion to
    // WebVTT on a guess. A new text codec has to be added here and to the parser.
    const struct
    {
        const char *codec;
        bool text;
    } cases[] = {
        { "subrip", true },        { "ass", true },           { "ssa", true },
        { "webvtt", true },        { "mov_text", true },      { "text", true },
        { "microdvd", true },      { "subviewer", true },     { "realtext", true },
        { "dvd_subtitle", false }, { "dvb_subtitle", false }, { "hdmv_pgs_subtitle", false },
        { "xsub", false },         { "eia_608", false },      { "", false },
    };
    for (const auto &c : cases) {
        // The codec's name is pasted between quotes without escaping, so the names in the table
        // must not contain a quote or a backslash.
        const QByteArray json = QByteArrayLiteral(R"({"streams":[{"index":0,"codec_type":"video",)"
                                                  R"("width":320,"height":240},{"index":1,)"
                                                  R"("codec_type":"subtitle","codec_name":")")
            + c.codec + "\"}]}";
        const std::optional<TInputProperties> read = ParseProbedInput(json);
        ASSERT_TRUE(read.has_value()) << c.codec;
        // Stops before at(0) is called on an empty list, which Qt doesn't allow.
        ASSERT_EQ(read->subtitleTrackList.size(), 1) << c.codec;
        EXPECT_EQ(read->subtitleTrackList.at(0).text, c.text) << c.codec;
    }
}

// Titles are the file's own text: shown as a short label, never with what could break a line or
// a screen reader's reading, whatever the file holds.
TEST(InputTracks, TitlesBecomeShortPlainLabels)
{
    // Given as UTF-8 bytes so that the source file's encoding plays no part. It takes up two
    // places in a QString, since QString counts UTF-16 units.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\xac"); // two UTF-16 units
    // The length rows pin both sides of the limit. A title of exactly kMaxTitleLength units stays
    // whole; one unit more keeps kMaxTitleLength - 1 units and an ellipsis, which makes
    // kMaxTitleLength again. In the last row that cut would fall between the emoji's two units, so
    // the whole emoji goes and the label is one unit shorter than allowed.
    const struct
    {
        const char *name;
        QByteArray title; // the JSON value
        // A run of blanks and control characters shrinks to one blank and disappears at the ends,
        // which turns "  Voix" and what follows it into "Voix [31m off": the escape character
        // goes, but the printable rest of the sequence stays. A title with nothing left, or one
        // that isn't text, comes out empty.
        QString expected;
    } cases[] = {
        { "plain", R"("Commentaires")", QStringLiteral("Commentaires") },
        { "blanks and controls", R"("  Voix\u0001\u001b[31m\r\noff\u0085 ")",
          QStringLiteral("Voix [31m off") },
        { "direction marks", R"("\u202eAudio\u200f")", QStringLiteral("Audio") },
        { "only controls", R"("\u0000\u0007\t")", QString() },
        { "not a text", "42", QString() },
        { "a list", R"(["a"])", QString() },
        { "exactly the length", '"' + QByteArray(kMaxTitleLength, 'a') + '"',
          QString(kMaxTitleLength, u'a') },
        { "one more", '"' + QByteArray(kMaxTitleLength + 1, 'a') + '"',
          QString(kMaxTitleLength - 1, u'a') + QChar(0x2026) },
        { "very long", '"' + QByteArray(100000, 'b') + '"',
          QString(kMaxTitleLength - 1, u'b') + QChar(0x2026) },
        // The cut never splits a character of two units.
        { "a pair across the cut",
          '"' + QByteArray(kMaxTitleLength - 2, 'c') + emoji.toUtf8() + "cc\"",
          QString(kMaxTitleLength - 2, u'c') + QChar(0x2026) },
    };
    for (const auto &c : cases) {
        // The same title is given to a sound and a subtitle track, so both kinds have to go
        // through the same cleaning.
        const QByteArray json = R"({"streams":[{"index":0,"codec_type":"video","width":320,)"
                                R"("height":240},{"index":1,"codec_type":"audio","channels":2,)"
                                R"("tags":{"title":)"
            + c.title
            + R"(}},{"index":2,"codec_type":"subtitle","codec_name":"subrip",)"
              R"("tags":{"title":)"
            + c.title + "}}]}";
        const std::optional<TInputProperties> read = ParseProbedInput(json);
        ASSERT_TRUE(read.has_value()) << c.name;
        // Even a title that is a number or a list leaves its track in place; just the label is
        // lost.
        ASSERT_EQ(read->soundTrackList.size(), 1) << c.name;
        ASSERT_EQ(read->subtitleTrackList.size(), 1) << c.name;
        EXPECT_EQ(read->soundTrackList.at(0).title, c.expected) << c.name;
        EXPECT_EQ(read->subtitleTrackList.at(0).title, c.expected) << c.name;
    }
}

// What is odd in a track's description is dropped from it, not the track itself.
TEST(InputTracks, OddDescriptionsStillGiveTheTrack)
{
    // One report with several oddities at once. The overlong language, the one holding a quote and
    // the codec name with a blank in it are dropped. A channel count given as the text "2" is
    // still read, and so is a default flag given as true.
    const std::optional<TInputProperties> read = ParseProbedInput(QByteArrayLiteral(R"({"streams":[
        {"index":0,"codec_type":"video","width":320,"height":240},
        {"index":1,"codec_type":"audio","channels":1e9,"tags":{"language":"a language too long"}},
        {"index":2,"codec_type":"audio","channels":"2","disposition":{"default":true},
         "tags":{"language":"fr\"e"}},
        {"codec_type":"audio","channels":2},
        {"index":4,"codec_type":"subtitle","codec_name":"sub rip",
         "disposition":{"forced":"1"}}]})"));
    ASSERT_TRUE(read.has_value());
    // Counts the sound streams the file has, including the one without an index, so it is one more
    // than the list below.
    EXPECT_EQ(read->soundTracks, 3);
    ASSERT_EQ(read->soundTrackList.size(), 2); // a stream without its index cannot be chosen
    // The 1e9 channels become 0, for unknown. The parentheses around the braces are needed because
    // the preprocessor would otherwise split the macro's arguments at the commas.
    EXPECT_EQ(read->soundTrackList.at(0), (TSoundTrack { 1, QString(), 0, QString(), false }));
    EXPECT_EQ(read->soundTrackList.at(1), (TSoundTrack { 2, QString(), 2, QString(), true }));
    ASSERT_EQ(read->subtitleTrackList.size(), 1);
    // The name "sub rip" is emptied, and without a codec the track can't count as text. The forced
    // flag given as the text "1" is not taken as set.
    EXPECT_EQ(read->subtitleTrackList.at(0),
              (TSubtitleTrack { 4, QString(), QString(), QString(), false, false, false }));
}

} // namespace
