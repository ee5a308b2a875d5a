// The figures behind the rate controls: each format's own encoder arguments (BuildEncoderArgs at
// the default settings) on the quality clips, with only the rate control or the speed setting
// changed. Prints tables of plain figures; asserts nothing.
//   1. constant quality: size and SSIM per value, and the value of each level in every format
//   2. speed settings: size, SSIM and time on two cores
//   3. size mode: VP9's share of the rate asked, the sound's rates, the box ladder
// Arguments: the sections to run (calibrate speed fill sound ladder); none: all of them.
// Timed encodes run alone on CPUs 0 and 1; the others share the remaining CPUs.
#include "QualityClips.h"
#include "ToolRun.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UPicturePlan.h"
#include "USizeBudget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The CPU list given to the timed encodes. The lists used while the speed thread may be running
// start at CPU 2, so they must be kept clear of this one. The "0-14" lists in CalibrateQuality
// overlap it, which is acceptable because that function returns before the speed thread starts.
const char kTimedCpus[] = "0,1";

// One source clip with what the benches need of it: facts supplies the column name and the
// source's own frame rate, path is the encoder's input and the SSIM reference, and properties is
// the ffprobe result that BuildEncoderArgs and PlanPicture work from.
struct TClip
{
    TQualityClipFacts facts;
    QString path;
    TInputProperties properties;
};

// Kbps keeps the "-b:v" rate that BuildEncoderArgs wrote; Quality makes EncodeArgs replace it with
// the codec's own quality option. It also decides how TEncode::value is read.
enum class TRateControl { Kbps, Quality };

// One encode and what was measured of it.
struct TEncode
{
    // Index into g_clips. The lookups and tables compare this number, so g_clips must keep its
    // order once encodes have been queued.
    int clip = 0;
    TOutputFormat format = TOutputFormat::MP4;
    QSize box { 900, 500 };
    TRateControl control = TRateControl::Kbps;
    int value = 800; // kbit/s, or the codec's quality number
    QString speed; // x264 / SVT-AV1 preset, VP9 "deadline:cpu-used"; empty: the program's own
    QString frameRate = QStringLiteral("30");
    QSize compareAt; // empty: SSIM at the output's own picture
    double bpp = 0; // the ladder's rate, per pixel of the full box's picture and per picture
    // What came of it.
    QString output;
    // True when the tool ended and left a file that is not empty. Measure leaves the figures at
    // their defaults when this is false, so ssim stays empty and the means of SSIM pass over the
    // encode.
    bool made = false;
    double seconds = 0;
    // Stays negative when no processor time is known; PrintSpeedRows counts a negative figure as 0
    // in its sum.
    double cpuSeconds = -1;
    double kbps = 0;
    int frames = 0;
    std::optional<double> ssim;
};

// Filled by main before a worker thread exists and not changed afterwards, which is why the
// threads read it without a lock. Its order is also the order of the table columns.
QList<TClip> g_clips;
// Points at a local of main, so every thread that writes outputs has to be joined before main
// returns and the folder is deleted.
QTemporaryDir *g_work = nullptr;
// Numbers the output files. It is atomic because encodes and sound runs on several threads take
// their names from it at the same time, and two equal names would make them overwrite each other.
std::atomic<int> g_serial { 0 };

QString Name(TOutputFormat format)
{
    switch (format) {
    case TOutputFormat::FLV:
        return QStringLiteral("FLV");
    case TOutputFormat::MP4:
        return QStringLiteral("x264");
    case TOutputFormat::WEBM:
        return QStringLiteral("VP9");
    case TOutputFormat::AV1:
        return QStringLiteral("AV1");
    }
    return {};
}

// The program's argument vector for this encode, with the rate control and speed swapped in.
QStringList EncodeArgs(const TEncode &encode)
{
    // Works by editing a finished argument vector instead of building one, so the measured
    // arguments stay those of the program apart from the options replaced here. encode.output has
    // to be set before the call, since it goes into the vector.
    const TClip &clip = g_clips[encode.clip];
    TConversionSettings settings;
    settings.Format = encode.format;
    settings.RateMode = TRateMode::BitRate; // the rate's place in the arguments, swapped below
    settings.Width = encode.box.width();
    settings.Height = encode.box.height();
    settings.FrameRate = encode.frameRate;
    // In Quality mode 800 merely fills the slot: the number is overwritten below together with its
    // option name.
    settings.BitRate = QString::number(encode.control == TRateControl::Kbps ? encode.value : 800);
    QStringList args = BuildEncoderArgs(QStringLiteral("ffmpeg"), clip.path, encode.output,
                                        settings, clip.properties);
    // The option's value is the element right after it, so rate + 1 is the number to replace. The
    // test for a positive index also covers -1, the result when the option is absent.
    const qsizetype rate = args.indexOf(QStringLiteral("-b:v"));
    if (encode.control == TRateControl::Quality && rate > 0) {
        args[rate]
            = encode.format == TOutputFormat::FLV ? QStringLiteral("-q:v") : QStringLiteral("-crf");
        args[rate + 1] = QString::number(encode.value);
        // libvpx's constant quality: a quality number and no rate.
        if (encode.format == TOutputFormat::WEBM)
            args.insert(rate + 2, 2, QStringLiteral("0"));
        // The insert above put two "0" entries after the quality number; the first now becomes the
        // option name. With value 32 the vector reads -crf 32 -b:v 0. Without the zero rate libvpx
        // would treat the quality number as a limit under a target bit rate, not as constant
        // quality.
        if (encode.format == TOutputFormat::WEBM)
            args[rate + 2] = QStringLiteral("-b:v");
    }
    if (!encode.speed.isEmpty()) {
        // VP9 has two speed options, so its setting is a pair: "realtime:6" gives -deadline
        // realtime and -cpu-used 6. The other formats take the whole text as the preset. An empty
        // speed skips this block, which FLV relies on, having no setting to swap.
        if (encode.format == TOutputFormat::WEBM) {
            const qsizetype deadline = args.indexOf(QStringLiteral("-deadline"));
            const qsizetype used = args.indexOf(QStringLiteral("-cpu-used"));
            args[deadline + 1] = encode.speed.section(QLatin1Char(':'), 0, 0);
            args[used + 1] = encode.speed.section(QLatin1Char(':'), 1, 1);
        } else {
            const qsizetype preset = args.indexOf(QStringLiteral("-preset"));
            args[preset + 1] = encode.speed;
        }
    }
    // The picture alone: its rate is what the rate control decides.
    args.insert(args.size() - 1, QStringLiteral("-an"));
    // Index 1 is just behind the program name, where ffmpeg takes global options. It comes after
    // the other edits, since inserting here shifts each later index by one.
    args.insert(1, QStringLiteral("-nostats"));
    return args;
}

void Encode(TEncode &encode, const QString &cpus, bool timed = false)
{
    // The name is fixed before EncodeArgs is called, because the vector ends up holding it.
    // Measure later reads the file and deletes it.
    encode.output = g_work->filePath(
        QStringLiteral("e%1%2").arg(g_serial++).arg(FormatExtension(encode.format)));
    const TToolRun run
        = timed ? RunToolTimed(cpus, EncodeArgs(encode)) : RunToolOn(cpus, EncodeArgs(encode));
    encode.seconds = run.seconds;
    encode.cpuSeconds = run.cpuSeconds;
    // Both conditions are needed: ffmpeg can leave an empty or partial file behind when it stops
    // early, so a file alone proves nothing and a size of 0 counts as a failure.
    encode.made = run.ended && QFileInfo(encode.output).size() > 0;
    if (!encode.made)
        std::fprintf(stderr, "encode failed: %s\n%s\n", qPrintable(EncodeArgs(encode).join(' ')),
                     run.err.right(600).constData());
}

// Reads the size, shape and SSIM of a finished encode, then deletes its output so that long sweeps
// do not fill the disk. It can therefore run once per encode, and after Encode has returned.
void Measure(TEncode &encode, const QString &cpus)
{
    if (encode.made) {
        const std::optional<TVideoShape> shape = ProbeVideoShape(encode.output);
        // The output's own duration is preferred; the nominal clip length stands in when the probe
        // fails or reports no duration, which also keeps the division below away from zero.
        const double seconds = shape && shape->seconds > 0 ? shape->seconds : kQualityClipSeconds;
        // Whole file size over duration, so the container's overhead is counted too. A file of
        // 300,000 bytes lasting 3 s gives 300,000 * 8 / 1000 / 3 = 800 kbit/s.
        encode.kbps = QFileInfo(encode.output).size() * 8 / 1000.0 / seconds;
        // Worked out from the frame rate and the nominal clip length, not counted in the file. If
        // the shape cannot be read it is 0.
        encode.frames = shape ? int(std::lround(shape->frameRate * kQualityClipSeconds)) : 0;
        encode.ssim
            = SsimAgainstSource(encode.output, g_clips[encode.clip].path, encode.compareAt, cpus);
    }
    QFile::remove(encode.output);
}

// Runs work over items on `workers` threads.
template<typename T>
void InParallel(std::vector<T> &items, int workers, const std::function<void(T &)> &work)
{
    // Shared by the workers: each next++ hands out an index once, so two threads never get the
    // same item, and a worker that draws a short item simply comes back sooner for another. The
    // vector must not grow meanwhile, because the workers hold references into it.
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (size_t i = next++; i < items.size(); i = next++)
                work(items[i]);
        });
    // Joining here lets callers pass lambdas that capture their locals by reference, and means the
    // results are complete on return. Work runs on several threads at once and an exception
    // leaving it would end the program.
    for (std::thread &thread : threads)
        thread.join();
}

// Encodes and measures, several at once on cpus.
void RunUntimed(std::vector<TEncode> &encodes, const QString &cpus, int workers)
{
    // Each worker measures its encode straight after making it, so at most one output per worker
    // is waiting on disk. The timings are of no use here, since the encodes compete for the same
    // CPUs.
    InParallel<TEncode>(encodes, workers, [&](TEncode &encode) {
        Encode(encode, cpus);
        Measure(encode, cpus);
    });
}

// Encodes one after the other alone on the timed CPUs, then measures several at once.
void RunTimed(std::vector<TEncode> &encodes, const QString &measureCpus, int workers)
{
    // A plain loop, so no two encodes of the batch share the timed CPUs. The SSIM runs wait until
    // the loop is over, which keeps their load away from the timings but leaves the batch's
    // outputs on disk until then.
    for (TEncode &encode : encodes)
        Encode(encode, QString::fromLatin1(kTimedCpus), true);
    InParallel<TEncode>(encodes, workers, [&](TEncode &encode) { Measure(encode, measureCpus); });
}

QString Ssim(const TEncode &encode)
{
    // The dash is padded to six characters, the width of a figure such as 0.9876, so that the
    // table columns stay in line.
    return encode.ssim ? QString::number(*encode.ssim, 'f', 4) : QStringLiteral("  -   ");
}

// Gives 0 for an empty list, so a table row with no successful encode prints zeros and does not
// divide by zero.
double Mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? 0 : sum / values.size();
}

// Returns the first match, or null when there is none. The pointer leads into the vector and is
// good until that vector is changed.
const TEncode *Find(const std::vector<TEncode> &encodes,
                    const std::function<bool(const TEncode &)> &which)
{
    for (const TEncode &encode : encodes)
        if (which(encode))
            return &encode;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 1. Constant quality

QList<int> QualityValues(TOutputFormat format)
{
    // Each list must rise, because ValueFor reads between neighbours. The x264 list must also
    // contain every x264Crf in kLevels: the anchor point is looked up by equality, and a level
    // whose value was not swept would find no target for the other formats.
    switch (format) {
    case TOutputFormat::MP4:
        return { 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28 };
    case TOutputFormat::WEBM:
        return { 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56 };
    case TOutputFormat::AV1:
        return { 20, 24, 28, 32, 36, 40, 44, 48, 52, 56 };
    case TOutputFormat::FLV:
        return { 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 20, 31 };
    }
    return {};
}

// A quality level defined by its x264 value; the values of the other formats are derived from the
// quality x264 reaches there.
struct TLevel
{
    const char *name;
    int x264Crf;
};
// The position in this array is the level number used as key in g_levelValue, and MeasureSpeeds
// takes entry 0 for its quality runs. The loops over levels count to a fixed 3, so adding an entry
// means changing them too.
const TLevel kLevels[] = { { "Standard", 23 }, { "Haute", 20 }, { "Tres haute", 17 } };

// SSIM as decibels, -10 log10(1 - SSIM): equal steps look about equal, where near 1 a plain
// SSIM difference of 0.004 is already plain to see and at 0.88 hardly.
double Db(double ssim)
{
    // SSIM 0.90 gives 10 dB and 0.99 gives 20 dB. The floor of 1e-6 caps the result at 60 dB, so
    // that an SSIM of exactly 1 does not become infinite and spoil a mean.
    return -10 * std::log10(std::max(1e-6, 1 - ssim));
}

struct TMeanPoint
{
    int value;
    double ssim; // the mean over the clips, or one clip's
    double kbps;
    double db; // the mean of the clips' SSIM in dB
};

// The curve over the clips' mean, or of one clip when clip is 0 or more.
std::vector<TMeanPoint> MeanCurve(const std::vector<TEncode> &encodes, TOutputFormat format,
                                  int clip = -1)
{
    std::vector<TMeanPoint> curve;
    for (int value : QualityValues(format)) {
        std::vector<double> ssims, rates, dbs;
        for (const TEncode &encode : encodes)
            if (encode.format == format && encode.value == value && encode.ssim
                && (clip < 0 || encode.clip == clip)) {
                ssims.push_back(*encode.ssim);
                rates.push_back(encode.kbps);
                dbs.push_back(Db(*encode.ssim));
            }
        // A value gets a point when the number of measured encodes is exactly the number expected:
        // one per clip, or one for a single clip. If one clip failed, the point is dropped, since
        // a mean over fewer clips would not be comparable with its neighbours and would bend the
        // curve.
        if (ssims.size() == (clip < 0 ? size_t(g_clips.size()) : 1))
            curve.push_back({ value, Mean(ssims), Mean(rates), Mean(dbs) });
    }
    return curve;
}

// The quality number whose figure meets target, read between the measured points (the curve
// falls as the number grows in every codec here); none when no two points hold it between them.
std::optional<double> ValueFor(const std::vector<TMeanPoint> &curve, double target,
                               double TMeanPoint::*figure = &TMeanPoint::ssim)
{
    for (size_t i = 0; i + 1 < curve.size(); ++i) {
        const double a = curve[i].*figure, b = curve[i + 1].*figure;
        // The product is zero or negative when target lies between the two figures or on one of
        // them. The line between them then gives the answer: with 0.98 at value 20, 0.96 at 24 and
        // target 0.965, it is 20 + 4 * 0.015 / 0.02 = 23. The test a != b avoids dividing by zero
        // on a flat stretch, and the first pair that fits wins.
        if ((a - target) * (b - target) <= 0 && a != b)
            return curve[i].value + (curve[i + 1].value - curve[i].value) * (a - target) / (a - b);
    }
    return std::nullopt;
}

QString Value(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
}

// Written by CalibrateQuality and read by MeasureSpeeds on another thread, which is started after
// the writing is done. A value of 0 means that no match was found for that level and format.
std::map<std::pair<int, TOutputFormat>, int> g_levelValue; // (level, format) -> value
// The speed the constant quality is calibrated at, per format; none: the program's own.
QMap<TOutputFormat, QString> g_qualitySpeed;

// Sweeps each format over its quality numbers, takes x264's result at each level as the target,
// finds the number that gives every other format the same mean dB, and encodes at that number
// where the sweep had not. The chosen numbers go to g_levelValue, so this must finish before
// MeasureSpeeds begins.
void CalibrateQuality()
{
    std::vector<TEncode> sweep;
    for (TOutputFormat format : AllOutputFormats())
        for (int value : QualityValues(format))
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                TEncode encode;
                encode.clip = clip;
                encode.format = format;
                encode.control = TRateControl::Quality;
                encode.value = value;
                encode.speed = g_qualitySpeed.value(format);
                sweep.push_back(encode);
            }
    // The CPU list includes the timed pair, since no timed encode is running yet.
    RunUntimed(sweep, QStringLiteral("0-14"), 7);

    std::printf("\n== 1. Constant quality: video kbit/s and SSIM per value (box 900x500, 30 "
                "images/s) ==\n");
    for (auto it = g_qualitySpeed.cbegin(); it != g_qualitySpeed.cend(); ++it)
        std::printf("%s at speed %s\n", qPrintable(Name(it.key())), qPrintable(it.value()));
    for (TOutputFormat format : AllOutputFormats()) {
        std::printf("\n%s %s | ", qPrintable(Name(format)),
                    format == TOutputFormat::FLV ? "q:v" : "crf");
        for (const TClip &clip : g_clips)
            std::printf("%-17s| ", clip.facts.name);
        std::printf("mean\n");
        for (int value : QualityValues(format)) {
            std::printf("%8d | ", value);
            std::vector<double> ssims, rates;
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                const TEncode *e = Find(sweep, [&](const TEncode &x) {
                    return x.format == format && x.value == value && x.clip == clip;
                });
                // A missing or failed encode still prints a cell, which keeps the columns aligned,
                // but it adds nothing to the means at the end of the row.
                std::printf("%6.0f %s | ", e ? e->kbps : 0.0, e ? qPrintable(Ssim(*e)) : "-");
                if (e && e->ssim) {
                    ssims.push_back(*e->ssim);
                    rates.push_back(e->kbps);
                }
            }
            std::printf("%6.0f %.4f\n", Mean(rates), Mean(ssims));
        }
    }

    // Each level's value per format, then the same encodes made at those values to check.
    const std::vector<TMeanPoint> anchor = MeanCurve(sweep, TOutputFormat::MP4);
    // Holds one encode per level, format and clip: copies from the sweep where the value was
    // already tried, and new requests otherwise.
    std::vector<TEncode> check;
    for (int level = 0; level < 3; ++level) {
        const auto it = std::find_if(anchor.begin(), anchor.end(), [&](const TMeanPoint &p) {
            return p.value == kLevels[level].x264Crf;
        });
        // With no anchor point the target becomes 0 dB, which stands for an SSIM of 0. Curves of
        // positive SSIM lie above that, so no value is found and the other formats are left out
        // for the level.
        const double targetDb = it != anchor.end() ? it->db : 0;
        for (TOutputFormat format : AllOutputFormats()) {
            const std::optional<double> byDb
                = ValueFor(MeanCurve(sweep, format), targetDb, &TMeanPoint::db);
            // x264 defines the level and keeps its number. The others round the interpolated value
            // to a whole one, so 33.6 becomes 34.
            const int value = format == TOutputFormat::MP4 ? kLevels[level].x264Crf
                : byDb                                     ? int(std::lround(*byDb))
                                                           : 0;
            g_levelValue[{ level, format }] = value;
            if (value <= 0)
                continue;
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                const TEncode *done = Find(sweep, [&](const TEncode &x) {
                    return x.format == format && x.value == value && x.clip == clip;
                });
                // If VP9 comes out at 36, which is in its sweep, the finished encode is reused; 34
                // is not in the list and has to be made. A sweep encode that failed is copied as
                // well, with made still false, so it gets another try below.
                if (done) {
                    check.push_back(*done);
                    continue;
                }
                TEncode encode;
                encode.clip = clip;
                encode.format = format;
                encode.control = TRateControl::Quality;
                encode.value = value;
                encode.speed = g_qualitySpeed.value(format);
                check.push_back(encode);
            }
        }
    }
    // New requests and failed copies are gathered in their own vector, because RunUntimed works on
    // a whole vector and would otherwise encode the reused ones again.
    std::vector<TEncode> toMake;
    for (const TEncode &encode : check)
        if (!encode.made)
            toMake.push_back(encode);
    RunUntimed(toMake, QStringLiteral("0-14"), 7);
    // Copies the results back by format, value and clip. Find cannot return null here, as each
    // entry of check with made unset was put into toMake above, and a run does not change those
    // three fields.
    for (TEncode &encode : check)
        if (!encode.made)
            encode = *Find(toMake, [&](const TEncode &x) {
                return x.format == encode.format && x.value == encode.value
                    && x.clip == encode.clip;
            });

    std::printf("\n== 1b. Levels: how each format's value meets x264's level: by the clips' mean "
                "SSIM, by their mean SSIM in dB, and clip by clip ==\n");
    // The clip names in this heading are fixed text, so they must follow the order of g_clips.
    std::printf("%-11s %-5s %7s %7s | %-34s | %6s\n", "level", "fmt", "meanSSIM", "mean dB",
                "per clip (talk detail grain fast portrait)", "median");
    for (int level = 0; level < 3; ++level) {
        const auto it = std::find_if(anchor.begin(), anchor.end(), [&](const TMeanPoint &p) {
            return p.value == kLevels[level].x264Crf;
        });
        if (it == anchor.end())
            continue;
        for (TOutputFormat format : AllOutputFormats()) {
            if (format == TOutputFormat::MP4)
                continue;
            QString perClip;
            std::vector<double> found;
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                // Here the target is x264's SSIM on this same clip, not the mean. It shows how far
                // apart single clips lie when one value has to serve them together.
                const std::vector<TMeanPoint> own = MeanCurve(sweep, TOutputFormat::MP4, clip);
                const auto at = std::find_if(own.begin(), own.end(), [&](const TMeanPoint &p) {
                    return p.value == kLevels[level].x264Crf;
                });
                // NaN marks a clip with no match. value_or passes it through when the curve does
                // not reach the target, it prints as a dash, and it is kept out of the median.
                double value = std::nan("");
                if (at != own.end())
                    value = ValueFor(MeanCurve(sweep, format, clip), at->ssim).value_or(value);
                perClip += QStringLiteral(" %1").arg(
                    std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 1), 6);
                if (!std::isnan(value))
                    found.push_back(value);
            }
            std::sort(found.begin(), found.end());
            // With an odd count both indices are the same middle element: for 5 values, (5 - 1) /
            // 2 and 5 / 2 are both 2. For 4 they are 1 and 2, and the two are averaged.
            const QString median = found.empty()
                ? QStringLiteral("-")
                : QString::number((found[(found.size() - 1) / 2] + found[found.size() / 2]) / 2,
                                  'f', 1);
            // These are the unrounded crossing points by mean SSIM and by mean dB. The dB one,
            // rounded, is the number stored in g_levelValue.
            std::printf(
                "%-11s %-5s %7s %7s | %-34s | %6s\n", kLevels[level].name, qPrintable(Name(format)),
                qPrintable(Value(ValueFor(MeanCurve(sweep, format), it->ssim))),
                qPrintable(Value(ValueFor(MeanCurve(sweep, format), it->db, &TMeanPoint::db))),
                qPrintable(perClip), qPrintable(median));
        }
    }
    std::printf("\n== 1c. Levels by the mean SSIM in dB, each value encoded: mean SSIM, mean dB, "
                "mean kbit/s and the clips ==\n");
    std::printf("%-11s %-5s %5s %8s %6s %9s | per clip SSIM (kbit/s)\n", "level", "fmt", "value",
                "meanSSIM", "meandB", "meankbps");
    for (int level = 0; level < 3; ++level)
        for (TOutputFormat format : AllOutputFormats()) {
            const int value = g_levelValue[{ level, format }];
            std::vector<double> ssims, rates, dbs;
            QString perClip;
            for (const TEncode &e : check)
                if (e.format == format && e.value == value && e.ssim) {
                    dbs.push_back(Db(*e.ssim));
                    ssims.push_back(*e.ssim);
                    rates.push_back(e.kbps);
                    perClip += QStringLiteral(" %1 %2 (%3)")
                                   .arg(QString::fromLatin1(g_clips[e.clip].facts.name), Ssim(e))
                                   .arg(e.kbps, 0, 'f', 0);
                }
            // For an empty list both iterators are the end and must not be read, hence the tests
            // for empty in the print below.
            const auto [lo, hi] = std::minmax_element(ssims.begin(), ssims.end());
            std::printf("%-11s %-5s %5d %8.4f %6.2f %9.0f | spread %.4f..%.4f:%s\n",
                        kLevels[level].name, qPrintable(Name(format)), value, Mean(ssims),
                        Mean(dbs), Mean(rates), ssims.empty() ? 0 : *lo, ssims.empty() ? 0 : *hi,
                        qPrintable(perClip));
        }
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// 2. Speed settings

QStringList Speeds(TOutputFormat format)
{
    // The text is in the form EncodeArgs expects: a preset, or "deadline:cpu-used" for VP9. FLV's
    // one empty entry still gives it a row, made at the program's own setting.
    switch (format) {
    case TOutputFormat::MP4:
        return { QStringLiteral("veryfast"), QStringLiteral("faster"), QStringLiteral("fast"),
                 QStringLiteral("medium") };
    case TOutputFormat::WEBM:
        return { QStringLiteral("realtime:8"), QStringLiteral("realtime:7"),
                 QStringLiteral("realtime:6"), QStringLiteral("realtime:5"),
                 QStringLiteral("good:5") };
    case TOutputFormat::AV1:
        return { QStringLiteral("11"), QStringLiteral("10"), QStringLiteral("9"),
                 QStringLiteral("8") };
    case TOutputFormat::FLV:
        return { QString() };
    }
    return {};
}

// Prints one row per speed from the encodes that match format, rate control and frame rate. The
// frame rate is part of the match because g_timed holds the 30 and 60 images/s runs together, and
// mixing them would distort the images/s and real-time figures.
void PrintSpeedRows(const std::vector<TEncode> &encodes, TOutputFormat format, bool quality,
                    const QString &frameRate)
{
    for (const QString &speed : Speeds(format)) {
        std::vector<double> ssims, rates, seconds, frames;
        QString perClip;
        for (const TEncode &e : encodes)
            if (e.format == format && e.speed == speed
                && (e.control == TRateControl::Quality) == quality && e.frameRate == frameRate) {
                if (e.ssim)
                    ssims.push_back(*e.ssim);
                rates.push_back(e.kbps);
                seconds.push_back(e.seconds);
                frames.push_back(e.frames);
                perClip += QStringLiteral(" %1 %2/%3/%4s")
                               .arg(QString::fromLatin1(g_clips[e.clip].facts.name), Ssim(e))
                               .arg(e.kbps, 0, 'f', 0)
                               .arg(e.seconds, 0, 'f', 1);
            }
        // Speeds with no matching encode print no row, which also keeps max_element below from
        // being read on an empty list.
        if (seconds.empty())
            continue;
        double time = 0, pictures = 0, cpu = 0;
        for (size_t i = 0; i < seconds.size(); ++i) {
            time += seconds[i];
            pictures += frames[i];
        }
        for (const TEncode &e : encodes)
            if (e.format == format && e.speed == speed
                && (e.control == TRateControl::Quality) == quality && e.frameRate == frameRate)
                cpu += std::max(0.0, e.cpuSeconds);
        // The slowest clip gets its own column, because an average over the clips can hide one
        // that falls behind real time.
        const double slowest = *std::max_element(seconds.begin(), seconds.end());
        // If 5 clips lasted 10 s each, 25 s of wall time would give 50 / 25 = 2.00 times real
        // time. The last column assumes perfect sharing over two cores: 40 s of processor time
        // would give 2 * 50 / 40 = 2.50.
        std::printf("%-5s %-11s %-4s %6.0f %.4f %6.1f %6.1f %6.0f %5.2f %5.2f %5.2f |%s\n",
                    qPrintable(Name(format)),
                    qPrintable(speed.isEmpty() ? QStringLiteral("-") : speed),
                    quality ? "q" : "800k", Mean(rates), Mean(ssims), time, cpu, pictures / time,
                    kQualityClipSeconds * seconds.size() / time, kQualityClipSeconds / slowest,
                    2 * kQualityClipSeconds * seconds.size() / cpu, qPrintable(perClip));
    }
}

// Filled on the speed thread and read by PrintSpeeds once that thread has been joined; that order
// replaces a lock.
std::vector<TEncode> g_timed;

// Needs g_levelValue from CalibrateQuality for its quality runs. It prints no table itself,
// because it runs beside the other sections and its rows would land in the middle of theirs.
void MeasureSpeeds()
{
    std::vector<TEncode> &timed = g_timed;
    for (TOutputFormat format : AllOutputFormats())
        for (const QString &speed : Speeds(format))
            for (bool quality : { true, false })
                for (int clip = 0; clip < g_clips.size(); ++clip) {
                    TEncode encode;
                    encode.clip = clip;
                    encode.format = format;
                    encode.speed = speed;
                    encode.control = quality ? TRateControl::Quality : TRateControl::Kbps;
                    // Level 0 is the Standard level, so each format is timed at the number that
                    // matched x264's Standard quality and the speeds compare at similar quality.
                    encode.value = quality ? g_levelValue[{ 0, format }] : 800;
                    timed.push_back(encode);
                }
    // The fast clip at its own 60 images/s, at 800 kbit/s.
    for (TOutputFormat format : AllOutputFormats())
        for (const QString &speed : Speeds(format))
            for (int clip = 0; clip < g_clips.size(); ++clip)
                if (g_clips[clip].facts.frameRate == 60) {
                    TEncode encode;
                    encode.clip = clip;
                    encode.format = format;
                    encode.speed = speed;
                    encode.frameRate = QStringLiteral("60");
                    timed.push_back(encode);
                }
    RunTimed(timed, QStringLiteral("2-14"), 6);
}

void PrintSpeeds()
{
    const std::vector<TEncode> &timed = g_timed;
    std::printf("\n== 2. Speed settings: timed alone on CPUs %s (taskset), box 900x500 ==\n",
                kTimedCpus);
    std::printf("q = the Standard level's value; columns: mean kbit/s, mean SSIM, wall s over "
                "the clips, processor s over the clips, images/s, times real time (all clips), "
                "times real time (slowest clip), times real time from the processor time over two "
                "cores (what two idle cores would give at best) | per clip SSIM/kbit/s/wall s\n");
    for (TOutputFormat format : AllOutputFormats())
        for (bool quality : { true, false })
            PrintSpeedRows(timed, format, quality, QStringLiteral("30"));
    std::printf("\n-- the fast clip at 60 images/s, 800 kbit/s --\n");
    for (TOutputFormat format : AllOutputFormats())
        PrintSpeedRows(timed, format, false, QStringLiteral("60"));
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// 3a. VP9 in size mode

void MeasureVp9Fill()
{
    std::vector<TEncode> fill;
    const QList<int> sizes { 25, 8 };
    for (int mo : sizes) {
        // The rate the size budget leaves for the picture in a 60-second file once the sound is
        // taken off. The clips are encoded at that rate whatever their own length, since what is
        // examined is how closely VP9 keeps to it.
        const qint64 kbps
            = VideoRateForSize(60, mo, FormatSoundKbps(TOutputFormat::WEBM)).videoKbps;
        for (const QString &speed : Speeds(TOutputFormat::WEBM))
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                TEncode encode;
                encode.clip = clip;
                encode.format = TOutputFormat::WEBM;
                encode.speed = speed;
                encode.value = int(kbps);
                fill.push_back(encode);
            }
    }
    RunUntimed(fill, QStringLiteral("2-14"), 6);
    std::printf("\n== 3a. VP9 one pass in size mode: share of the video rate asked that came out "
                "(rate of 25 Mo and 8 Mo over 60 s) ==\n");
    for (int mo : sizes) {
        // Must be computed exactly as above, because the lookup below finds the encodes by this
        // rate and not by the size.
        const qint64 kbps
            = VideoRateForSize(60, mo, FormatSoundKbps(TOutputFormat::WEBM)).videoKbps;
        std::printf("\n%d Mo (%lld kbit/s asked) | ", mo, kbps);
        for (const TClip &clip : g_clips)
            std::printf("%-15s| ", clip.facts.name);
        std::printf("\n");
        for (const QString &speed : Speeds(TOutputFormat::WEBM)) {
            std::printf("%-22s| ", qPrintable(speed));
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                const TEncode *e = Find(fill, [&](const TEncode &x) {
                    return x.value == kbps && x.speed == speed && x.clip == clip;
                });
                // The share is measured rate over asked rate: 950 kbit/s out of 1000 prints 0.95,
                // and a figure above 1 means the file would come out larger than planned.
                std::printf("%4.2f %s | ", e ? e->kbps / kbps : 0.0,
                            e ? qPrintable(Ssim(*e)) : "-");
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// 3b. Sound

struct TSoundFigures
{
    double snrDb = 0; // source against the difference
    double highLossDb = 0; // energy above 8 kHz, output against source
    double kbps = 0;
};

std::optional<double> RmsDb(const QString &text, const QString &label)
{
    // astats prints "RMS level dB: -20.5" per channel and "Overall"; the last is the overall.
    static const QRegularExpression rms(QStringLiteral("RMS level dB: (-?[0-9.]+|-inf)"));
    std::optional<double> last;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.contains(label))
            continue;
        const QRegularExpressionMatch match = rms.match(line);
        // Silence is reported as "-inf". It becomes -200 dB, a finite floor, so that the
        // differences taken later stay ordinary numbers.
        if (match.hasMatch())
            last = match.captured(1) == QLatin1String("-inf") ? -200 : match.captured(1).toDouble();
    }
    return last;
}

// The RMS level in dB of a graph's one output, read by astats.
std::optional<double> GraphRmsDb(const QStringList &inputs, const QString &graph)
{
    // The log level is left at its default here, unlike in the sound encode: astats writes its
    // figures to the log as information, and "-v error" would silence them.
    QStringList argv { QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"),
                       QStringLiteral("-nostdin"), QStringLiteral("-nostats") };
    for (const QString &input : inputs)
        argv << QStringLiteral("-i") << input;
    // The measuring filter is joined on with a comma, so graph has to end in a single open output
    // without a label. The null format decodes and filters the sound but writes no file.
    argv << QStringLiteral("-filter_complex")
         << graph + QStringLiteral(",astats=measure_perchannel=none:measure_overall=RMS_level")
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const TToolRun run = RunTool(argv);
    if (!run.ended)
        return std::nullopt;
    return RmsDb(QString::fromUtf8(run.err), QStringLiteral("RMS level"));
}

// Encodes source once with the codec and rate given, then measures the decoded result against it.
// When the encode fails the figures stay at 0, and a failed measurement leaves just its own figure
// at 0. It is called from several threads and shares nothing with them but g_work and the atomic
// g_serial.
TSoundFigures SoundFigures(const QString &source, const QString &codec, int kbps)
{
    TSoundFigures figures;
    const QString out = g_work->filePath(
        QStringLiteral("s%1.%2")
            .arg(g_serial++)
            .arg(codec == QLatin1String("aac") ? QStringLiteral("m4a") : QStringLiteral("webm")));
    const TToolRun made = RunTool(
        { QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
          QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
          QStringLiteral("-c:a"), codec, QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbps),
          QStringLiteral("-ar"),
          codec == QLatin1String("aac") ? QStringLiteral("44100") : QStringLiteral("48000"), out });
    if (!made.ended)
        return figures;
    figures.kbps = QFileInfo(out).size() * 8 / 1000.0 / kQualityClipSeconds;
    // Both at 48 kHz in floats, the output's start at the source's (the decoders drop the
    // encoders' priming), the source subtracted.
    const QString both = QStringLiteral("[0:a]aresample=48000,aformat=sample_fmts=flt[s];"
                                        "[1:a]aresample=48000,aformat=sample_fmts=flt[o];");
    // The level of the untouched source; anull passes the sound through and is there to give the
    // graph a filter to start with.
    const std::optional<double> signal = GraphRmsDb({ source }, QStringLiteral("[0:a]anull"));
    // volume=-1 flips the output's sign, so mixing it with the source leaves the difference.
    // normalize=0 matters: by default amix scales its inputs down, and the noise would read too
    // low. duration=shortest stops at the shorter input, so a padded tail is not counted as noise.
    const std::optional<double> noise = GraphRmsDb(
        { source, out },
        both + QStringLiteral("[o]volume=-1[n];[s][n]amix=inputs=2:normalize=0:duration=shortest"));
    // Two second-order filters in a row fall off at about 24 dB per octave, so less of the strong
    // sound below 8 kHz leaks into the figure than with one.
    const std::optional<double> highSource
        = GraphRmsDb({ source }, QStringLiteral("[0:a]highpass=f=8000:poles=2,highpass=f=8000"));
    const std::optional<double> highOut
        = GraphRmsDb({ out }, QStringLiteral("[0:a]highpass=f=8000:poles=2,highpass=f=8000"));
    // Levels in dB subtract to a ratio: a source at -20 dB and a difference at -50 dB give an SNR
    // of 30 dB.
    if (signal && noise)
        figures.snrDb = *signal - *noise;
    if (highSource && highOut)
        figures.highLossDb = *highSource - *highOut;
    QFile::remove(out);
    return figures;
}

void MeasureSound()
{
    struct TRow
    {
        QString sound;
        QString path;
        QString codec;
        int kbps;
        TSoundFigures figures;
    };
    std::vector<TRow> rows;
    const std::pair<QString, QString> sounds[]
        = { { QStringLiteral("speech mono"), SpeechSoundPath() },
            { QStringLiteral("music stereo"), MusicSoundPath() } };
    for (const auto &[name, path] : sounds) {
        for (int kbps : { 48, 64, 96, 128 })
            rows.push_back({ name, path, QStringLiteral("aac"), kbps, {} });
        for (int kbps : { 24, 32, 48, 64, 96 })
            rows.push_back({ name, path, QStringLiteral("libopus"), kbps, {} });
    }
    // The rows are complete before the workers start and each worker writes the figures of its own
    // row, so no lock is needed and the printed order stays that of the list.
    InParallel<TRow>(rows, 6,
                     [](TRow &row) { row.figures = SoundFigures(row.path, row.codec, row.kbps); });
    std::printf("\n== 3b. Sound: SNR of the decoded output against the source, energy lost above "
                "8 kHz ==\n");
    std::printf("%-13s %-8s %5s %7s %7s %9s\n", "sound", "codec", "asked", "kbit/s", "SNR dB",
                ">8kHz dB");
    for (const TRow &row : rows)
        std::printf("%-13s %-8s %5d %7.1f %7.1f %9.1f\n", qPrintable(row.sound),
                    qPrintable(row.codec), row.kbps, row.figures.kbps, row.figures.snrDb,
                    -row.figures.highLossDb);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// 3c. The box ladder

const QSize kRungs[] = { { 900, 500 }, { 640, 360 }, { 480, 270 } };
const double kBpps[] = { 0.02, 0.03, 0.045, 0.065, 0.1, 0.15 };

// Asks at which rate a smaller picture, enlarged again, looks better than the full one. For each
// clip and bpp, the three rungs are encoded at the same bit rate and compared at the same picture
// size, so the box is the one thing that differs between neighbouring cells.
void MeasureLadder()
{
    std::vector<TEncode> ladder;
    for (TOutputFormat format : AllOutputFormats())
        for (int clip = 0; clip < g_clips.size(); ++clip) {
            TConversionSettings settings;
            settings.Format = format;
            // The picture that the default settings give for this clip; its shape depends on the
            // clip, so the rate is worked out for each clip on its own.
            const TPicturePlan full = PlanPicture(g_clips[clip].properties, settings);
            for (double bpp : kBpps)
                for (const QSize &rung : kRungs) {
                    TEncode encode;
                    encode.clip = clip;
                    encode.format = format;
                    encode.box = rung;
                    // Bits per pixel times pixels times 30 images/s, in kbit/s: 0.1 on a 900x500
                    // picture is 0.1 * 450,000 * 30 / 1000 = 1350. The 30 must agree with
                    // TEncode's default frameRate. The full picture's pixels are used on each
                    // rung, which is what keeps the rate equal.
                    encode.value = int(std::lround(bpp * full.width * full.height * 30 / 1000));
                    // Without this each rung would be judged at its own size, and the detail lost
                    // by shrinking would not show in the SSIM.
                    encode.compareAt = QSize(full.width, full.height);
                    encode.bpp = bpp;
                    ladder.push_back(encode);
                }
        }
    RunUntimed(ladder, QStringLiteral("2-14"), 6);
    std::printf("\n== 3c. Box ladder: SSIM at the 900x500 box's picture (smaller rungs enlarged "
                "bicubic), one pass at the rate ==\n");
    std::printf("bpp is per pixel of the full box's picture at 30 images/s; columns: full, "
                "640x360, 480x270 (kbit/s of each)\n");
    for (TOutputFormat format : AllOutputFormats()) {
        std::printf("\n%s  bpp  kbps | ", qPrintable(Name(format)));
        for (const TClip &clip : g_clips)
            std::printf("%-39s| ", clip.facts.name);
        std::printf("\n");
        for (double bpp : kBpps) {
            std::printf("%5.3f       | ", bpp);
            for (int clip = 0; clip < g_clips.size(); ++clip) {
                for (const QSize &rung : kRungs) {
                    // Comparing bpp with == is sound here, since both sides are unchanged copies
                    // of the same kBpps entry.
                    const TEncode *e = Find(ladder, [&](const TEncode &x) {
                        return x.format == format && x.clip == clip && x.box == rung
                            && x.bpp == bpp;
                    });
                    std::printf("%s/%-4.0f ", e ? qPrintable(Ssim(*e)) : "-", e ? e->kbps : 0.0);
                }
                std::printf("| ");
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList sections = app.arguments().mid(1);
    // "MP4=faster", "WEBM=realtime:6", "AV1=10": calibrate the levels at another speed.
    for (const QString &section : QStringList(sections))
        if (section.contains(QLatin1Char('='))) {
            // Must be filled before CalibrateQuality, which reads it for each encode. A format
            // named twice keeps the last speed given.
            g_qualitySpeed[FormatFromStoreText(section.section(QLatin1Char('='), 0, 0)).format]
                = section.section(QLatin1Char('='), 1);
            sections.removeOne(section);
        }
    // Tested after the speed entries have been taken out, so a call with nothing but "AV1=10"
    // still runs each section.
    if (sections.isEmpty())
        sections = { QStringLiteral("calibrate"), QStringLiteral("speed"), QStringLiteral("fill"),
                     QStringLiteral("sound"), QStringLiteral("ladder") };
    // "ssim", an output and its source: prints one figure and exits before the clips are prepared.
    // The exit code is 0 when a figure was obtained and 1 otherwise.
    if (sections.value(0) == QLatin1String("ssim") && sections.size() == 3) {
        // One figure, for a look at an output by hand.
        const std::optional<double> ssim = SsimAgainstSource(sections[1], sections[2]);
        std::printf("%s\n", ssim ? qPrintable(QString::number(*ssim, 'f', 4)) : "none");
        return ssim ? 0 : 1;
    }
    QTemporaryDir work;
    g_work = &work;
    std::printf("clips in %s; %d CPUs; load %s\n", qPrintable(QualityClipFolder()),
                QThread::idealThreadCount(),
                [] {
                    QFile load(QStringLiteral("/proc/loadavg"));
                    return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed().toStdString()
                                                          : std::string("?");
                }()
                    .c_str());
    for (const TQualityClipFacts &facts : QualityClips()) {
        TClip clip { facts, QualityClipPath(facts.clip), {} };
        const TToolRun probe = RunTool(ProbeInputArgs(QStringLiteral("ffprobe"), clip.path));
        const std::optional<TInputProperties> properties = ParseProbedInput(probe.out);
        // One bad clip ends the run, as the means and levels are taken over the full set. No
        // thread has been started at this point, so returning directly leaves none unjoined.
        if (clip.path.isEmpty() || !properties) {
            std::fprintf(stderr, "clip %s could not be made or read\n", facts.name);
            return 1;
        }
        clip.properties = *properties;
        g_clips << clip;
    }
    // Prints the argument vectors without encoding: for each format, first with the default rate
    // and then with quality 30. It is not among the default sections and has to be asked for by
    // name.
    if (sections.contains(QStringLiteral("args")))
        for (TOutputFormat format : AllOutputFormats()) {
            TEncode encode;
            encode.format = format;
            encode.output = QStringLiteral("out");
            std::printf("%s\n", qPrintable(EncodeArgs(encode).join(QLatin1Char(' '))));
            encode.control = TRateControl::Quality;
            encode.value = 30;
            std::printf("%s\n", qPrintable(EncodeArgs(encode).join(QLatin1Char(' '))));
        }
    // "speed" needs this too, because its quality runs use the level values found here.
    if (sections.contains(QStringLiteral("calibrate"))
        || sections.contains(QStringLiteral("speed")))
        CalibrateQuality();
    // The timed encodes own CPUs 0 and 1 while the untimed ones share the rest.
    std::thread speed([&] {
        if (sections.contains(QStringLiteral("speed")))
            MeasureSpeeds();
    });
    if (sections.contains(QStringLiteral("fill")))
        MeasureVp9Fill();
    if (sections.contains(QStringLiteral("sound")))
        MeasureSound();
    if (sections.contains(QStringLiteral("ladder")))
        MeasureLadder();
    // After the join g_timed is complete and the other sections have finished printing, so the
    // speed tables come out whole and last.
    speed.join();
    if (sections.contains(QStringLiteral("speed")))
        PrintSpeeds();
    return 0;
}
