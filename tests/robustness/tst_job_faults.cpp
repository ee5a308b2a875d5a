// Faults during a job and inputs that are not plain videos: the job reports a failure in the
// error box, never "Terminé.", does not hang, and leaves the input as it was.
#include "RobustnessSupport.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {

class JobFaults : public WindowJobTest
{
protected:
    // The outcome of a failed job as the user sees it.
    void ExpectFailure(const BoxWatcher &boxes, const QString &textStart)
    {
        ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Texts().join("; ").toStdString();
        EXPECT_EQ(boxes.Boxes()[0].caption, "Erreur");
        EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(textStart))
            << boxes.Boxes()[0].text.toStdString();
        EXPECT_EQ(windows->Ui().lbStatus->text(), "Prêt.");
        EXPECT_EQ(windows->Ui().ProgressBar->value(), 0);
        EXPECT_EQ(windows->IdleFaceFailure(), "");
    }
};

class EncoderKilled : public JobFaults, public testing::WithParamInterface<int>
{
};

} // namespace

// Another program ends the encoder (the user did not ask): a failure, whatever the signal.
TEST_P(EncoderKilled, FromOutsideIsAFailure)
{
    windows->UseFakeEncoder();
    SetFakeBehaviour(
        { "Input #0, avi\\n|frame=1 size=      10kB time=0.1\\r", "0", "2", "100000", true });
    const QString input = dir.filePath("entrée.avi");
    PutFile(input, QByteArray(50000, 'v'));
    int killed = 0;
    QTimer killer;
    killer.setInterval(5);
    QObject::connect(&killer, &QTimer::timeout, [&] {
        if (!windows->Ui().lbStatus->text().endsWith("Kb"))
            return;
        for (const pid_t pid : ChildrenNamed(QStringLiteral("KWConvert.exe")))
            killed += kill(pid, GetParam()) == 0;
        if (killed)
            killer.stop();
    });
    killer.start();
    BoxWatcher boxes;
    ASSERT_TRUE(windows->Convert(input, dir.filePath("sortie.flv")));
    EXPECT_EQ(killed, 1);
    ExpectFailure(boxes,
                  "La conversion a échoué : le programme de conversion a été arrêté.\n"
                  "Input #0, avi");
}

INSTANTIATE_TEST_SUITE_P(Signals, EncoderKilled, testing::Values(SIGKILL, SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// The output's folder disappears while the real encoder writes into it: the output is lost, and
// the job must not say that it is done.
TEST_F(JobFaults, OutputFolderRemovedDuringTheJob)
{
    const QString input = dir.filePath("entrée.mp4");
    ASSERT_TRUE(MakeClip(input, SmallClip("3")));
    const QString folder = dir.filePath("sorties");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString output = folder + "/sortie.flv";
    bool removed = false;
    QTimer remover; // runs while the test waits for the job's report
    QObject::connect(&remover, &QTimer::timeout, [&] {
        // The encoder is writing (its temporary file beside the output is there).
        if (!QDir(folder).isEmpty(QDir::Files | QDir::Hidden)) {
            removed = QDir(folder).removeRecursively();
            remover.stop();
        }
    });
    remover.start(0);
    BoxWatcher boxes;
    ASSERT_TRUE(windows->Convert(input, output));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(QFile::exists(output));
    ExpectFailure(boxes, "");
}

namespace {

enum class Make { Folder, Fifo, Device, Empty, Sparse };

struct InputCase
{
    const char *label;
    Make make;
    const char *box; // start of the error box; the input's path follows for a refused one
    bool refused; // refused before anything runs
    int maximum; // progress maximum after the job, -1 when not checked
};

const InputCase kInputCases[] = {
    { "folder", Make::Folder, "Absence fichier à convertir : ", true, -1 },
    { "fifo", Make::Fifo, "Absence fichier à convertir : ", true, -1 },
    { "device", Make::Device, "Absence fichier à convertir : ", true, -1 },
    { "empty_file", Make::Empty, "Format inconnu !", false, 0 },
    // 5 GiB of nothing: past both 2^31 and 2^32 bytes, sized in thousands of bytes.
    { "sparse_5_GiB", Make::Sparse, "Format inconnu !", false, 5368709 },
};

void PrintTo(const InputCase &c, std::ostream *os)
{
    *os << c.label;
}

class StrangeInput : public JobFaults, public testing::WithParamInterface<InputCase>
{
};

} // namespace

TEST_P(StrangeInput, IsRefusedOrFailsWithoutHanging)
{
    const InputCase &c = GetParam();
    QString input = dir.filePath("entrée.avi");
    switch (c.make) {
    case Make::Folder:
        ASSERT_TRUE(QDir().mkpath(input));
        break;
    case Make::Fifo:
        ASSERT_EQ(mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        break;
    case Make::Device:
        input = "/dev/zero";
        break;
    case Make::Empty:
        PutFile(input, QByteArray());
        break;
    case Make::Sparse: {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(5ll << 30));
        break;
    }
    }
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(input).constData(), &before), 0);

    const QString output = dir.filePath("sortie.flv");
    BoxWatcher boxes;
    const bool reported = windows->Convert(input, output);
    const QString expected = QString::fromUtf8(c.box) + (c.refused ? input : QString());
    EXPECT_EQ(reported, !c.refused) << "a refused job starts nothing, any other reports its end";
    EXPECT_FALSE(windows->form->Queue.Job().IsActive());
    if (c.refused) {
        EXPECT_EQ(boxes.Texts(), QStringList { expected });
        EXPECT_EQ(windows->Ui().btnConvert->text(), "Convertir maintenant");
        EXPECT_FALSE(QFile::exists(windows->form->Tools.ConvertExe))
            << "nothing runs for a refused job";
    } else {
        ExpectFailure(boxes, expected);
    }
    if (c.maximum >= 0) {
        EXPECT_EQ(windows->Ui().ProgressBar->maximum(), c.maximum);
    }
    EXPECT_FALSE(QFileInfo(output).size() > 0);

    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(input).constData(), &after), 0) << "the input is gone";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, StrangeInput, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase> &info) {
                             return std::string(info.param.label);
                         });

namespace {

struct ProgressCase
{
    const char *size; // the number before "kB"
    qint64 value; // what the encoder claims
};

// Sizes no encoder prints, at the edges of the bar's and the number's ranges.
const ProgressCase kProgressCases[] = {
    { "2147483637", 2147483637ll },
    { "2147483647", 2147483647ll },
    { "2147483648", 2147483648ll },
    { "9223372036854775797", 9223372036854775797ll },
    { "9223372036854775807", 9223372036854775807ll },
    { "-5", -5 },
    { "-9223372036854775808", std::numeric_limits<qint64>::min() },
    { "99999999999999999999", 0 },
};

} // namespace

// Each line comes from the stand-in encoder of a job whose input is 5000 KB, as the window shows
// it; the job is then stopped.
TEST_F(JobFaults, ExtremeProgressLinesKeepTheBarSound)
{
    windows->UseFakeEncoder();
    const QString input = dir.filePath("entrée.avi");
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(5000 * 1000));
    }
    for (const ProgressCase &c : kProgressCases) {
        const QString line = QStringLiteral("frame=1 size=%1kB time=0.1").arg(c.size);
        SetFakeBehaviour({ line.toUtf8() + "\\r", "0", "0", "1", true });
        const TMainUi ui = windows->Ui();
        ui.edtInput->clear();
        ui.edtInput->setText(input);
        ui.edtOutput->setText(dir.filePath("sortie.flv"));
        QSignalSpy reported(windows->form.get(), &TfrmMain::JobReported);
        BoxWatcher boxes;
        UserClick(ui.btnConvert);
        ASSERT_TRUE(windows->form->Queue.Job().IsActive()) << c.size;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.lbStatus->text().endsWith("Kb"); }, 10000))
            << c.size << ": status " << ui.lbStatus->text().toStdString();

        const QProgressBar *bar = ui.ProgressBar;
        // The maximum only grows; the position stays within the bar.
        EXPECT_GE(bar->maximum(), 5000) << c.size;
        if (c.value > 5000) {
            EXPECT_GE(qint64(bar->maximum()), std::min<qint64>(c.value, INT_MAX)) << c.size;
        }
        EXPECT_GE(bar->value(), 0) << c.size;
        EXPECT_LE(bar->value(), bar->maximum()) << c.size;
        EXPECT_EQ(ui.lbStatus->text(), QStringLiteral("%1 / %2Kb").arg(c.size).arg(bar->maximum()))
            << c.size;

        UserClick(ui.btnConvert); // the running face: a stop
        ASSERT_TRUE(reported.wait(kJobReportMs)) << c.size;
        EXPECT_EQ(boxes.Texts(),
                  QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." })
            << c.size;
        EXPECT_EQ(windows->IdleFaceFailure(), "") << c.size;
    }
}
