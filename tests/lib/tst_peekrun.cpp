// The looks at the video beside the dialog with the real encoder on small clips: the picture at a
// time against the source's own picture, fitted to the box as shown; the bars of a letterboxed,
// a plain and a turned phone clip, and the plan's crop of what was found. Then the runners'
// bounds with the stand-in encoder: a stop, a new request, the end of the runner, a hang past
// the limit, an encoder that fails or cannot start.
#include "UPeekRun.h"
#include "UVideoPeek.h"

#include "ChildProcess.h"
#include "Clip.h"
#include "DTools.h"
#include "ProcessTable.h"
#include "UEncoderArgs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Lets the event loop run for a while: what must not come has had its chance.
void Pump(int ms)
{
    QSignalSpy never(QCoreApplication::instance(), &QObject::destroyed);
    never.wait(ms);
}

// Runs the real encoder to its end on arguments after the program.
bool Encode(const QStringList &args)
{
    QStringList argv { ClipEncoder(), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                       QStringLiteral("error"), QStringLiteral("-y") };
    const ProgramOutput out = RunForOutput(argv + args, 120s);
    if (out.status != 0)
        ADD_FAILURE() << out.printed.toStdString();
    return out.status == 0;
}

// A clip of the moving test picture (a new picture every 1/25 s) through filters.
bool MakeVideo(const QString &path, const QString &source, const QString &filters,
               const QString &seconds = QStringLiteral("6"))
{
    QStringList args { QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), source,
                       QStringLiteral("-t"), seconds };
    if (!filters.isEmpty())
        args << QStringLiteral("-vf") << filters;
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt")
         << QStringLiteral("yuv420p") << QStringLiteral("file:") + path;
    return Encode(args);
}

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput probed = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return probed.status == 0 ? ParseProbedInput(probed.printed) : std::nullopt;
}

// The mean difference of two pictures' colour values, 0..255; below 0 when their sizes differ.
double MeanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

class RealPeek : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            return;
        folder = new QTemporaryDir;
        const QString moving = QStringLiteral("testsrc2=size=640x360:rate=25");
        made = folder->isValid()
            && MakeVideo(Clip("boxed.mp4"), moving, QStringLiteral("pad=640:480:0:60:black"))
            && MakeVideo(Clip("plain.mp4"), moving, QString())
            // A phone's picture stored on its side: 480 x 320 between bars, turned upright by
            // its container's matrix (the MP4 writer's tag counts the other way round).
            && MakeVideo(Clip("side.mp4"), QStringLiteral("testsrc2=size=480x320:rate=25"),
                         QStringLiteral("pad=640:320:80:0:black"))
            && Encode({ QStringLiteral("-i"), QStringLiteral("file:") + Clip("side.mp4"),
                        QStringLiteral("-c"), QStringLiteral("copy"),
                        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=270"),
                        QStringLiteral("file:") + Clip("phone.mp4") })
            // A DVD's wide picture: 720 x 576 pixels shown 1024 x 576.
            && MakeVideo(Clip("dvd.mp4"), QStringLiteral("testsrc2=size=720x576:rate=25"),
                         QStringLiteral("setsar=64/45"), QStringLiteral("2"));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        ASSERT_TRUE(made);
        ASSERT_TRUE(work.isValid());
    }
    static QString Clip(const char *name) { return folder->filePath(QLatin1String(name)); }

    // What the finder says of the whole of a clip.
    static std::optional<TCrop> BarsOf(const QString &path, double start = 0, double end = -1)
    {
        const std::optional<TInputProperties> input = Probe(path);
        if (!input) {
            ADD_FAILURE() << "unreadable " << path.toStdString();
            return std::nullopt;
        }
        const QSize shown = TurnedPictureSize(*input);
        TBarsFinder finder;
        QSignalSpy found(&finder, &TBarsFinder::Found);
        finder.Find(ClipEncoder(), path, start, end, input->duration, shown.width(), shown.height(),
                    input->videoStream);
        EXPECT_TRUE(finder.IsFinding());
        EXPECT_TRUE(found.isEmpty()); // said once the probes have run, never at once
        if (!found.wait(30000) || found.size() != 1) {
            ADD_FAILURE() << "no answer for " << path.toStdString();
            return std::nullopt;
        }
        EXPECT_FALSE(finder.IsFinding());
        EXPECT_EQ(finder.Pid(), 0);
        return found.at(0).at(0).value<std::optional<TCrop>>();
    }

    // The picture a taker writes, loaded; null when it failed.
    QImage PictureAt(const QString &path, double seconds, int maxWidth, int maxHeight,
                     const QString &into = QString())
    {
        TPictureTaker taker;
        QSignalSpy taken(&taker, &TPictureTaker::Taken);
        QSignalSpy failed(&taker, &TPictureTaker::Failed);
        taker.Take(ClipEncoder(), path, seconds, maxWidth, maxHeight,
                   into.isEmpty() ? work.path() : into);
        EXPECT_TRUE(taker.IsTaking());
        EXPECT_TRUE(PumpUntil([&] { return !taken.isEmpty() || !failed.isEmpty(); }, 15s));
        if (taken.isEmpty()) {
            EXPECT_EQ(failed.size(), 1);
            return QImage();
        }
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_DOUBLE_EQ(taken.at(0).at(0).toDouble(), seconds);
        const QString png = taken.at(0).at(1).toString();
        EXPECT_TRUE(png.startsWith((into.isEmpty() ? work.path() : into) + QLatin1Char('/')));
        QImage image(png);
        EXPECT_FALSE(image.isNull()) << png.toStdString();
        taker.Stop(); // the picture is the taker's to remove
        EXPECT_FALSE(QFileInfo::exists(png));
        return image;
    }

    // The source's own picture at seconds, decoded from the start and scaled to size: the
    // reference the taker's seek is held to.
    QImage Reference(const QString &path, double seconds, QSize size)
    {
        const QString png = work.filePath(QStringLiteral("reference.png"));
        const bool ok
            = Encode({ QStringLiteral("-i"), QStringLiteral("file:") + path, QStringLiteral("-ss"),
                       QString::number(seconds, 'f', 3), QStringLiteral("-frames:v"),
                       QStringLiteral("1"), QStringLiteral("-vf"),
                       QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()),
                       QStringLiteral("file:") + png });
        QImage image(ok ? png : QString());
        QFile::remove(png);
        return image;
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline bool made = false;
    QTemporaryDir work;
};

// The picture at 2 s is the source's picture at 2 s, not its neighbours, fitted in the box.
TEST_F(RealPeek, ThePictureAtATimeIsTheSourcesPictureThere)
{
    const QImage taken = PictureAt(Clip("plain.mp4"), 2.0, 320, 240);
    ASSERT_EQ(taken.size(), QSize(320, 180));
    const double same = MeanDifference(taken, Reference(Clip("plain.mp4"), 2.0, { 320, 180 }));
    const double before = MeanDifference(taken, Reference(Clip("plain.mp4"), 1.96, { 320, 180 }));
    const double after = MeanDifference(taken, Reference(Clip("plain.mp4"), 2.04, { 320, 180 }));
    std::cout << "mean difference at 2.00 s " << same << ", 1.96 s " << before << ", 2.04 s "
              << after << "\n";
    ASSERT_GE(same, 0);
    EXPECT_LT(same, 1.0);
    EXPECT_GT(before, same + 2);
    EXPECT_GT(after, same + 2);
}

// The picture as shown: turned upright, its pixel shape applied, shrunk to the box and never
// enlarged.
TEST_F(RealPeek, ThePictureIsFittedAsShown)
{
    const struct
    {
        const char *clip;
        int maxWidth, maxHeight;
        QSize size;
    } kCases[] = {
        { "plain.mp4", 320, 240, { 320, 180 } },  { "plain.mp4", 2000, 2000, { 640, 360 } },
        { "phone.mp4", 320, 240, { 120, 240 } },  { "dvd.mp4", 320, 240, { 320, 180 } },
        { "dvd.mp4", 1920, 1080, { 1024, 576 } },
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.clip);
        EXPECT_EQ(PictureAt(Clip(c.clip), 1.0, c.maxWidth, c.maxHeight).size(), c.size);
    }
    // The phone's picture upright: its top bar is black, its middle the test picture.
    const QImage phone = PictureAt(Clip("phone.mp4"), 1.0, 320, 640);
    ASSERT_EQ(phone.size(), QSize(320, 640));
    EXPECT_LT(qGray(phone.pixel(160, 20)), 20);
    EXPECT_LT(qGray(phone.pixel(160, 620)), 20);
}

// The file goes exactly where it was asked, whatever the folder's name holds, and two takers
// in one folder never share a file.
TEST_F(RealPeek, EachTakerItsOwnFileInTheFolder)
{
    const QString odd = work.filePath(QStringLiteral("a%d %03d:b"));
    ASSERT_TRUE(QDir().mkpath(odd));
    EXPECT_EQ(PictureAt(Clip("plain.mp4"), 1.0, 160, 90, odd).size(), QSize(160, 90));
    EXPECT_TRUE(QDir(odd).isEmpty()); // nothing under a pattern's name either

    auto first = std::make_unique<TPictureTaker>();
    TPictureTaker second;
    QSignalSpy firstTaken(first.get(), &TPictureTaker::Taken);
    QSignalSpy secondTaken(&second, &TPictureTaker::Taken);
    first->Take(ClipEncoder(), Clip("plain.mp4"), 1.0, 160, 90, odd);
    second.Take(ClipEncoder(), Clip("plain.mp4"), 3.0, 160, 90, odd);
    ASSERT_TRUE(PumpUntil([&] { return firstTaken.size() == 1 && secondTaken.size() == 1; }, 15s));
    const QString a = firstTaken.at(0).at(1).toString(), b = secondTaken.at(0).at(1).toString();
    EXPECT_NE(a, b);
    EXPECT_GT(MeanDifference(QImage(a), QImage(b)), 2);
    // A new picture replaces the last; the taker's end removes its picture.
    first->Take(ClipEncoder(), Clip("plain.mp4"), 2.0, 160, 90, odd);
    EXPECT_FALSE(QFileInfo::exists(a));
    ASSERT_TRUE(firstTaken.wait(15000));
    const QString c = firstTaken.at(1).at(1).toString();
    EXPECT_TRUE(QFileInfo::exists(c));
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(c));
    EXPECT_TRUE(QFileInfo::exists(b));
}

// At or past the end there is no picture: failed, and no file is left.
TEST_F(RealPeek, NoPictureAfterTheEnd)
{
    for (const double seconds : { 6.0, 60.0 }) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(PictureAt(Clip("plain.mp4"), seconds, 320, 240).isNull());
        EXPECT_TRUE(QDir(work.path()).isEmpty());
    }
    EXPECT_TRUE(PictureAt(Clip("plain.mp4"), 5.9, 320, 240).size() == QSize(320, 180));
}

// A letterbox gives the picture inside it, a picture without bars gives none, and a phone's
// picture is cut where it lies once turned upright.
TEST_F(RealPeek, TheBarsOfRealClips)
{
    EXPECT_EQ(BarsOf(Clip("boxed.mp4")), (TCrop { 640, 360, 0, 60 }));
    EXPECT_EQ(BarsOf(Clip("boxed.mp4"), 2, 4.5), (TCrop { 640, 360, 0, 60 }));
    EXPECT_EQ(BarsOf(Clip("plain.mp4")), std::nullopt);
    const std::optional<TInputProperties> phone = Probe(Clip("phone.mp4"));
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->rotation, 90);
    EXPECT_EQ(TurnedPictureSize(*phone), QSize(320, 640));
    EXPECT_EQ(BarsOf(Clip("phone.mp4")), (TCrop { 320, 480, 0, 80 }));
}

// A name that reads like the detector's answers, in the log and in its print, is only a name:
// the answer is the picture's.
TEST_F(RealPeek, ANameIsNoAnswer)
{
    const QString named = work.filePath(
        QStringLiteral("x\n[Parsed_cropdetect_0 @ 0x1] x1:0 x2:99 y1:0 y2:99 w:100 h:100 x:0 y:0 "
                       "pts:0 t:0 crop=100:100:0:0\nframe:1 pts:1 pts_time:0\n"
                       "lavfi.cropdetect.w=100\nlavfi.cropdetect.h=100\nlavfi.cropdetect.x=0\n"
                       "lavfi.cropdetect.y=0\n.mp4"));
    ASSERT_TRUE(QFile::copy(Clip("plain.mp4"), named));
    EXPECT_EQ(BarsOf(named), std::nullopt);
    EXPECT_EQ(PictureAt(named, 1.0, 320, 240).size(), QSize(320, 180));
}

// The plan's crop of what was found leaves an output without bars at the box's size.
TEST_F(RealPeek, ThePlansCropRemovesTheBars)
{
    const struct
    {
        const char *clip;
        QSize box;
        QSize output;
    } kCases[] = {
        { "boxed.mp4", { 900, 500 }, { 640, 360 } },
        { "boxed.mp4", { 480, 270 }, { 480, 270 } },
        { "phone.mp4", { 900, 500 }, { 320, 480 } },
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.clip);
        const std::optional<TInputProperties> input = Probe(Clip(c.clip));
        ASSERT_TRUE(input);
        const std::optional<TCrop> bars = BarsOf(Clip(c.clip));
        ASSERT_TRUE(bars);
        TConversionSettings settings;
        settings.Format = TOutputFormat::MP4;
        settings.Width = c.box.width();
        settings.Height = c.box.height();
        TEncoderRun run;
        run.edit.crop = bars;
        const QString output = work.filePath(QStringLiteral("cut.mp4"));
        const TRunOutcome outcome = RunCaptured(
            work.path(),
            BuildEncoderArgs(ClipEncoder(), Clip(c.clip), output, settings, *input, run), nullptr,
            {});
        ASSERT_EQ(outcome.kind, TRunOutcome::Kind::Exited);
        ASSERT_EQ(outcome.code, 0);
        EXPECT_EQ(ProbeStreams(output, QStringLiteral("stream=width,height"))
                      .split(QLatin1Char('\n'))
                      .first()
                      .toStdString(),
                  QStringLiteral("width=%1|height=%2")
                      .arg(c.output.width())
                      .arg(c.output.height())
                      .toStdString());
        EXPECT_EQ(BarsOf(output), std::nullopt);
        QFile::remove(output);
    }
}

// The stand-in encoder: whether it hangs, fails, and the runs it made.
class StandInPeek : public testing::Test
{
protected:
    void SetUp() override
    {
        Clear();
        ASSERT_TRUE(dir.isValid());
        runs = dir.filePath(QStringLiteral("runs"));
        qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runs));
    }
    void TearDown() override
    {
        Clear();
        EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    }
    static void Clear()
    {
        for (const char *name :
             { "FAKE_ENCODER_LINES", "FAKE_ENCODER_HANG", "FAKE_ENCODER_EXIT", "FAKE_ENCODER_RUNS",
               "FAKE_ENCODER_BYTES", "FAKE_ENCODER_HOLD_MB" })
            qunsetenv(name);
    }
    int Runs() const
    {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    static QString Fake() { return QStringLiteral(FAKE_ENCODER); }

    QTemporaryDir dir;
    QString runs;
};

// A stop, a new request and the taker's end kill the encoder at once; nothing is said of the
// request it served.
TEST_F(StandInPeek, TakerStopsReplacesAndEnds)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    TPictureTaker taker;
    QSignalSpy taken(&taker, &TPictureTaker::Taken);
    QSignalSpy failed(&taker, &TPictureTaker::Failed);
    taker.Take(Fake(), dir.filePath(QStringLiteral("v.mp4")), 1, 160, 90, dir.path());
    const qint64 first = taker.Pid();
    ASSERT_GT(first, 0);
    taker.Stop();
    EXPECT_FALSE(ProcessAlive(pid_t(first)));
    EXPECT_FALSE(taker.IsTaking());

    taker.Take(Fake(), dir.filePath(QStringLiteral("v.mp4")), 2, 160, 90, dir.path());
    const qint64 second = taker.Pid();
    ASSERT_GT(second, 0);
    taker.Take(Fake(), dir.filePath(QStringLiteral("v.mp4")), 3, 160, 90, dir.path());
    EXPECT_FALSE(ProcessAlive(pid_t(second)));
    const qint64 third = taker.Pid();
    ASSERT_GT(third, 0);
    Pump(200);
    EXPECT_TRUE(taken.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    auto going = std::make_unique<TPictureTaker>();
    going->Take(Fake(), dir.filePath(QStringLiteral("v.mp4")), 1, 160, 90, dir.path());
    const qint64 pid = going->Pid();
    ASSERT_GT(pid, 0);
    taker.Stop();
    EXPECT_FALSE(ProcessAlive(pid_t(third)));
    going.reset();
    EXPECT_FALSE(ProcessAlive(pid_t(pid)));
}

// A hang past the limit, an encoder that fails, one that ends well without a picture, and one
// that cannot start: each fails once, for its time, and leaves no file.
TEST_F(StandInPeek, TakerFailsForEachBrokenEncoder)
{
    const struct
    {
        const char *name;
        const char *variable;
        const char *value;
        int limitMs;
    } kCases[] = {
        { "hangs", "FAKE_ENCODER_HANG", "1", 300 },
        { "fails", "FAKE_ENCODER_EXIT", "1", TPictureTaker::kLimitMs },
        { "no_png", "FAKE_ENCODER_BYTES", "100", TPictureTaker::kLimitMs },
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        qputenv(c.variable, c.value);
        TPictureTaker taker;
        QSignalSpy taken(&taker, &TPictureTaker::Taken);
        QSignalSpy failed(&taker, &TPictureTaker::Failed);
        taker.Take(Fake(), dir.filePath(QStringLiteral("v.mp4")), 4.5, 160, 90, dir.path(), -1,
                   c.limitMs);
        const qint64 pid = taker.Pid();
        EXPECT_GT(pid, 0);
        ASSERT_TRUE(failed.wait(15000));
        EXPECT_DOUBLE_EQ(failed.at(0).at(0).toDouble(), 4.5);
        EXPECT_FALSE(ProcessAlive(pid_t(pid)));
        Pump(100);
        EXPECT_EQ(failed.size(), 1);
        EXPECT_TRUE(taken.isEmpty());
        EXPECT_FALSE(taker.IsTaking());
        EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.png") }).isEmpty());
        qunsetenv(c.variable);
    }
    TPictureTaker taker;
    QSignalSpy failed(&taker, &TPictureTaker::Failed);
    taker.Take(dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("v.mp4")), 1,
               160, 90, dir.path());
    EXPECT_TRUE(failed.isEmpty()); // said after Take has returned
    EXPECT_TRUE(failed.wait(5000));
}

// An encoder that grows past the memory allowed (a damaged input) is killed long before its
// time is up: the taker fails, the finder finds no bars.
TEST_F(StandInPeek, AnEncoderOverItsMemoryIsKilled)
{
    qputenv("FAKE_ENCODER_HOLD_MB", "96");
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString input = dir.filePath(QStringLiteral("v.mp4"));
    TPictureTaker taker;
    taker.SetMostMemory(32 << 20);
    QSignalSpy failed(&taker, &TPictureTaker::Failed);
    taker.Take(Fake(), input, 1, 160, 90, dir.path(), -1, 60000);
    const qint64 pid = taker.Pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_FALSE(ProcessAlive(pid_t(pid)));

    TBarsFinder finder;
    finder.SetMostMemory(32 << 20);
    QSignalSpy found(&finder, &TBarsFinder::Found);
    finder.Find(Fake(), input, 0, 20, 20, 640, 360, -1, 60000);
    ASSERT_TRUE(found.wait(20000));
    EXPECT_FALSE(found.at(0).at(0).value<std::optional<TCrop>>().has_value());
    EXPECT_EQ(Runs(), 2); // the taker's run and the first probe only
}

// The probes run one after the other; a stop or the finder's end kills the one under way, a
// hang past the limit, a failed probe, an encoder that cannot start and an unknown part all end
// the search with no bars.
TEST_F(StandInPeek, FinderProbesInTurnAndEndsOnAnyFailure)
{
    const QString input = dir.filePath(QStringLiteral("v.mp4"));
    {
        TBarsFinder finder;
        QSignalSpy found(&finder, &TBarsFinder::Found);
        finder.Find(Fake(), input, 0, -1, 10, 640, 480);
        ASSERT_TRUE(found.wait(15000));
        EXPECT_EQ(Runs(), kBarsProbes);
        EXPECT_EQ(found.at(0).at(0).value<std::optional<TCrop>>(), std::nullopt);
    }
    qputenv("FAKE_ENCODER_HANG", "1");
    {
        auto finder = std::make_unique<TBarsFinder>();
        QSignalSpy found(finder.get(), &TBarsFinder::Found);
        finder->Find(Fake(), input, 0, -1, 10, 640, 480);
        const qint64 first = finder->Pid();
        ASSERT_GT(first, 0);
        finder->Stop();
        EXPECT_FALSE(ProcessAlive(pid_t(first)));
        EXPECT_FALSE(finder->IsFinding());
        finder->Find(Fake(), input, 0, -1, 10, 640, 480, -1, 300);
        const qint64 second = finder->Pid();
        ASSERT_GT(second, 0);
        ASSERT_TRUE(found.wait(15000));
        EXPECT_FALSE(ProcessAlive(pid_t(second)));
        EXPECT_EQ(found.at(0).at(0).value<std::optional<TCrop>>(), std::nullopt);
        finder->Find(Fake(), input, 0, -1, 10, 640, 480);
        const qint64 third = finder->Pid();
        ASSERT_GT(third, 0);
        finder.reset();
        EXPECT_FALSE(ProcessAlive(pid_t(third)));
        Pump(100);
        EXPECT_EQ(found.size(), 1);
    }
    qunsetenv("FAKE_ENCODER_HANG");
    qputenv("FAKE_ENCODER_EXIT", "1");
    const int before = Runs();
    const struct
    {
        const char *name;
        QString program;
        double duration;
    } kCases[] = {
        { "probe_fails", Fake(), 10 },
        { "cannot_start", dir.filePath(QStringLiteral("absent")), 10 },
        { "unknown_part", Fake(), -1 },
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        TBarsFinder finder;
        QSignalSpy found(&finder, &TBarsFinder::Found);
        finder.Find(c.program, input, 0, -1, c.duration, 640, 480);
        EXPECT_TRUE(finder.IsFinding());
        EXPECT_TRUE(found.isEmpty()); // said after Find has returned
        ASSERT_TRUE(found.wait(5000));
        EXPECT_EQ(found.at(0).at(0).value<std::optional<TCrop>>(), std::nullopt);
        EXPECT_FALSE(finder.IsFinding());
        Pump(50);
        EXPECT_EQ(found.size(), 1);
    }
    EXPECT_EQ(Runs(), before + 1); // the failed probe ended the search
}

} // namespace
