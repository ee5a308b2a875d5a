// The output formats: their names, files and encoders, and the command line each one gets.
#include "DTools.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UFormats.h"
#include "UPathRules.h"
#include "UText.h"

#include <QSet>

#include <gtest/gtest.h>

#include <climits>

// Readable texts in failures; inline, as another test file may print them too.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The store texts are distinct (checked below), so they name the formats in failures.
std::string NameOf(TOutputFormat format)
{
    // QString has its own PrintTo in this file, but SCOPED_TRACE and the << of a failed check take
    // standard text, so the store text is converted here once for the tests that trace a format.
    return FormatStoreText(format).toStdString();
}

using F = TOutputFormat;

// One expected row per format. The texts are UTF-8 char pointers; label and hint go through
// QString::fromUtf8 before they are compared, since the hints hold accented letters.
struct FactsRow
{
    F format;
    const char *store, *label, *extension, *suffix;
    QStringList nameFilters; // the save filter as the file dialog gets it
    const char *hint;
    // One inner list per stream, picture first, then sound. Names within an inner list are
    // alternatives: having one of them is enough, and the first is the one reported when none is
    // there. FLV's sound is { "libmp3lame", "adpcm_swf" }, so either will do.
    QList<QStringList> encoders;
    bool evenSize;
    // The name given to the encoder with -f. It is not always told apart by format: WEBM and AV1
    // both write "webm".
    const char *container;
};

// Pins the exact texts the user sees and the exact values the rest of the program relies on. A
// deliberate change of a label, hint or encoder has to be made in this table too.
TEST(Formats, EachFormatHasItsTextsFilesAndEncoders)
{
    // The order of the rows counts: it is compared with AllOutputFormats() at the end of the test,
    // so a new format goes at the same place in both lists.
    const FactsRow rows[] = {
        { F::FLV,
          "FLV",
          "FLV (Flash Video)",
          ".flv",
          "flv",
          { "FLV (Flash Video) (*.flv)", "Tous les fichiers (*)" },
          "Lu par les anciens lecteurs Flash ; aucun navigateur actuel ne le lit.",
          { { "flv" }, { "libmp3lame", "adpcm_swf" } },
          false,
          "flv" },
        { F::MP4,
          "MP4",
          "MP4 (H.264 + AAC)",
          ".mp4",
          "mp4",
          { "MP4 (H.264 + AAC) (*.mp4)", "Tous les fichiers (*)" },
          "Lu par tous les navigateurs et tous les téléphones.",
          { { "libx264" }, { "aac" } },
          true,
          "mp4" },
        { F::WEBM,
          "WEBM",
          "WebM (VP9 + Opus)",
          ".webm",
          "webm",
          { "WebM (VP9 + Opus) (*.webm)", "Tous les fichiers (*)" },
          "Lu par Chrome, Firefox, Edge et les versions récentes de Safari.",
          { { "libvpx-vp9" }, { "libopus" } },
          true,
          "webm" },
        { F::AV1,
          "AV1",
          "WebM (AV1 + Opus)",
          ".webm",
          "webm",
          { "WebM (AV1 + Opus) (*.webm)", "Tous les fichiers (*)" },
          "Lu par Chrome, Firefox et Edge ; par Safari seulement sur les appareils Apple qui "
          "décodent l'AV1 (iPhone 15 Pro, Mac M3 et plus récents).",
          { { "libsvtav1" }, { "libopus" } },
          true,
          "webm" },
    };
    // Gathers the formats in row order. Comparing it with AllOutputFormats() catches a format that
    // has no row here as well as a change of order.
    QList<F> listed;
    for (const FactsRow &row : rows) {
        SCOPED_TRACE(NameOf(row.format));
        listed << row.format;
        EXPECT_EQ(FormatStoreText(row.format), row.store);
        EXPECT_EQ(FormatLabel(row.format), QString::fromUtf8(row.label));
        EXPECT_EQ(FormatExtension(row.format), row.extension);
        EXPECT_EQ(FormatDefaultSuffix(row.format), row.suffix);
        // The save filter is one text holding several filters; QtNameFilters splits it into the
        // list the dialog takes, so this line checks both functions together.
        EXPECT_EQ(QtNameFilters(FormatSaveFilter(row.format)), row.nameFilters);
        EXPECT_EQ(FormatHint(row.format), QString::fromUtf8(row.hint));
        EXPECT_EQ(FormatEncoders(row.format), row.encoders);
        EXPECT_EQ(FormatNeedsEvenSize(row.format), row.evenSize);
        EXPECT_EQ(FormatContainer(row.format), row.container);
        // Round trip: what is stored for a format must read back as that same format. The
        // recognised flag has to be checked as well, because an unknown text also gives FLV, and
        // the FLV row would then pass on the format alone.
        const TStoredFormat back = FormatFromStoreText(FormatStoreText(row.format));
        EXPECT_EQ(back.format, row.format);
        EXPECT_TRUE(back.recognised);
    }
    EXPECT_EQ(AllOutputFormats(), listed); // FLV first: the design default leads the list
    EXPECT_EQ(TConversionSettings().Format, F::FLV);
}

// What every row of the table must have, whatever the format: a format added without one of
// them fails here.
TEST(Formats, EveryRowIsComplete)
{
    // Texts seen so far in the loop. Two formats with one store text could not be told apart when
    // read back, and two with one label could not be told apart by the user.
    QSet<QString> stores, labels;
    // In order: the video bit rate, the frame rate option with its value, the channel option with
    // its value, and the sound rate. The values are unusual and all different, so each can be
    // found in the finished arguments without being mistaken for a fixed one.
    const TCodecValues values { "1234k", { "-r", "29.97" }, { "-ac", "2" }, "22050" };
    for (F format : AllOutputFormats()) {
        SCOPED_TRACE(NameOf(format));
        const QString store = FormatStoreText(format);
        EXPECT_FALSE(store.isEmpty());
        // Store texts are kept in capitals because reading ignores ASCII case: a "webm" in the
        // settings finds "WEBM".
        EXPECT_EQ(store, AsciiUpper(store)); // read back in either case
        EXPECT_FALSE(stores.contains(store));
        stores.insert(store);
        EXPECT_FALSE(FormatLabel(format).isEmpty());
        EXPECT_FALSE(labels.contains(FormatLabel(format)));
        labels.insert(FormatLabel(format));
        EXPECT_TRUE(FormatExtension(format).startsWith('.'));
        // A dot alone would pass the check above, yet it would give files a name that ends in a
        // bare dot.
        EXPECT_GT(FormatExtension(format).size(), 1);
        EXPECT_TRUE(FormatHint(format).endsWith('.'));
        const QList<QStringList> encoders = FormatEncoders(format);
        // An ASSERT, as a wrong count makes the rest of the test meaningless: it ends the whole
        // test, so the formats after this one are not looked at in that run.
        ASSERT_EQ(encoders.size(), 2); // a picture and a sound
        for (const QStringList &stream : encoders)
            EXPECT_FALSE(stream.isEmpty());

        // Each value lands once, in its place, and no stand-in is left for the encoder.
        const QStringList args = FormatCodecArgs(format, values);
        // Guards the slice below, which takes the last two arguments and needs at least that many.
        ASSERT_GE(args.size(), 2);
        // The container comes last so that BuildEncoderArgs can put the output path straight after
        // it; the options before an output path are the ones that apply to it.
        EXPECT_EQ(args.mid(args.size() - 2), QStringList({ "-f", FormatContainer(format) }));
        EXPECT_EQ(args.count("1234k"), 1);
        // The value must follow its own option. Being present is not enough, since a bit rate
        // behind another option would still be counted once above.
        EXPECT_EQ(args.at(args.indexOf("1234k") - 1), "-b:v");
        EXPECT_EQ(args.at(args.indexOf("-r") + 1), "29.97");
        EXPECT_EQ(args.at(args.indexOf("-ac") + 1), "2");
        EXPECT_EQ(args.at(args.indexOf("-ar") + 1), "22050");
        for (const QString &arg : args)
            EXPECT_FALSE(arg.startsWith('<') || arg.isEmpty()) << arg.toStdString();
        // Nothing of the plan: the rate and the channels leave no empty argument behind.
        const QStringList bare = FormatCodecArgs(format, { "1234k", {}, {}, "22050" });
        // Two options with their values go away: "-r", "29.97", "-ac" and "2" make four arguments.
        // A smaller difference would mean that an empty argument stayed behind, which the encoder
        // would take for a file name.
        EXPECT_EQ(bare.size(), args.size() - 4);
        EXPECT_FALSE(bare.contains("-r"));
        EXPECT_FALSE(bare.contains("-ac"));
    }
}

// One text as it might be found in the stored settings, with what reading it must give.
struct StoreTextRow
{
    // A QString and not a char pointer, so that a row can hold a null text (nothing stored) next
    // to an empty one; both must give the same answer.
    QString text;
    F format;
    // Tells a stored "FLV" from a fallback to FLV: "FLV" gives FLV with true, "MKV" gives FLV with
    // false.
    bool recognised;
};

TEST(Formats, StoreTextsGiveTheirFormatAndAnythingElseFlv)
{
    // The whole text must match, apart from ASCII case. Nothing is trimmed, so "MP4 " and "MP4\n"
    // are unknown, while "Mp4" is read as MP4.
    const StoreTextRow rows[] = {
        { "FLV", F::FLV, true },
        { "MP4", F::MP4, true },
        { "WEBM", F::WEBM, true },
        { "webm", F::WEBM, true },
        { "AV1", F::AV1, true },
        { "av1", F::AV1, true },
        { "AV 1", F::FLV, false },
        { "Mp4", F::MP4, true },
        { QString(), F::FLV, false }, // missing
        { "", F::FLV, false },
        { "MKV", F::FLV, false },
        { " MP4", F::FLV, false },
        { "MP4 ", F::FLV, false },
        { "WEB M", F::FLV, false },
        { "MP4\n", F::FLV, false },
        { "H.264", F::FLV, false },
        { "MP4 (H.264 + AAC)", F::FLV, false }, // the label is not the stored text
        { QString::fromUtf8("ＭＰ４"), F::FLV, false }, // full-width letters are not ASCII
        { "2", F::FLV, false },
    };
    for (const StoreTextRow &row : rows) {
        const TStoredFormat got = FormatFromStoreText(row.text);
        EXPECT_EQ(got.format, row.format) << row.text.toStdString();
        EXPECT_EQ(got.recognised, row.recognised) << row.text.toStdString();
    }
}

// An output path before and after the user picks another format; from is the format being left, to
// the one chosen.
struct ExtensionRow
{
    const char *path;
    F from, to;
    const char *expected;
};

// The extension is swapped only when the path ends in that of the format being left. "/v/film.FLV"
// from FLV to WEBM ends in ".flv" in another case and becomes "/v/film.webm"; "/v/film.mp4" from
// FLV does not, so it was typed by hand and stays.
TEST(Formats, ChangingTheFormatChangesOnlyItsOwnExtension)
{
    // Only the end of the path counts, dot included: the folder in "/v.flv/film.flv" is kept, and
    // "film.xwebm" does not match ".webm". When both formats share an extension even the case is
    // kept, so "film.WebM" is not rewritten as "film.webm".
    const ExtensionRow rows[] = {
        { "/v/film.flv", F::FLV, F::MP4, "/v/film.mp4" },
        { "/v/film.FLV", F::FLV, F::WEBM, "/v/film.webm" },
        { "/v/film.Mp4", F::MP4, F::FLV, "/v/film.flv" },
        { "/v/film.webm", F::WEBM, F::MP4, "/v/film.mp4" },
        { "/v/été à la plage.flv", F::FLV, F::MP4, "/v/été à la plage.mp4" },
        { "/v/a.b.flv", F::FLV, F::WEBM, "/v/a.b.webm" },
        { "/v.flv/film.flv", F::FLV, F::MP4, "/v.flv/film.mp4" },
        { "/v/.flv", F::FLV, F::MP4, "/v/.mp4" },
        // Typed by the user with another extension, or none: left as typed.
        { "/v/film.avi", F::FLV, F::MP4, "/v/film.avi" },
        { "/v/film.mp4", F::FLV, F::WEBM, "/v/film.mp4" },
        { "/v/film.flv", F::MP4, F::WEBM, "/v/film.flv" },
        { "/v/film", F::FLV, F::MP4, "/v/film" },
        { "/v/filmflv", F::FLV, F::MP4, "/v/filmflv" },
        { "/v/film.xwebm", F::WEBM, F::FLV, "/v/film.xwebm" },
        { "/v/film.flv ", F::FLV, F::MP4, "/v/film.flv " },
        { "/v/film.flv/", F::FLV, F::MP4, "/v/film.flv/" },
        { "flv", F::FLV, F::MP4, "flv" },
        { "", F::FLV, F::MP4, "" },
        { "/v/film.flv", F::FLV, F::FLV, "/v/film.flv" },
        // WebM and AV1 share their extension: a change between them keeps the path.
        { "/v/film.webm", F::WEBM, F::AV1, "/v/film.webm" },
        { "/v/film.WebM", F::AV1, F::WEBM, "/v/film.WebM" },
        { "/v/film.webm", F::AV1, F::MP4, "/v/film.mp4" },
        { "/v/film.flv", F::FLV, F::AV1, "/v/film.webm" },
        { "/v/film.mp4", F::AV1, F::FLV, "/v/film.mp4" },
    };
    for (const ExtensionRow &row : rows)
        EXPECT_EQ(ChangeFormatExtension(QString::fromUtf8(row.path), row.from, row.to),
                  QString::fromUtf8(row.expected))
            << row.path << " " << NameOf(row.from) << " -> " << NameOf(row.to);
}

// The proposal is built from the output folder, the name of the chosen film and the new extension.
// Here the film's last extension is replaced whatever it is, unlike in ChangeFormatExtension:
// "/films/a.b.mpg" for MP4 gives "/out/a.b.mp4", with the inner dot kept.
TEST(Formats, TheProposalTakesTheFormatsExtension)
{
    const struct
    {
        // The folder comes with and without a final slash, and as the root alone; the result must
        // hold a single slash between folder and name in each case.
        const char *dir, *chosen;
        F format;
        const char *expected;
    } rows[] = {
        { "/out", "/films/vacances.avi", F::MP4, "/out/vacances.mp4" },
        { "/out", "/films/vacances.avi", F::AV1, "/out/vacances.webm" },
        { "/out/", "/films/vacances.avi", F::WEBM, "/out/vacances.webm" },
        { "/out", "/films/clip", F::WEBM, "/out/clip.webm" },
        { "/out", "/films/a.b.mpg", F::MP4, "/out/a.b.mp4" },
        { "/out", "/films/clip.flv", F::MP4, "/out/clip.mp4" },
        { "/out", "/films/clip.mp4", F::FLV, "/out/clip.flv" },
        { "/", "/films/clip.mp4", F::MP4, "/clip.mp4" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(
            ProposeOutputPath(row.dir, QString::fromUtf8(row.chosen), FormatExtension(row.format)),
            QString::fromUtf8(row.expected))
            << row.chosen;
    // Callers that name no extension keep the design's.
    EXPECT_EQ(ProposeOutputPath("/out", "/films/clip.avi"), "/out/clip.flv");
}

// The build machine's encoder, as the program embeds it.
QString RealListing()
{
    // A static, so the encoder is started once per run of the test program, on first use, and the
    // tests that need its listing share the text.
    static const QString listing = [] {
        QStringList lines;
        RunCaptured(QString(), { MOVARIN_ENCODER_PATH, "-hide_banner", "-encoders" }, &lines, {},
                    {});
        // Joined with the same '\n' that Without splits on, so a listing with nothing removed
        // comes back unchanged.
        return lines.join('\n');
    }();
    return listing;
}

// The listing without the lines of the named encoders.
QString Without(const QString &listing, const QStringList &encoders)
{
    // Works on whole lines and keeps their order and spacing, so the trimmed text still looks like
    // real encoder output to MissingEncoder.
    QStringList kept;
    for (const QString &line : listing.split('\n')) {
        // Lines begin with a space and pad their columns, hence SkipEmptyParts: " V..... libx264
        // H.264" gives "V....." then "libx264", and the name is always field 1.
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // The size is tested first, as headings and blank lines have no field 1. The name is
        // compared whole: removing "libx264" must leave the "libx264rgb" line in place.
        if (fields.size() < 2 || !encoders.contains(fields[1]))
            kept << line;
    }
    return kept.join('\n');
}

TEST(Formats, TheRealEncoderListsEveryEncoderTheFormatsNeed)
{
    const QString listing = RealListing();
    // Needed before the loop: a listing that lists no encoder gives "" for each format, so a
    // failed start of the encoder would otherwise pass as success. The spaces around the name keep
    // libx264rgb from counting, and left(400) keeps the failure readable.
    ASSERT_TRUE(listing.contains(" libx264 ")) << listing.left(400).toStdString();
    for (F format : AllOutputFormats())
        EXPECT_EQ(MissingEncoder(format, listing), "") << NameOf(format);
}

// The encoders taken out of the real listing and, for each format, the name MissingEncoder must
// then give; an empty text means the format can still be made.
struct MissingRow
{
    QStringList removed;
    const char *flv, *mp4, *webm, *av1;
};

// Streams are looked at in order, picture then sound, and the first one with no encoder left gives
// its preferred name. Without libsvtav1 and libopus, AV1 names libsvtav1, its picture encoder,
// while WEBM still has its picture and names libopus.
TEST(Formats, ATrimmedListingNamesTheMissingEncoder)
{
    const MissingRow rows[] = {
        { {}, "", "", "", "" },
        { { "libx264" }, "", "libx264", "", "" }, // libx264rgb is another encoder
        { { "aac" }, "", "aac", "", "" },
        { { "libx264", "aac" }, "", "libx264", "", "" },
        { { "libvpx-vp9" }, "", "", "libvpx-vp9", "" },
        { { "libvpx" }, "", "", "", "" }, // VP8 only
        // FFmpeg's own "opus" encoder is not used.
        { { "libopus" }, "", "", "libopus", "libopus" },
        { { "libsvtav1" }, "", "", "", "libsvtav1" },
        // The other AV1 encoders are far too slow for a conversion that waits on them.
        { { "libaom-av1", "librav1e" }, "", "", "", "" },
        { { "flv" }, "flv", "", "", "" },
        { { "libmp3lame" }, "", "", "", "" }, // a build without LAME puts Flash ADPCM in FLV
        { { "libmp3lame", "adpcm_swf" }, "libmp3lame", "", "", "" },
        { { "flv", "libx264", "libopus" }, "flv", "libx264", "libopus", "libopus" },
        { { "libsvtav1", "libopus" }, "", "", "libopus", "libsvtav1" },
    };
    const QString listing = RealListing();
    // With an empty listing every answer would be "", and the rows that expect a name would fail
    // for a reason hard to see.
    ASSERT_FALSE(listing.isEmpty());
    for (const MissingRow &row : rows) {
        const QString trimmed = Without(listing, row.removed);
        SCOPED_TRACE(row.removed.join(", ").toStdString());
        EXPECT_EQ(MissingEncoder(F::FLV, trimmed), row.flv);
        EXPECT_EQ(MissingEncoder(F::MP4, trimmed), row.mp4);
        EXPECT_EQ(MissingEncoder(F::WEBM, trimmed), row.webm);
        EXPECT_EQ(MissingEncoder(F::AV1, trimmed), row.av1);
    }
}

// When no encoder line can be read, the listing says nothing about what is there, so no format is
// refused. The legend line " V..... = Video" must not be taken for an encoder, or the last text
// would make each format look unavailable.
TEST(Formats, AListingThatListsNothingMissesNothing)
{
    for (const char *listing : { "", "Segmentation fault", " V..... = Video\n ------\n" })
        for (F format : AllOutputFormats())
            EXPECT_EQ(MissingEncoder(format, listing), "") << listing;
    // Written by hand, as an older encoder prints it.
    const char oldStyle[] = "Encoders:\n V..... = Video\n ------\n V..... flv     FLV\n"
                            " A..... adpcm_swf  ADPCM\n V..... libx264  H.264\n";
    // The listing has no libmp3lame, but adpcm_swf is an accepted alternative for the sound, so
    // FLV lacks nothing.
    EXPECT_EQ(MissingEncoder(F::FLV, oldStyle), "");
    // The picture encoder libx264 is there, so the search moves on to the sound and stops at aac.
    EXPECT_EQ(MissingEncoder(F::MP4, oldStyle), "aac");
    // Neither libvpx-vp9 nor libopus is listed; only the picture's encoder is named, as it is
    // looked at first.
    EXPECT_EQ(MissingEncoder(F::WEBM, oldStyle), "libvpx-vp9");
    EXPECT_EQ(MissingEncoder(F::AV1, oldStyle), "libsvtav1");
}

// Compares whole command lines, order included, so any added, dropped or moved argument shows. The
// output is called "a b.flv" in all rows on purpose: the format comes from the settings, through
// -f, and not from the path.
TEST(EncoderArgsByFormat, DefaultSettingsInEachFormat)
{
    // The part shared by all formats. A path with a space stays one argument without quotes, as
    // this is a list and not a shell line. -nostdin keeps the encoder from waiting on input, and
    // -s comes after -i so that it sets the size of the output.
    const QStringList head
        = { "/t/KWConvert.exe", "-nostdin", "-i", "file:/in/a b.avi", "-s", "900x500" };
    // The default sound rate is 44100: FLV and MP4 keep it, while the two Opus formats get 48000,
    // the nearest rate Opus has. The FLV line names no codec and leaves that choice to the encoder
    // program.
    const std::pair<F, QStringList> rows[] = {
        { F::FLV,
          { "-b:a", "56k", "-ar", "44100", "-b:v", "800k", "-r", "30", "-f", "flv",
            "file:/out/a b.flv" } },
        { F::MP4, { "-c:v",       "libx264",
                    "-preset",    "faster",
                    "-pix_fmt",   "yuv420p",
                    "-b:v",       "800k",
                    "-r",         "30",
                    "-c:a",       "aac",
                    "-b:a",       "128k",
                    "-ar",        "44100",
                    "-sn",        "-movflags",
                    "+faststart", "-f",
                    "mp4",        "file:/out/a b.flv" } },
        { F::WEBM,
          { "-c:v",    "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "6",
            "-row-mt", "1",          "-pix_fmt",  "yuv420p",  "-b:v",      "800k",
            "-r",      "30",         "-c:a",      "libopus",  "-b:a",      "96k",
            "-ar",     "48000",      "-sn",       "-f",       "webm",      "file:/out/a b.flv" } },
        { F::AV1, { "-c:v",
                    "libsvtav1",
                    "-preset",
                    "10",
                    "-svtav1-params",
                    "overshoot-pct=0",
                    "-pix_fmt",
                    "yuv420p",
                    "-b:v",
                    "800k",
                    "-r",
                    "30",
                    "-c:a",
                    "libopus",
                    "-b:a",
                    "96k",
                    "-ar",
                    "48000",
                    "-sn",
                    "-f",
                    "webm",
                    "file:/out/a b.flv" } },
    };
    for (const auto &[format, tail] : rows) {
        // Fresh settings for each row, so only the format differs and the rest shows the defaults:
        // 900x500, 800k and 30 pictures a second.
        TConversionSettings settings;
        settings.Format = format;
        EXPECT_EQ(BuildEncoderArgs("/t/KWConvert.exe", "/in/a b.avi", "/out/a b.flv", settings),
                  head + tail)
            << NameOf(format);
    }
}

// The value that follows an option, or an empty text when the option is not there.
QString ValueOf(const QStringList &args, const char *option)
{
    // Finds the first occurrence only; a repeated option would hide behind it.
    const qsizetype at = args.indexOf(option);
    // value() gives an empty text past the end of the list, so an option that comes last with
    // nothing behind it is no out-of-range access.
    return at < 0 ? QString() : args.value(at + 1);
}

// The first six fields are the settings as the user chose them, the last four the texts expected
// behind -s, -ar, -b:v and -r.
struct SettingsRow
{
    int width, height;
    // Kept as text, as in the settings: the sound rate in kHz, the bit rate in thousands of bits a
    // second. "44.1" must arrive as 44100 and "800" as 800k.
    const char *soundRate, *bitRate, *frameRate;
    F format;
    const char *size, *soundArg, *bitArg, *frameArg;
};

TEST(EncoderArgsByFormat, SettingsReachEveryFormatAsCloseAsItsCodecsAllow)
{
    // Sizes go past what an int holds: INT_MAX is odd and rounds up to 2147483648. Limits are not
    // applied here; SettingsProblem refuses such sizes, so this table shows only how a value is
    // converted.
    const SettingsRow rows[] = {
        // Odd sizes are rounded up for the 4:2:0 codecs, never for FLV.
        { 901, 501, "44.1", "800", "30", F::FLV, "901x501", "44100", "800k", "30" },
        { 901, 501, "44.1", "800", "30", F::MP4, "902x502", "44100", "800k", "30" },
        { 901, 501, "44.1", "800", "30", F::WEBM, "902x502", "48000", "800k", "30" },
        { 901, 501, "44.1", "800", "30", F::AV1, "902x502", "48000", "800k", "30" },
        { 1, 1, "48", "100", "10", F::MP4, "2x2", "48000", "100k", "10" },
        { 1, 1, "48", "100", "10", F::WEBM, "2x2", "48000", "100k", "10" },
        { 1, 1, "48", "100", "10", F::FLV, "1x1", "48000", "100k", "10" },
        { 4095, 4096, "32", "2376", "29.97", F::MP4, "4096x4096", "32000", "2376k", "29.97" },
        { 4095, 4096, "32", "2376", "29.97", F::WEBM, "4096x4096", "24000", "2376k", "29.97" },
        { INT_MAX, 3, "32", "2376", "23.97", F::MP4, "2147483648x4", "32000", "2376k", "23.97" },
        { -101, 500, "32", "2376", "23.97", F::MP4, "-100x500", "32000", "2376k", "23.97" },
        // Sound rates: AAC and Opus take the nearest rate they have; FLV gets what was chosen.
        { 900, 500, "56", "800", "30", F::FLV, "900x500", "56000", "800k", "30" },
        { 900, 500, "56", "800", "30", F::MP4, "900x500", "64000", "800k", "30" },
        { 900, 500, "56", "800", "30", F::WEBM, "900x500", "48000", "800k", "30" },
        { 900, 500, "80", "800", "30", F::MP4, "900x500", "88200", "800k", "30" },
        { 900, 500, "384", "800", "30", F::MP4, "900x500", "96000", "800k", "30" },
        { 900, 500, "384", "800", "30", F::WEBM, "900x500", "48000", "800k", "30" },
        { 900, 500, "22.05", "800", "30", F::MP4, "900x500", "22050", "800k", "30" },
        { 900, 500, "22.05", "800", "30", F::WEBM, "900x500", "24000", "800k", "30" },
        { 900, 500, "11.025", "800", "30", F::WEBM, "900x500", "12000", "800k", "30" },
        { 900, 500, "22.05", "2376", "25", F::AV1, "900x500", "24000", "2376k", "25" },
        { 900, 500, "22.05", "800", "30", F::FLV, "900x500", "22.05000", "800k", "30" },
        // A text that is no rate goes as the FLV line has it, for the encoder to refuse.
        { 900, 500, "", "800", "30", F::WEBM, "900x500", "000", "800k", "30" },
        { 900, 500, "44,1", "800", "30", F::MP4, "900x500", "44,1000", "800k", "30" },
    };
    for (const SettingsRow &row : rows) {
        // The order is that of TConversionSettings, not that of the row. The three texts have the
        // same type, so swapping two of them would still compile and only show up as wrong values
        // below.
        TConversionSettings settings { row.frameRate, row.soundRate, row.bitRate,
                                       row.width,     row.height,    row.format };
        // Awkward paths on purpose: "-in" could be read as an option and "o:ut" as a protocol
        // named "o". The "file:" put before both makes them plain file names.
        const QStringList args = BuildEncoderArgs("enc", "-in", "o:ut", settings);
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(args.mid(0, 4), QStringList({ "enc", "-nostdin", "-i", "file:-in" }));
        EXPECT_EQ(args.last(), "file:o:ut");
        // Together with the line above: the output is named at the end and nowhere else, since a
        // second mention would be a second output.
        EXPECT_EQ(args.count("file:o:ut"), 1);
        EXPECT_EQ(ValueOf(args, "-s"), row.size);
        EXPECT_EQ(ValueOf(args, "-ar"), row.soundArg);
        EXPECT_EQ(ValueOf(args, "-b:v"), row.bitArg);
        EXPECT_EQ(ValueOf(args, "-r"), row.frameArg);
        EXPECT_EQ(ValueOf(args, "-f"), FormatContainer(row.format));
    }
}

// The same rounding as above, on plain numbers in Hz. For AAC, 36000 is 4000 from 32000 and 8100
// from 44100, so it gives 32000; rates outside a codec's range end at its lowest or highest, as 1
// gives 7350 and 384000 gives 96000.
TEST(EncoderArgsByFormat, SoundRatesMapToTheNearestTheCodecTakes)
{
    const struct
    {
        // One column per sound codec rather than per format: WEBM and AV1 are both checked against
        // opus.
        qint64 chosen, flv, aac, opus;
    } rows[] = {
        { 44100, 44100, 44100, 48000 },
        { 22050, 22050, 22050, 24000 },
        { 11025, 11025, 11025, 12000 },
        { 48000, 48000, 48000, 48000 },
        { 32000, 32000, 32000, 24000 },
        { 8000, 8000, 8000, 8000 },
        { 1, 1, 7350, 8000 },
        { 20000, 20000, 22050, 24000 }, // Opus: as near 16000 as 24000, the higher wins
        { 36000, 36000, 32000, 48000 },
        { 56000, 56000, 64000, 48000 }, // AAC: as near 48000 as 64000
        { 384000, 384000, 96000, 48000 },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(FormatSoundRate(F::FLV, row.chosen), row.flv) << row.chosen;
        EXPECT_EQ(FormatSoundRate(F::MP4, row.chosen), row.aac) << row.chosen;
        EXPECT_EQ(FormatSoundRate(F::WEBM, row.chosen), row.opus) << row.chosen;
        EXPECT_EQ(FormatSoundRate(F::AV1, row.chosen), row.opus) << row.chosen;
    }
}

// Up means towards the larger number, also below zero: -101 gives -100 and -1 gives 0. Even sizes
// stay as they are.
TEST(EncoderArgsByFormat, EvenSizesRoundUp)
{
    // The pairs are 64 bits wide because INT_MAX has to round up to a number no int can hold; the
    // cast comes before the + 1 so that the sum itself does not overflow.
    const std::pair<qint64, qint64> rows[]
        = { { 1, 2 }, { 2, 2 },  { 899, 900 },   { 900, 900 },
            { 0, 0 }, { -1, 0 }, { -101, -100 }, { INT_MAX, qint64(INT_MAX) + 1 } };
    for (const auto &[size, even] : rows)
        EXPECT_EQ(EvenSizeUp(size), even) << size;
    // EvenSizeUp knows nothing of formats, so these answers decide whether it applies: 901 stays
    // 901 in FLV and becomes 902 in the other three.
    EXPECT_FALSE(FormatNeedsEvenSize(F::FLV));
    EXPECT_TRUE(FormatNeedsEvenSize(F::MP4));
    EXPECT_TRUE(FormatNeedsEvenSize(F::WEBM));
    EXPECT_TRUE(FormatNeedsEvenSize(F::AV1));
}

// Settings and the message they must give; an empty message means they may go to the encoder.
struct ProblemRow
{
    TConversionSettings settings;
    const char *problem;
};

// Starts from the defaults, which the first row shows to be valid, and changes what the row is
// about, so the message can come only from that change. The parameter is a plain function pointer,
// so the lambdas passed in cannot capture anything.
TConversionSettings With(void (*change)(TConversionSettings &))
{
    TConversionSettings settings;
    change(settings);
    return settings;
}

// Both sides of the limits are tried: sides of 1 and kMaxPictureSide pass, 0 and 4097 do not; a
// frame rate of 1000 passes, 1000.5 does not; a sound rate of 384 passes, 385 does not. Numbers
// must be plain decimals with a point, so "29,97", "1e2" and "800k" are refused.
TEST(SettingsCheck, TheEncoderGetsOnlyWhatItCanTake)
{
    // The message ends with the refused value exactly as it was given. An empty text therefore
    // leaves a space at the end, and " 30" shows two spaces after the colon.
    const ProblemRow rows[] = {
        { {}, "" },
        { With([](TConversionSettings &s) { s.Width = -100; }), "Largeur invalide : -100" },
        { With([](TConversionSettings &s) { s.Width = 0; }), "Largeur invalide : 0" },
        { With([](TConversionSettings &s) { s.Width = INT_MIN; }),
          "Largeur invalide : -2147483648" },
        { With([](TConversionSettings &s) { s.Width = kMaxPictureSide + 1; }),
          "Largeur invalide : 4097" },
        { With([](TConversionSettings &s) { s.Width = INT_MAX; }),
          "Largeur invalide : 2147483647" },
        { With([](TConversionSettings &s) { s.Width = 1; }), "" },
        { With([](TConversionSettings &s) { s.Width = kMaxPictureSide; }), "" },
        { With([](TConversionSettings &s) { s.Height = 0; }), "Hauteur invalide : 0" },
        { With([](TConversionSettings &s) { s.Height = -500; }), "Hauteur invalide : -500" },
        { With([](TConversionSettings &s) { s.Height = 4097; }), "Hauteur invalide : 4097" },
        { With([](TConversionSettings &s) { s.Height = 1; }), "" },
        { With([](TConversionSettings &s) { s.FrameRate = ""; }),
          "Fréquence d'images invalide : " },
        { With([](TConversionSettings &s) { s.FrameRate = "0"; }),
          "Fréquence d'images invalide : 0" },
        { With([](TConversionSettings &s) { s.FrameRate = "0.0"; }),
          "Fréquence d'images invalide : 0.0" },
        { With([](TConversionSettings &s) { s.FrameRate = "-25"; }),
          "Fréquence d'images invalide : -25" },
        { With([](TConversionSettings &s) { s.FrameRate = "29,97"; }),
          "Fréquence d'images invalide : 29,97" },
        { With([](TConversionSettings &s) { s.FrameRate = " 30"; }),
          "Fréquence d'images invalide :  30" },
        { With([](TConversionSettings &s) { s.FrameRate = "1e2"; }),
          "Fréquence d'images invalide : 1e2" },
        { With([](TConversionSettings &s) { s.FrameRate = "ntsc"; }),
          "Fréquence d'images invalide : ntsc" },
        { With([](TConversionSettings &s) { s.FrameRate = "1000.5"; }),
          "Fréquence d'images invalide : 1000.5" },
        { With([](TConversionSettings &s) { s.FrameRate = "23.97"; }), "" },
        { With([](TConversionSettings &s) { s.FrameRate = "1000"; }), "" },
        { With([](TConversionSettings &s) { s.BitRate = ""; }), "Débit vidéo invalide : " },
        { With([](TConversionSettings &s) { s.BitRate = "0"; }), "Débit vidéo invalide : 0" },
        { With([](TConversionSettings &s) { s.BitRate = "0.5"; }), "Débit vidéo invalide : 0.5" },
        { With([](TConversionSettings &s) { s.BitRate = "800k"; }), "Débit vidéo invalide : 800k" },
        { With([](TConversionSettings &s) { s.BitRate = "100001"; }),
          "Débit vidéo invalide : 100001" },
        { With([](TConversionSettings &s) { s.BitRate = "2376"; }), "" },
        { With([](TConversionSettings &s) { s.SoundRate = ""; }), "Fréquence du son invalide : " },
        { With([](TConversionSettings &s) { s.SoundRate = "0"; }),
          "Fréquence du son invalide : 0" },
        { With([](TConversionSettings &s) { s.SoundRate = "44,1"; }),
          "Fréquence du son invalide : 44,1" },
        { With([](TConversionSettings &s) { s.SoundRate = "385"; }),
          "Fréquence du son invalide : 385" },
        { With([](TConversionSettings &s) { s.SoundRate = "384"; }), "" },
        // The first setting at fault is named, in the dialog's order.
        { With([](TConversionSettings &s) {
              // Set in the reverse of the order in which they are checked, so the bit rate can be
              // named first only because of the order inside SettingsProblem.
              s.Height = 0;
              s.Width = 0;
              s.BitRate = "";
          }),
          "Débit vidéo invalide : " },
    };
    for (const ProblemRow &row : rows) {
        // The verdict must be the same in every format. A width of 1 is accepted even for MP4,
        // where it is later rounded up to 2, and kMaxPictureSide is even, so rounding an accepted
        // size cannot push it over the limit.
        for (F format : AllOutputFormats()) {
            // A copy, as the row is const and its own format is replaced for each pass.
            TConversionSettings settings = row.settings;
            settings.Format = format;
            EXPECT_EQ(SettingsProblem(settings), QString::fromUtf8(row.problem))
                << NameOf(format) << " " << settings.Width << "x" << settings.Height << " "
                << settings.FrameRate.toStdString() << " " << settings.BitRate.toStdString() << " "
                << settings.SoundRate.toStdString();
        }
    }
}

} // namespace
