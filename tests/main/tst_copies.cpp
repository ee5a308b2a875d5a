// Two copies of the program at once: this copy's start, stop and close end its own encoder and
// strays, never the encoder of another running copy.
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "MainUi.h"
#include "StandIns.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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
