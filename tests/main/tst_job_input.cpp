// The job reads its input with the prober before the encoder starts: the encoder's arguments
// follow from what it read, an input it cannot read is "Format inconnu !", and a prober that
// hangs or cannot start ends the job within its bound.

#include "ChildProcess.h"
#include "Clip.h"
#include "ProcessTable.h"
#include "UConversionJob.h"
#include "UEncodePlan.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

class JobInput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetFakeEncoder(); // the stand-in prober's variables too
        argsFile = dir.filePath(QStringLiteral("args.txt"));
        qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(argsFile));
        qputenv("FAKE_ENCODER_LINES", "size=      10kB time=00:00:01.00 bitrate= 80.0kbits/s\n");
    }
    void TearDown() override
    {
        job.Abandon();
        EXPECT_EQ(CountZombieChildren(), 0);
        ResetFakeEncoder();
    }

    TJobSpec Spec(const QString &input, const QString &prober)
    {
        TJobSpec spec;
        spec.input = input;
        spec.output = dir.filePath(QStringLiteral("sortie.mp4"));
        spec.settings.Format = TOutputFormat::MP4;
        spec.convertExe = QStringLiteral(FAKE_ENCODER);
        spec.probeExe = prober;
        spec.toolFolder = dir.path();
        return spec;
    }

    QString WriteInput(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("entrée.avi"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // Runs the job to its report; the report, or none when it did not come within bound.
    std::optional<QString> Run(const TJobSpec &spec, std::chrono::milliseconds bound = 30s,
                               const std::function<void()> &afterStart = {})
    {
        std::optional<QString> report;
        const QMetaObject::Connection c = QObject::connect(
            &job, &TConversionJob::Finished, [&](const TJobReport &done) { report = done.error; });
        const QString refused = job.Start(spec);
        EXPECT_EQ(refused, QString());
        if (afterStart)
            afterStart();
        PumpUntil([&] { return report.has_value(); }, bound);
        QObject::disconnect(c);
        return report;
    }

    bool EncoderRan() const { return QFileInfo::exists(argsFile); }

    QTemporaryDir dir;
    QString argsFile;
    TConversionJob job;
};

// What the real prober cannot read never reaches the encoder.
TEST_F(JobInput, UnreadableInputIsUnknownFormat)
{
    const QString input = WriteInput(QByteArray(4096, '\x5a'));
    const auto report = Run(Spec(input, QStringLiteral(PROBER)));
    ASSERT_TRUE(report.has_value()) << "no report";
    EXPECT_EQ(*report, QStringLiteral("Format inconnu !"));
    EXPECT_EQ(job.Report().error, *report);
    EXPECT_FALSE(EncoderRan());
    EXPECT_FALSE(QFileInfo::exists(Spec(input, {}).output));
    EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.part*") }).isEmpty());
}

// The encoder is handed the plan for what the real prober read: a phone video held upright.
TEST_F(JobInput, EncoderGetsThePlanOfTheRealInput)
{
    const QString input = dir.filePath(QStringLiteral("téléphone.mp4"));
    ClipOptions portrait;
    portrait.size = QSize(180, 320);
    portrait.frameRate = 60;
    ASSERT_TRUE(MakeClip(input, portrait));
    const auto report = Run(Spec(input, QStringLiteral(PROBER)));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, QString());
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    const qsizetype vf = lines.indexOf(QStringLiteral("-vf"));
    ASSERT_GE(vf, 0) << lines.join(' ').toStdString();
    // Not enlarged, turned with the picture, 60 images/s under a ceiling of 30.
    EXPECT_TRUE(lines[vf + 1].endsWith(QStringLiteral(",fps=30,scale=180:320,setsar=1")))
        << lines[vf + 1].toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("-s")));
}

// A reading of the same unchanged file spares the prober; any change to the file, or another
// path, has the job read it again.
TEST_F(JobInput, AReadingOfTheSameUnchangedFileIsUsed)
{
    const QString input = dir.filePath(QStringLiteral("téléphone.mp4"));
    ClipOptions portrait;
    portrait.size = QSize(180, 320);
    ASSERT_TRUE(MakeClip(input, portrait));
    TInputReader reader;
    QSignalSpy read(&reader, &TInputReader::Changed);
    reader.Read(QStringLiteral(PROBER), input);
    ASSERT_TRUE(read.wait(20000));
    ASSERT_TRUE(reader.Reading().has_value());

    // No prober can start: only the reading tells the job what the input holds.
    TJobSpec spec = Spec(input, dir.filePath(QStringLiteral("absent/KWProbe.exe")));
    spec.reading = reader.Reading();
    auto report = Run(spec);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, QString());
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(args.readAll()).contains(QStringLiteral("scale=180:320")));
    args.close();
    QFile::remove(argsFile);

    const QString unread
        = QStringLiteral("Impossible de lancer le programme de conversion ") + spec.probeExe;
    // The file grew since it was read.
    QFile more(input);
    ASSERT_TRUE(more.open(QIODevice::Append) && more.write("x", 1) == 1);
    more.close();
    report = Run(spec);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, unread);
    EXPECT_FALSE(EncoderRan());

    // Another path.
    TJobSpec other = Spec(WriteInput(QByteArray(1000, 'x')), spec.probeExe);
    other.reading = spec.reading;
    report = Run(other);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, unread);
    EXPECT_FALSE(EncoderRan());
}

struct StallCase
{
    const char *name;
    const char *lines;
    const char *delayMs, *repeat;
    bool hang, ignoreTerm;
    bool stalls;
};

class Stalls : public JobInput, public testing::WithParamInterface<StallCase>
{
};

// An encoder that stops converting (a damaged input holds it in place, or it hangs) is ended,
// however it takes signals, and the job says why; one that keeps converting is left alone.
TEST_P(Stalls, EndTheJobThatNoLongerConverts)
{
    const StallCase &c = GetParam();
    qputenv("FAKE_ENCODER_LINES", c.lines);
    qputenv("FAKE_ENCODER_DELAY_MS", c.delayMs);
    qputenv("FAKE_ENCODER_REPEAT", c.repeat);
    if (c.hang)
        qputenv("FAKE_ENCODER_HANG", "1");
    if (c.ignoreTerm)
        qputenv("FAKE_ENCODER_IGNORE", "TERM");
    TJobSpec spec = Spec(WriteInput(QByteArray(1000, 'x')), QStringLiteral(FAKE_ENCODER));
    spec.stallMs = 1500;
    const auto report = Run(spec, 20s);
    ASSERT_TRUE(report.has_value()) << "no report";
    EXPECT_EQ(*report, c.stalls ? StalledText() : QString());
    EXPECT_EQ(QFileInfo::exists(spec.output), !c.stalls);
    EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    EXPECT_TRUE(ChildrenNamed(QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Stalls,
    testing::Values(
        StallCase { "hangs", "size=      10kB time=00:00:01.00 bitrate= 80.0kbits/s\n", "0", "1",
                    true, false, true },
        StallCase { "hangs_deaf_to_term", "size=      10kB time=00:00:01.00 bitrate= 80.0kbits/s\n",
                    "0", "1", true, true, true },
        StallCase { "says_the_same_again",
                    "size=      10kB time=00:00:01.00 bitrate= 80.0kbits/s\n", "100", "40", false,
                    false, true },
        StallCase { "keeps_converting",
                    "size=      10kB time=00:00:01.00\n|size=      20kB time=00:00:02.00\n|"
                    "size=      30kB time=00:00:03.00\n|size=      40kB time=00:00:04.00\n|"
                    "size=      50kB time=00:00:05.00\n|size=      60kB time=00:00:06.00\n|"
                    "size=      70kB time=00:00:07.00\n|size=      80kB time=00:00:08.00\n",
                    "400", "1", false, false, false }),
    [](const auto &info) { return std::string(info.param.name); });

// An encoder that grows past the plan's memory is ended at once and the job says why; one that
// stays within it is left alone.
TEST_F(JobInput, AnEncoderOverItsMemoryIsEnded)
{
    constexpr qint64 kBound = qint64(96) << 20;
    for (const auto &[holdMb, over] : { std::pair { "256", true }, std::pair { "8", false } }) {
        qputenv("FAKE_ENCODER_HOLD_MB", holdMb);
        qputenv("FAKE_ENCODER_HANG", over ? "1" : "");
        TJobSpec spec = Spec(WriteInput(QByteArray(1000, 'x')), QStringLiteral(FAKE_ENCODER));
        spec.memoryBytes = kBound;
        const auto report = Run(spec, 20s);
        qunsetenv("FAKE_ENCODER_HOLD_MB");
        qunsetenv("FAKE_ENCODER_HANG");
        ASSERT_TRUE(report.has_value()) << "no report, holding " << holdMb << " MiB";
        EXPECT_EQ(*report, over ? OverMemoryText(kBound) : QString()) << holdMb << " MiB";
        EXPECT_EQ(QFileInfo::exists(spec.output), !over);
        EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    }
    EXPECT_EQ(OverMemoryText(kBound),
              "La conversion a été arrêtée : le programme de conversion occupait plus de 0,1 Go de "
              "mémoire. La vidéo source est peut-être abîmée, ou l'image trop grande pour cette "
              "machine.");
}

struct ProberEnd
{
    const char *name;
    const char *variable, *value; // what the stand-in prober is told; none: no prober there
    const char *report; // empty: the prober's path is named
    bool stop; // the user stops the job while the prober reads
};

class ProberEnds : public JobInput, public testing::WithParamInterface<ProberEnd>
{
};

// Whatever the prober does, the job ends within its bound, the encoder never runs and no child
// is left.
TEST_P(ProberEnds, EndTheJobWithoutTheEncoder)
{
    const ProberEnd &c = GetParam();
    const bool noProber = !*c.variable;
    if (!noProber)
        qputenv(c.variable, c.value);
    const QString input = WriteInput(QByteArray(1000, 'x'));
    TJobSpec spec = Spec(input,
                         noProber ? dir.filePath(QStringLiteral("absent/KWProbe.exe"))
                                  : QStringLiteral(FAKE_ENCODER));
    spec.inputProbeMs = 1500;
    const auto report = Run(spec, 15s, [&] {
        if (c.stop)
            job.Stop();
    });
    ASSERT_TRUE(report.has_value()) << "no report";
    const QString expected = *c.report ? QString::fromUtf8(c.report)
                                       : QStringLiteral("Impossible de lancer le programme de "
                                                        "conversion ")
            + spec.probeExe;
    EXPECT_EQ(*report, expected);
    EXPECT_FALSE(EncoderRan());
    EXPECT_FALSE(job.IsActive());
    EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    EXPECT_TRUE(ChildrenNamed(QFileInfo(QStringLiteral(FAKE_ENCODER)).fileName()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProberEnds,
    testing::Values(ProberEnd { "hangs", "FAKE_PROBE_HANG", "1", "Format inconnu !", false },
                    ProberEnd { "fails", "FAKE_PROBE_EXIT", "1", "Format inconnu !", false },
                    ProberEnd { "says_nothing_useful", "FAKE_PROBE_JSON", "{\"format\":{}}",
                                "Format inconnu !", false },
                    ProberEnd { "not_json", "FAKE_PROBE_JSON", "Input #0, avi", "Format inconnu !",
                                false },
                    ProberEnd { "cannot_start", "", "", "", false },
                    ProberEnd { "stopped_while_reading", "FAKE_PROBE_HANG", "1",
                                "Arrêt par utilisateur\nAucune vidéo n'a été gardée.", true }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
