/*
 * Checks the rules around an encoder run from both ends: how settings and the probed properties of
 * an input become the argument list, and how the lines the encoder prints become progress, errors
 * and write failures. The argument tests compare positions as well as values, since an option and
 * its value are neighbours in one list. Two tables drive parameterised tests, so a new rule
 * usually means a new row. The tests start no encoder themselves, and only the file size test
 * creates files, in a temporary directory.
 */
#include "DTools.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UEncoderLine.h"
#include "UOutputFile.h"
#include "UPicturePlan.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(EncoderArgs, DefaultSettings)
{
    // Without input properties there is no filter chain: the size and frame rate travel as "-s"
    // and "-r". Each path is one list element, so its spaces need no quoting.
    EXPECT_EQ(BuildEncoderArgs("/t/KWConvert.exe", "/in/a b.avi", "/out/a b.flv", {}),
              QStringList({ "/t/KWConvert.exe", "-nostdin", "-i", "file:/in/a b.avi", "-s",
                            "900x500", "-b:a", "56k", "-ar", "44100", "-b:v", "800k", "-r", "30",
                            "-f", "flv", "file:/out/a b.flv" }));
}

// With what the prober read of the input, the picture's filters stand where the size was and
// carry the rate; the sound is mixed down for the web formats.
TEST(EncoderArgs, InputPropertiesGiveThePictureFilters)
{
    // A phone's upright HDR film with surround sound, chosen so that rotation, rate, colour and
    // channels all have to change on the way to MP4.
    TInputProperties input;
    input.hasVideo = true;
    input.width = 1920;
    input.height = 1080;
    // A quarter turn makes 1920x1080 stand upright as 1080x1920, and the 900x500 box turns with
    // it. Fitting to a width of 500 gives a height of 1920 * 500 / 1080 = 888.9: MP4 takes the
    // even 888, FLV below takes 889.
    input.rotation = 90;
    input.frameRate = { 60, 1 };
    input.fieldOrder = QStringLiteral("progressive");
    // This is the HLG transfer, an HDR one: it brings the zscale step after the scaling and the
    // bt709 tags checked below.
    input.colorTransfer = QStringLiteral("arib-std-b67");
    input.hasSound = true;
    input.soundChannels = 6;
    TConversionSettings settings;
    settings.Format = TOutputFormat::MP4;
    const QStringList args
        = BuildEncoderArgs("enc", "/in/phone.mov", "/out/a.mp4", settings, input);
    EXPECT_EQ(args.mid(0, 5),
              QStringList({ "enc", "-nostdin", "-i", "file:/in/phone.mov", "-vf" }));
    // The builder must pass the plan's chain on unchanged. This comparison alone would accept any
    // chain, so the next check pins its main steps.
    EXPECT_EQ(args[5], PlanPicture(input, settings).videoFilters);
    EXPECT_TRUE(args[5].contains(",fps=30,scale=500:888,zscale")) << args[5].toStdString();
    EXPECT_EQ(args.mid(6, 8),
              QStringList({ "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace",
                            "bt709", "-color_range", "tv" }));
    EXPECT_FALSE(args.contains("-s"));
    EXPECT_FALSE(args.contains("-r"));
    const qsizetype ac = args.indexOf("-ac");
    // indexOf gives -1 when the option is missing, and the next line would then read the program's
    // name as the channel count, so the test stops here.
    ASSERT_GE(ac, 0);
    EXPECT_EQ(args[ac + 1], "2");
    EXPECT_EQ(args.back(), "file:/out/a.mp4");

    // FLV keeps its designed sound, and an SDR stereo input gets no colour tags.
    settings.Format = TOutputFormat::FLV;
    // Only the transfer and the format change. The input still has six channels, so the missing
    // "-ac" below comes from FLV and not from the sound.
    input.colorTransfer = QStringLiteral("bt709");
    const QStringList flv = BuildEncoderArgs("enc", "/in/phone.mov", "/out/a.flv", settings, input);
    EXPECT_FALSE(flv.contains("-ac"));
    EXPECT_FALSE(flv.contains("-color_trc"));
    EXPECT_TRUE(flv[5].endsWith(",fps=30,scale=500:889,setsar=1")) // no even size in FLV
        << flv[5].toStdString();
}

// Every format's codecs come after the plan's filters, with the plan's channels and no "-r"
// (the filters set the rate): AV1, the format whose arguments come only from its table row.
TEST(EncoderArgs, Av1FollowsThePlanAndItsRow)
{
    TInputProperties input;
    input.hasVideo = true;
    input.width = 1920;
    input.height = 1080;
    input.frameRate = { 60, 1 };
    input.fieldOrder = QStringLiteral("progressive");
    input.hasSound = true;
    input.soundChannels = 6;
    TConversionSettings settings;
    settings.Format = TOutputFormat::AV1;
    // Not the default of 800, so the "1500k" expected below shows that the bit rate still comes
    // from the settings. The sound rate does not: the default settings give 44100 in the first
    // test, while AV1 gets 48000.
    settings.BitRate = QStringLiteral("1500");
    const QStringList args = BuildEncoderArgs("enc", "/in/a.mkv", "/out/a.webm", settings, input);
    const QString filters = PlanPicture(input, settings).videoFilters;
    EXPECT_TRUE(filters.contains(",fps=30,scale=888:500")) << filters.toStdString();
    // The whole list is compared, so an option added, dropped or moved for AV1 fails here. The
    // unrotated picture fits the box by its height: 1920 * 500 / 1080 = 888.9, brought down to the
    // even 888.
    EXPECT_EQ(args,
              QStringList({ "enc",
                            "-nostdin",
                            "-i",
                            "file:/in/a.mkv",
                            "-vf",
                            filters,
                            "-c:v",
                            "libsvtav1",
                            "-preset",
                            "10",
                            "-svtav1-params",
                            "overshoot-pct=0",
                            "-pix_fmt",
                            "yuv420p",
                            "-b:v",
                            "1500k",
                            "-c:a",
                            "libopus",
                            "-b:a",
                            "96k",
                            "-ac",
                            "2",
                            "-ar",
                            "48000",
                            "-sn",
                            "-f",
                            "webm",
                            "file:/out/a.webm" }));
}

struct SettingsCase
{
    // The table fills this by position: frame rate, sound rate, bit rate, width, height. The first
    // three are all texts, so swapping those fields in the settings type would still compile and
    // put values under the wrong options. The format is left at its default.
    TConversionSettings settings;
    const char *size, *rate, *bitrate, *fps;
};

class EncoderArgsTable : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(EncoderArgsTable, SettingsLandInTheirPlaces)
{
    const SettingsCase &c = GetParam();
    const QStringList args = BuildEncoderArgs("enc", "-in", "o:ut", c.settings);
    // The checks below read fixed positions up to 16, so a list of another length must end the
    // test before them.
    ASSERT_EQ(args.size(), 17);
    EXPECT_EQ(args[3], "file:-in"); // never an option, never a protocol
    EXPECT_EQ(args[5], c.size);
    EXPECT_EQ(args[9], c.rate);
    EXPECT_EQ(args[11], c.bitrate);
    EXPECT_EQ(args[13], c.fps);
    EXPECT_EQ(args[16], "file:o:ut");
}

// Values are written as given, with no range check: a width of -100 comes out as "-100x500".
INSTANTIATE_TEST_SUITE_P(
    Table, EncoderArgsTable,
    testing::Values(
        SettingsCase { { "30", "32", "800", 900, 500 }, "900x500", "32000", "800k", "30" },
        SettingsCase {
            { "29.97", "384", "2376", 640, 360 }, "640x360", "384000", "2376k", "29.97" },
        SettingsCase { { "", "", "", 900, 500 }, "900x500", "000", "k", "" },
        SettingsCase { { "25", "48", "100", -100, 500 }, "-100x500", "48000", "100k", "25" }));

// The rate is converted as text, not as a number: "48" gets three zeros, "44.1" gives 44100, but
// "44.10", the same number, just gets the zeros and becomes "44.10000".
TEST(EncoderArgs, SoundRateArgument)
{
    EXPECT_EQ(SoundRateArgument("44.1"), "44100");
    EXPECT_EQ(SoundRateArgument("48"), "48000");
    EXPECT_EQ(SoundRateArgument("128"), "128000");
    EXPECT_EQ(SoundRateArgument("44.10"), "44.10000");
    EXPECT_EQ(SoundRateArgument(""), "000");
}

struct LineCase
{
    const char *line;
    TEncoderLine::Kind kind;
    // The size as the encoder wrote it, kept apart from its value: "abc" stays here while the
    // value is 0.
    const char *numberText;
    qint64 value;
    const char *error;
};

class EncoderLines : public testing::TestWithParam<LineCase>
{
};

TEST_P(EncoderLines, Classified)
{
    const LineCase &c = GetParam();
    // The second argument is the input as the encoder names it, "file:" included. It decides
    // whether "Invalid data found" condemns the input or only reports a damaged stream.
    const TEncoderLine parsed = ParseEncoderLine(QString::fromUtf8(c.line), "file:/in/x.avi");
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.numberText, QString::fromUtf8(c.numberText)) << c.line;
    EXPECT_EQ(parsed.value, c.value) << c.line;
    EXPECT_EQ(parsed.error, QString::fromUtf8(c.error)) << c.line;
}

using K = TEncoderLine::Kind;
// The size is taken as printed, whether the unit is kB, KiB or kb: 1234KiB still gives 1234. A
// size without such a unit is a kind of its own, even when the line goes on with "Unknown format".
// "Invalid data found" is an error only after the input's own name; in a decoding message the line
// is Other. The system's refusals count when they end the line, so the same words followed by ",
// said someone" are Other.
INSTANTIATE_TEST_SUITE_P(
    Table, EncoderLines,
    testing::Values(
        LineCase { "frame=  250 fps= 25 q=2.0 size=    1234kB time=10.0 bitrate= 123.4kbits/s    ",
                   K::Progress, "1234", 1234, "" },
        LineCase {
            "frame=  250 fps=0.0 q=-1.0 size=    1234KiB time=00:00:10.00 bitrate=1.0kbits/s",
            K::Progress, "1234", 1234, "" },
        LineCase { "frame=  250 fps=0.0 q=-1.0 Lsize=    5005KiB time=00:00:10.00", K::Progress,
                   "5005", 5005, "" },
        LineCase { "size=\t 77kb", K::Progress, "77", 77, "" },
        LineCase { "size=abc kB", K::Progress, "abc", 0, "" },
        LineCase { "size=N/A time=00:00:01.00 bitrate=N/A speed=1x", K::SizeWithoutUnit, "", 0,
                   "" },
        LineCase { "size=    1234 bytes Unknown format", K::SizeWithoutUnit, "", 0, "" },
        LineCase { "file:/in/x.avi: Invalid data found when processing input", K::Error, "", 0,
                   "Format inconnu !" },
        LineCase { "Error while decoding stream #0:1: Invalid data found when processing input",
                   K::Other, "", 0, "" },
        LineCase { "Unknown format", K::Error, "", 0, "Format inconnu !" },
        LineCase { "Unsupported codec (id=1) for input stream #0", K::Error, "", 0,
                   "Codec non supporté" },
        LineCase { "Decoder (codec none) not found for input stream #0:0", K::Error, "", 0,
                   "Codec non supporté" },
        LineCase { "Unknown encoder 'libfoo'", K::Error, "", 0, "Codec non supporté" },
        // The system's refusals, in French: the disk is full, the memory is short.
        LineCase { "[mp4 @ 0x55] Error writing trailer of file:/v/a.mp4: No space left on device",
                   K::Error, "", 0,
                   "Plus de place sur le disque : la conversion n'a pas pu écrire la vidéo." },
        LineCase { "av_interleaved_write_frame(): No space left on device", K::Error, "", 0,
                   "Plus de place sur le disque : la conversion n'a pas pu écrire la vidéo." },
        LineCase {
            "Error while filtering: Cannot allocate memory", K::Error, "", 0,
            "Mémoire insuffisante : la conversion de cette vidéo demande plus de mémoire que "
            "la machine n'en a." },
        LineCase { "[out#0/mp4 @ 0x55] Error opening output /v/a.mp4: Permission denied", K::Error,
                   "", 0, "Impossible d'écrire la vidéo : accès refusé par le système." },
        LineCase { "av_interleaved_write_frame(): Read-only file system", K::Error, "", 0,
                   "Impossible d'écrire la vidéo : le disque est en lecture seule." },
        LineCase { "av_interleaved_write_frame(): File too large", K::Error, "", 0,
                   "La vidéo dépasse la plus grande taille de fichier que ce disque accepte (4 Go "
                   "sur une clé au format FAT32)." },
        LineCase { "[mpeg @ 0x55] read error: Input/output error", K::Error, "", 0,
                   "Erreur de lecture ou d'écriture sur le disque : il est peut-être abîmé, ou a "
                   "été retiré." },
        LineCase { "No space left on device, said someone", K::Other, "", 0, "" },
        LineCase { "", K::Other, "", 0, "" }, LineCase { "Stream mapping:", K::Other, "", 0, "" }));

// A refused write is told apart from other errors, whatever the encoder's exit: its file is not
// whole.
TEST(EncoderLines, ARefusedWriteIsToldApart)
{
    const struct
    {
        const char *line;
        // A full disk is one case of a failed write, so the first row sets both flags.
        // "Input/output error" alone does not settle it: the trailer row is a failed write, the
        // read row is not.
        bool writeFailed, diskFull;
    } cases[] = {
        { "[mp4 @ 0x55] Error writing trailer of file:/v/a.mp4: No space left on device", true,
          true },
        { "av_interleaved_write_frame(): Read-only file system", true, false },
        { "av_interleaved_write_frame(): File too large", true, false },
        { "Error writing trailer of file:/v/a.mp4: Input/output error", true, false },
        // A read error of the input is no write: the file is checked as any other.
        { "[mpeg @ 0x55] read error: Input/output error", false, false },
        { "Error while filtering: Cannot allocate memory", false, false },
        { "Unknown format", false, false },
    };
    for (const auto &c : cases) {
        const TEncoderLine parsed = ParseEncoderLine(QString::fromUtf8(c.line), "file:/in/x.avi");
        EXPECT_EQ(parsed.writeFailed, c.writeFailed) << c.line;
        EXPECT_EQ(parsed.diskFull, c.diskFull) << c.line;
    }
}

// A thousand bytes make one unit here, not 1024, and the rest is dropped: 1999 gives 1. 5 GiB is
// 5368709120 bytes and gives 5368709; a size cut to 32 bits would give 1073741 instead.
TEST(FileSize, ThousandsOfBytesRoundedDownAndBeyondTwoGiB)
{
    // Removes the directory and both files when the test ends, also when an ASSERT leaves it
    // early.
    QTemporaryDir dir;
    const QString small = dir.filePath("small"), big = dir.filePath("big");
    // The product starts from a qint64 because 5 * 1024 * 1024 * 1024 overflows an int.
    for (const auto &[path, size] :
         { std::pair { small, qint64(1999) }, std::pair { big, qint64(5) * 1024 * 1024 * 1024 } }) {
        const int fd = open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0); // sparse: no disk used
        close(fd);
    }
    EXPECT_EQ(GetFileSizeKB(small), 1);
    EXPECT_EQ(GetFileSizeKB(big), qint64(5) * 1024 * 1024 * 1024 / 1000);
    // A missing file throws, so a caller can't mistake it for an empty one of size 0.
    EXPECT_THROW(GetFileSizeKB(dir.filePath("missing")), ERunTimeError);
}
