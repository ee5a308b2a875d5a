// Two copies of the program at once: this copy's start, stop and close end its own encoder and
// strays, never the encoder of another running copy.
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UConversionJob.h"
#include "UFormats.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

bool Runs(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

TEST(OtherCopy, ItsEncoderOutlivesThisCopysStartStopAndClose)
{
    PrivateEnvironment env;
    ResetFakeEncoder();
    QTemporaryDir dir;
    // Another copy of the program (by its executable's name) with its encoder running.
    const QString other = dir.filePath("movarin"), theirEncoder = dir.filePath("KWConvert.exe");
    ASSERT_TRUE(QFile::copy(PROC_RUNNER, other));
    ASSERT_TRUE(QFile::copy(PROC_SLEEPER, theirEncoder));
    QProcess copy;
    copy.start(other, { "wait", theirEncoder });
    ASSERT_TRUE(copy.waitForReadyRead(10000));
    const QByteArray said = copy.readLine().trimmed();
    ASSERT_TRUE(said.startsWith("child:")) << said.constData();
    const pid_t theirs = pid_t(said.mid(6).toInt());
    ASSERT_TRUE(Runs(theirs));
    const auto cleanup = qScopeGuard([&] {
        kill(theirs, SIGKILL);
        copy.kill();
        copy.waitForFinished(5000);
    });

    BoxWatcher boxes;
    auto form = std::make_unique<TfrmMain>(); // stops strays by name
    EXPECT_TRUE(Runs(theirs)) << "start";

    // A job of ours, stopped by the user.
    ASSERT_TRUE(UseStandIns(form->Tools));
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString input = dir.filePath("in.avi");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("video");
    file.close();
    MainUi(*form).edtInput->setText(input);
    MainUi(*form).edtOutput->setText(dir.filePath("out.flv"));
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(form->Queue.Job().IsActive());
    UserClick(MainUi(*form).btnConvert); // the stop
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_EQ(boxes.Take(), QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." });
    EXPECT_TRUE(Runs(theirs)) << "stop";

    form->close();
    EXPECT_TRUE(Runs(theirs)) << "close";
    ResetFakeEncoder();
}

// A second copy starts and closes during each pass of a first copy's two-pass job: the first
// copy's tool files and encoder stay, and its second pass starts and ends well.
TEST(OtherCopy, StartingAndClosingDuringAPassLeavesTheRunningJobWhole)
{
    using namespace std::chrono_literals;
    PrivateEnvironment env;
    ResetFakeEncoder();
    QTemporaryDir dir;
    const QString runsFile = dir.filePath("runs.txt");
    qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runsFile));
    qputenv("FAKE_ENCODER_LINES",
            "  Duration: 00:00:10.00, start: 0.000000, bitrate: 900 kb/s\n"
            "size=     300kB time=00:00:05.00 bitrate= 80.0kbits/s\r");
    qputenv("FAKE_ENCODER_DELAY_MS", "1500"); // each pass runs long enough to be met
    const QString input = dir.filePath("vacances.mov");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(5000, 'v')) == 5000);
    file.close();

    TToolSession first;
    first.Locate();
    first.ClearLeftovers();
    ASSERT_TRUE(UseStandIns(first));
    TJobSpec spec;
    spec.input = input;
    spec.output = dir.filePath("sortie.mp4");
    spec.settings.Format = TOutputFormat::MP4;
    spec.settings.RateMode = TRateMode::Size; // two passes
    spec.settings.MaxSizeMB = 1;
    spec.convertExe = first.ConvertExe;
    spec.probeExe = first.ProbeExe;
    spec.toolFolder = first.Folder();
    TConversionJob job;
    std::optional<TJobReport> report;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { report = done; });
    ASSERT_EQ(job.Start(spec), QString());
    const auto encoders = [] { return ChildrenNamed(QStringLiteral("KWConvert.exe")); };
    const auto runs = [&] {
        QFile file(runsFile);
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
            : QStringList();
    };
    // During each pass in turn, another copy starts and closes.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(PumpUntil(
            [&] { return (runs().size() == pass && !encoders().empty()) || report; }, 10s));
        ASSERT_FALSE(report) << report->error.toStdString();
        const std::vector<pid_t> running = encoders();
        {
            BoxWatcher boxes;
            TfrmMain second; // its start: its folder, what gone copies left, stray tools
            EXPECT_NE(second.Tools.Folder(), first.Folder());
            ASSERT_TRUE(UseStandIns(second.Tools));
            second.close(); // its closing: its tools stopped, its files removed
            EXPECT_EQ(boxes.Texts(), QStringList());
        }
        for (const QString &path : { first.ConvertExe, first.ProbeExe })
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(encoders(), running) << "the pass's encoder was stopped";
    }

    ASSERT_TRUE(PumpUntil([&] { return report.has_value(); }, 30s));
    EXPECT_EQ(report->error, QString());
    const QStringList lines = runs();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(" -pass 2 ")) << lines[1].toStdString();
    EXPECT_TRUE(QFileInfo::exists(spec.output));
    first.DeleteToolFiles();
    ResetFakeEncoder();
}
