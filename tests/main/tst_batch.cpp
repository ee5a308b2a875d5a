// A batch in the main window: several videos converted one after another into one folder. A real
// batch through the real encoder and prober, with a broken video among them; a stop in the middle
// and the question for files already there with the stand-in encoder, whose runs are counted.

#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "EncoderWatchdog.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The stand-in's lines for a 10 s input, halfway then done.
const char kStandInLines[] = "  Duration: 00:00:10.00, start: 0.000000, bitrate: 900 kb/s\n|"
                             "size=      30kB time=00:00:05.00 bitrate= 49.2kbits/s speed=2x\r|"
                             "size=      60kB time=00:00:10.00 bitrate= 49.2kbits/s speed=2x\r";

class Batch : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        ASSERT_TRUE(dir.isValid());
        outputs = dir.filePath(QStringLiteral("sorties"));
        ASSERT_TRUE(QDir().mkpath(outputs));
        form = std::make_unique<TfrmMain>();
        form->Links.ConversionSettings = [this] { return settings; };
        form->sdOutputInitialDir = outputs;
        settings.Format = TOutputFormat::MP4;
    }
    void TearDown() override
    {
        form.reset();
        ResetFakeEncoder();
        EXPECT_EQ(CountZombieChildren(), 0);
    }

    // A file of a few bytes (the stand-in reads nothing).
    QString Input(const QString &name, const QByteArray &bytes = "video")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }
    QStringList OutputNames() const
    {
        return QDir(outputs).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // The stand-in in the encoder's and the prober's places; each run's arguments in runsFile.
    void UseStandIn()
    {
        ASSERT_TRUE(UseStandIns(form->Tools));
        runsFile = dir.filePath(QStringLiteral("runs.txt"));
        qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runsFile));
        qputenv("FAKE_ENCODER_LINES", kStandInLines);
    }
    QStringList Runs() const
    {
        QFile file(runsFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Every status the window shows until the batch reports, read every 5 ms.
    QStringList ConvertWatchingStatus(const std::function<void(const QString &)> &onStatus = {})
    {
        QStringList seen;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const QString status = MainUi(*form).lbStatus->text();
            if (seen.isEmpty() || seen.back() != status) {
                seen << status;
                if (onStatus)
                    onStatus(status);
            }
        });
        timer.start();
        EXPECT_TRUE(ClickConvertAndWait(*form));
        return seen;
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    QString outputs;
    QString runsFile;
    TConversionSettings settings;
    std::unique_ptr<TfrmMain> form;
    BoxWatcher boxes;
};

TEST_F(Batch, ThreeRealClipsOneBrokenGoOnToTheEnd)
{
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    ClipOptions plain;
    plain.size = { 160, 120 };
    const QString first = dir.filePath(QStringLiteral("plage.mp4"));
    ASSERT_TRUE(MakeClip(first, plain));
    ClipOptions phone; // held upright
    phone.size = { 160, 96 };
    phone.rotation = 90;
    const QString third = dir.filePath(QStringLiteral("phare.mov"));
    ASSERT_TRUE(MakeClip(third, phone));
    const QString broken = Input(QStringLiteral("port.avi"), QByteArray(4000, 'x'));

    form->Queue.SetMostAtOnce(1); // each video named in turn
    form->ChooseInputs({ first, broken, third });
    ASSERT_TRUE(form->HoldsBatch());
    EXPECT_EQ(MainUi(*form).edtOutput->text(), outputs);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    const QStringList statuses = ConvertWatchingStatus();

    const QString report
        = QStringLiteral("2 vidéos converties, 1 en échec :\nport.avi : Format inconnu !");
    ASSERT_EQ(reported.size(), 1) << "one report for the whole batch";
    EXPECT_EQ(reported.front().front().toString(), report);
    EXPECT_EQ(boxes.Texts(), QStringList { report }) << "one box lists the failures";
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Terminé. 2 vidéos converties, 1 en échec."));
    EXPECT_EQ(MainUi(*form).ProgressBar->value(), MainUi(*form).ProgressBar->maximum());
    // Nothing but the two videos: no temporary file, nothing for the broken one.
    EXPECT_EQ(OutputNames(), (QStringList { "phare.mp4", "plage.mp4" }));
    for (const QString &name : OutputNames())
        EXPECT_EQ(ProbeReadProblem(outputs + '/' + name), QString()) << name.toStdString();
    // The upright phone video stays upright.
    EXPECT_EQ(ProbeStreams(outputs + QStringLiteral("/phare.mp4"), "stream=width,height")
                  .section('\n', 0, 0),
              QStringLiteral("width=96|height=160"));
    // Each video was named in the status while it ran.
    const auto shown = [&](const QString &start) {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const QString &s) { return s.startsWith(start); });
    };
    EXPECT_TRUE(shown(QStringLiteral("Vidéo 1/3 · plage.mp4")))
        << statuses.join(" | ").toStdString();
    EXPECT_TRUE(shown(QStringLiteral("Vidéo 3/3 · phare.mov")))
        << statuses.join(" | ").toStdString();
    // The preview plays the last video converted.
    EXPECT_EQ(form->ShownOutput(), outputs + QStringLiteral("/phare.mp4"));
    EXPECT_TRUE(MainUi(*form).btnShow->isEnabled());
    EXPECT_TRUE(MainUi(*form).edtInput->isEnabled());
}

// The stop stops the whole batch: the video under way as a single job's stop does, the videos
// converted stay, the rest never start.
TEST_F(Batch, StopInTheMiddleKeepsWhatWasConverted)
{
    UseStandIn();
    qputenv("FAKE_ENCODER_HANG", "output:port");
    form->Queue.SetMostAtOnce(1); // the video after the stopped one has not started
    EncoderWatchdog watchdog(30s);
    const QStringList inputs
        = { Input(QStringLiteral("plage.avi")), Input(QStringLiteral("port.avi")),
            Input(QStringLiteral("phare.avi")) };
    form->ChooseInputs(inputs);
    bool stopAsked = false;
    ConvertWatchingStatus([&](const QString &status) {
        if (!stopAsked && status.startsWith(QStringLiteral("Vidéo 2/3 · port.avi · "))) {
            stopAsked = true;
            UserClick(MainUi(*form).btnConvert);
        }
    });
    EXPECT_FALSE(watchdog.Fired()) << "the batch did not stop";
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(Runs().size(), 2) << Runs().join('\n').toStdString();
    EXPECT_EQ(OutputNames(), QStringList { "plage.mp4" });
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts().front(),
              QStringLiteral("Arrêt par utilisateur\nAucune vidéo n'a été gardée.\n"
                             "1 vidéo convertie."));
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Prêt."));
    EXPECT_EQ(form->ShownOutput(), outputs + QStringLiteral("/plage.mp4"));
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(form->HoldsBatch()) << "the batch can be run again";
}

// Several videos at once: the status says which run, and the stop stops them all, with one box
// that names each one's fate; the video not started never runs.
TEST_F(Batch, StopStopsEveryVideoUnderWay)
{
    UseStandIn();
    qputenv("FAKE_ENCODER_HANG", "1");
    form->Queue.SetMostAtOnce(2);
    EncoderWatchdog watchdog(30s);
    form->ChooseInputs({ Input(QStringLiteral("plage.avi")), Input(QStringLiteral("port.avi")),
                         Input(QStringLiteral("phare.avi")) });
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return MainUi(*form).lbStatus->text().startsWith(QStringLiteral("Vidéos 1–2/3"))
                && Runs().size() == 2 && form->Queue.RunningJobs().size() == 2;
        },
        20s))
        << MainUi(*form).lbStatus->text().toStdString();
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Arrêt en cours…"));
    ASSERT_TRUE(reported.wait(20000)) << "the batch did not stop";
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(Runs().size(), 2) << Runs().join('\n').toStdString();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    const QString box = boxes.Texts().front();
    EXPECT_TRUE(box.startsWith(QStringLiteral("Arrêt par utilisateur : 2 vidéos arrêtées.\n")))
        << box.toStdString();
    for (const char *name : { "plage.avi", "port.avi" })
        EXPECT_TRUE(box.contains(QStringLiteral("\n%1 : ").arg(QLatin1String(name))))
            << box.toStdString();
    EXPECT_TRUE(box.endsWith(QStringLiteral("\n0 vidéo convertie."))) << box.toStdString();
    EXPECT_EQ(OutputNames(), QStringList());
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Prêt."));
    EXPECT_FALSE(form->IsBusy());
}

// A video that cannot start for a failure of the system (the journal of its temporary file
// cannot be written in the tool folder) is one failure of the batch: the batch ends with its box
// and the window is idle again, its button the convert button, which waits for a new choice.
TEST_F(Batch, AVideoThatCannotStartEndsTheBatchWithItsBox)
{
    UseStandIn();
    qputenv("FAKE_ENCODER_DELAY_MS", "300");
    form->Queue.SetMostAtOnce(1); // the second starts once the first's encoder ran
    EncoderWatchdog watchdog(30s);
    form->ChooseInputs({ Input(QStringLiteral("plage.avi")), Input(QStringLiteral("port.avi")) });
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    // Once the first video's encoder runs, its journal's place is taken by a folder: the second
    // video's journal cannot be written.
    bool blocked = false;
    QString journal;
    QTimer blocker;
    blocker.setInterval(5);
    QObject::connect(&blocker, &QTimer::timeout, [&] {
        const QDir tools(form->Tools.Folder());
        const QStringList journals = tools.entryList({ QStringLiteral("partial-*") }, QDir::Files);
        if (blocked || Runs().isEmpty() || journals.isEmpty())
            return;
        journal = journals.front();
        blocked = QFile::remove(tools.filePath(journal)) && tools.mkdir(journal);
    });
    blocker.start();
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(reported.wait(20000)) << "the batch never ended";
    blocker.stop();
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_EQ(boxes.Texts().size(), 1u) << boxes.Texts().join(" | ").toStdString();
    EXPECT_TRUE(boxes.Texts().front().startsWith(QStringLiteral(
        "1 vidéo convertie, 1 en échec :\nport.avi : Impossible d'écrire le fichier ")))
        << boxes.Texts().front().toStdString();
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Terminé. 1 vidéo convertie, 1 en échec."));
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(MainUi(*form).btnConvert->text(), QStringLiteral("Convertir maintenant"));
    EXPECT_TRUE(MainUi(*form).edtInput->isEnabled());
    EXPECT_EQ(OutputNames(), QStringList { "plage.mp4" }) << "no temporary file is left";
    // A click on the button starts nothing by surprise.
    UserClick(MainUi(*form).btnConvert);
    PumpUntil([] { return false; }, 300ms);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(Runs().size(), 1);
    QDir(form->Tools.Folder()).rmdir(journal);
}

// Files already at the outputs are asked about once for the whole batch: Non skips them, Oui
// replaces them, Annuler runs nothing.
TEST_F(Batch, ExistingOutputsAreAskedAboutOnce)
{
    UseStandIn();
    const QStringList inputs
        = { Input(QStringLiteral("plage.avi")), Input(QStringLiteral("port.avi")),
            Input(QStringLiteral("phare.avi")) };
    for (const char *name : { "plage.mp4", "port.mp4" }) {
        QFile file(outputs + '/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("earlier") == 7);
    }
    const auto earlier = [&](const char *name) {
        QFile file(outputs + '/' + QString::fromLatin1(name));
        return file.open(QIODevice::ReadOnly) && file.readAll() == "earlier";
    };
    form->ChooseInputs(inputs);

    boxes.SetAnswer(QMessageBox::Cancel);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(boxes.Take(), QStringList { "Remplacer les 2 vidéos existantes ?" });
    EXPECT_TRUE(Runs().isEmpty());

    boxes.SetAnswer(QMessageBox::No);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList { "Remplacer les 2 vidéos existantes ?" });
    ASSERT_EQ(Runs().size(), 1);
    EXPECT_TRUE(Runs().front().contains(QStringLiteral("phare.avi")))
        << Runs().front().toStdString();
    EXPECT_TRUE(earlier("plage.mp4"));
    EXPECT_TRUE(earlier("port.mp4"));
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Terminé. 1 vidéo convertie."));

    // Now all three are there: Oui replaces them all. (After a job the button waits for a new
    // choice.)
    QFile::remove(runsFile);
    form->ChooseInputs(inputs);
    boxes.SetAnswer(QMessageBox::Yes);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList { "Remplacer les 3 vidéos existantes ?" });
    EXPECT_EQ(Runs().size(), 3);
    EXPECT_FALSE(earlier("plage.mp4"));
    EXPECT_FALSE(earlier("port.mp4"));
    EXPECT_EQ(OutputNames(), (QStringList { "phare.mp4", "plage.mp4", "port.mp4" }));
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Terminé. 3 vidéos converties."));
}

// Closing the window, once the user has said so, stops the batch quietly and closes once the
// video under way has ended.
TEST_F(Batch, ClosingStopsIt)
{
    boxes.SetAnswer(QMessageBox::Yes);
    UseStandIn();
    qputenv("FAKE_ENCODER_HANG", "1");
    form->Queue.SetMostAtOnce(1); // one video under way
    EncoderWatchdog watchdog(30s);
    form->show();
    form->ChooseInputs({ Input(QStringLiteral("plage.avi")), Input(QStringLiteral("port.avi")) });
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(PumpUntil([&] { return !Runs().isEmpty(); }, 10s));
    form->close();
    EXPECT_TRUE(form->isVisible()) << "the window waits for the video under way";
    ASSERT_TRUE(reported.wait(20000));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Runs().size(), 1);
    EXPECT_EQ(boxes.Texts(),
              QStringList { QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?") })
        << "the question, and nothing after it";
    EXPECT_EQ(OutputNames(), QStringList());
}

// The fields of a batch: the input names the videos and cannot be edited into a path, typing
// starts a single path again; the output is a folder, chosen in a folder dialog, that the format
// does not change; a missing folder is refused before anything runs.
TEST_F(Batch, FieldsHoldTheBatchUntilASingleInputIsChosen)
{
    const QString a = Input(QStringLiteral("plage.avi"));
    const QString b = Input(QStringLiteral("port.mov"));
    const QString c = Input(QStringLiteral("phare.mp4"));
    QStringList dialogs;
    QStringList answer;
    form->ExecuteDialog = [&](QFileDialog &dialog) {
        dialogs << dialog.objectName();
        return answer;
    };
    answer = { a, b, c };
    UserClick(MainUi(*form).btnInput);
    ASSERT_TRUE(form->HoldsBatch());
    EXPECT_EQ(form->odInput->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(MainUi(*form).edtInput->text(), QStringLiteral("3 vidéos : plage.avi, port.mov, …"));
    EXPECT_TRUE(MainUi(*form).edtInput->isReadOnly());
    EXPECT_EQ(MainUi(*form).edtOutput->text(), outputs);
    EXPECT_TRUE(MainUi(*form).btnConvert->isEnabled());
    EXPECT_FALSE(MainUi(*form).btnShow->isEnabled()) << "nothing converted yet";

    const QString elsewhere = dir.filePath(QStringLiteral("ailleurs"));
    answer = { elsewhere };
    UserClick(MainUi(*form).btnOutput);
    EXPECT_EQ(dialogs.back(), QStringLiteral("odFolder"));
    EXPECT_EQ(form->odFolder->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(MainUi(*form).edtOutput->text(), elsewhere);
    form->FormatChanged(TOutputFormat::MP4, TOutputFormat::WEBM);
    EXPECT_EQ(MainUi(*form).edtOutput->text(), elsewhere);
    // The folder does not exist.
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(),
              QStringList { QStringLiteral("Absence répertoire de destination : ") + elsewhere });
    EXPECT_FALSE(form->IsBusy());

    // Typing starts a single path.
    QTest::keyClick(MainUi(*form).edtInput, Qt::Key_Slash);
    EXPECT_FALSE(form->HoldsBatch());
    EXPECT_FALSE(MainUi(*form).edtInput->isReadOnly());
    EXPECT_EQ(MainUi(*form).edtInput->text(), QStringLiteral("/"));
    EXPECT_EQ(MainUi(*form).edtOutput->text(), QString());

    // One file chosen is a single input as before.
    form->ChooseInputs({ a, b });
    answer = { c };
    UserClick(MainUi(*form).btnInput);
    EXPECT_FALSE(form->HoldsBatch());
    EXPECT_EQ(MainUi(*form).edtInput->text(), c);
    EXPECT_EQ(MainUi(*form).edtOutput->text(), outputs + QStringLiteral("/phare.mp4"));
    UserClick(MainUi(*form).btnOutput);
    EXPECT_EQ(dialogs.back(), QStringLiteral("sdOutput"));
}

} // namespace
