// Long use: hundreds of conversions in one run must leave no process, descriptor or memory behind.
#include "OptionsUi.h"
#include "RobustnessSupport.h"

#include <cstdio>

namespace {

struct SoakKind
{
    const char *name;
    FakeBehaviour fake;
    bool stopByUser;
    const char *box; // nullptr: no box, "Terminé."
};

// Every fourth job ends the same way; the order mixes them. The jobs share one output, which the
// first job (a success) makes: a stopped job's partial video never takes its place.
const SoakKind kKinds[] = {
    { "success",
      { "Input #0, avi\\n|frame=1 size=      10kB time=0.1\\r|frame=2 size=      20kB "
        "time=0.2\\r|video:20kB audio:0kB\\n",
        "0" },
      false,
      nullptr },
    { "error line", { "Input #0, avi\\n|Unknown format\\n", "1" }, false, "Format inconnu !" },
    { "non-zero exit",
      { "Input #0, avi\\n|frame=1 size=      10kB time=0.1\\r|Conversion failed!\\n", "3" },
      false,
      "La conversion a échoué (code 3).\nConversion failed!" },
    { "stop",
      { "frame=1 size=      10kB time=0.1\\r", "0", "2", "100000", true },
      true,
      "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier existant est "
      "intact." },
};

class Soak : public WindowJobTest
{
protected:
    // Runs one job of the given kind; returns what differed from the expected outcome.
    std::string RunJob(const SoakKind &kind, const QString &input, const QString &output)
    {
        SetFakeBehaviour(kind.fake);
        // A stop arrives as the user's click on the running face once progress shows.
        QTimer stopper;
        stopper.setInterval(5);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (windows->Running() && windows->Ui().lbStatus->text().endsWith("Kb")) {
                stopper.stop();
                UserClick(windows->Ui().btnConvert);
            }
        });
        if (kind.stopByUser)
            stopper.start();
        BoxWatcher boxes;
        boxes.SetAnswer(QMessageBox::Yes); // the output of the job before is replaced
        const bool earlier = QFileInfo::exists(output);
        if (!windows->Convert(input, output))
            return std::string(kind.name) + ": no report of the job's end";
        QStringList expected
            = kind.box ? QStringList { QString::fromUtf8(kind.box) } : QStringList();
        if (earlier)
            expected.prepend(QStringLiteral("Remplacer la vidéo existante ?"));
        if (boxes.Texts() != expected)
            return std::string(kind.name) + ": boxes " + boxes.Texts().join("; ").toStdString();
        const QString status = windows->Ui().lbStatus->text();
        if (kind.box ? status != QStringLiteral("Prêt.") : !IsDoneStatus(status))
            return std::string(kind.name) + ": status " + status.toStdString();
        if (const std::string idle = windows->IdleFaceFailure(); !idle.empty())
            return std::string(kind.name) + ": " + idle;
        // No temporary output is left beside the output.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        if (files != QStringList { QFileInfo(input).fileName(), QFileInfo(output).fileName() })
            return std::string(kind.name) + ": files " + files.join("; ").toStdString();
        return {};
    }
};

} // namespace

TEST_F(Soak, TwoHundredConversionsLeaveNoProcessDescriptorOrMemoryBehind)
{
    windows->UseFakeEncoder();
    const QString input = dir.filePath("entrée.avi"), output = dir.filePath("sortie.flv");
    PutFile(input, QByteArray(100000, 'v'));
    const QByteArray inputDigest = FileDigest(input);

    const int kWarmUp = 10, kJobs = 200;
    int counts[4] = {};
    qint64 rssAfterWarmUp = 0;
    int fdAfterWarmUp = 0;
    const qint64 rssAtStart = ResidentKiB();
    const int fdAtStart = OpenDescriptorCount();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kJobs; ++i) {
        const int kind = (i * 3 + i / 4) % 4; // every kind after every other
        ++counts[kind];
        const std::string failure = RunJob(kKinds[kind], input, output);
        ASSERT_EQ(failure, "") << "job " << i;
        ASSERT_TRUE(ChildrenNamed(QStringLiteral("KWConvert.exe")).empty()) << "job " << i;
        if (i + 1 == kWarmUp) {
            rssAfterWarmUp = ResidentKiB();
            fdAfterWarmUp = OpenDescriptorCount();
        }
    }
    const qint64 elapsedMs = clock.elapsed();
    const qint64 rssAtEnd = ResidentKiB();
    const int fdAtEnd = OpenDescriptorCount();

    std::printf("soak: %d jobs (%d success, %d error line, %d non-zero exit, %d stopped) in %lld "
                "ms, %.1f ms a job\n",
                kJobs, counts[0], counts[1], counts[2], counts[3], qlonglong(elapsedMs),
                double(elapsedMs) / kJobs);
    std::printf("soak: descriptors %d at start, %d after %d jobs, %d at end\n", fdAtStart,
                fdAfterWarmUp, kWarmUp, fdAtEnd);
    std::printf("soak: VmRSS %lld KiB at start, %lld KiB after %d jobs, %lld KiB at end (%+lld "
                "KiB over %d jobs)\n",
                qlonglong(rssAtStart), qlonglong(rssAfterWarmUp), kWarmUp, qlonglong(rssAtEnd),
                qlonglong(rssAtEnd - rssAfterWarmUp), kJobs - kWarmUp);
    std::fflush(stdout);

    EXPECT_EQ(fdAtEnd, fdAfterWarmUp);
    EXPECT_EQ(CountZombieChildren(), 0);
    EXPECT_EQ(CountProcessesNamed(QStringLiteral("KWConvert.exe")), 0);
    EXPECT_EQ(FileDigest(input), inputDigest);
    // Under AddressSanitizer freed memory sits in its quarantine, so the resident size says
    // nothing there; LeakSanitizer looks for leaks in that run instead.
    if (!RunningUnderAddressSanitizer()) {
        EXPECT_LT(rssAtEnd - rssAfterWarmUp, 20 * 1024) << "KiB of growth over the soak";
    }
}

TEST_F(Soak, TwentyRealConversionsAllFinish)
{
    const QStringList clips = { "a.avi", "b.mp4", "c.mpg", "d.mov" };
    for (const QString &clip : clips)
        ASSERT_TRUE(MakeClip(dir.filePath(clip), SmallClip())) << clip.toStdString();
    OptionsUi(*windows->options).spWidth->setValue(160);
    OptionsUi(*windows->options).spHeight->setValue(120);

    // Qt opens a few files for good at first use (the MIME cache): counted after the first job.
    int fdAfterFirst = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) {
        const QString input = dir.filePath(clips[i % clips.size()]);
        const QString output = dir.filePath(QStringLiteral("sortie %1.flv").arg(i));
        BoxWatcher boxes;
        ASSERT_TRUE(windows->Convert(input, output)) << i;
        EXPECT_TRUE(boxes.Boxes().empty()) << i << ": " << boxes.Texts().join("; ").toStdString();
        ASSERT_TRUE(IsDoneStatus(windows->Ui().lbStatus->text()))
            << windows->Ui().lbStatus->text().toStdString() << i;
        EXPECT_EQ(windows->Ui().ProgressBar->value(), windows->Ui().ProgressBar->maximum());
        EXPECT_GT(QFileInfo(output).size(), 0) << i;
        EXPECT_EQ(windows->IdleFaceFailure(), "") << i;
        EXPECT_TRUE(ChildrenNamed(QStringLiteral("KWConvert.exe")).empty()) << i;
        if (i == 0)
            fdAfterFirst = OpenDescriptorCount();
    }
    std::printf("real soak: 20 conversions in %lld ms; descriptors %d after the first, %d at end\n",
                qlonglong(clock.elapsed()), fdAfterFirst, OpenDescriptorCount());
    std::fflush(stdout);
    EXPECT_EQ(OpenDescriptorCount(), fdAfterFirst);
    EXPECT_EQ(CountZombieChildren(), 0);
}
