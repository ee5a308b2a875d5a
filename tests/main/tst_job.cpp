#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "MainUi.h"
#include "OptionsUi.h"
#include "ProcessTable.h"
#include "Skin.h"
#include "StandIns.h"
#include "UMain.h"
#include "UOptions.h"
#include "WindowTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

// Clips made once with the real encoder, sound at a rate the output does not keep.
class Clips
{
public:
    static QString Path(const QString &name) { return Instance().m_dir.filePath(name); }

private:
    Clips()
    {
        ClipOptions options;
        options.soundRate = 48000;
        for (const char *name : { "clip.avi", "clip.mpg", "clip.mp4", "clip.mov" })
            EXPECT_TRUE(MakeClip(m_dir.filePath(name), options)) << name;
        options.soundRate = 0;
        EXPECT_TRUE(MakeClip(m_dir.filePath("mute.mp4"), options));
    }
    static Clips &Instance()
    {
        static Clips clips;
        return clips;
    }
    QTemporaryDir m_dir;
};

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class Job : public testing::Test
{
protected:
    void SetUp() override
    {
        options = std::make_unique<TfrmOptions>();
        // These jobs make Flash Video at its bit rate, the settings saved before a format or a
        // rate mode could be chosen; a new user's MP4 at constant quality is the options' tests'
        // matter.
        QComboBox *format = OptionsUi(*options).cbxFormat;
        format->setCurrentIndex(format->findData(int(TOutputFormat::FLV)));
        OptionsUi(*options).rbBitRate->setChecked(true);
        form = std::make_unique<TfrmMain>();
        form->Links.ConversionSettings = [this] { return options->ConversionSettings(); };
        ResetFakeEncoder();
    }
    void TearDown() override
    {
        form.reset();
        options.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(CountProcessesNamed("KWConvert.exe"), 0);
    }
    // The next conversion runs the stand-in encoder and prober instead of the embedded ones.
    void UseFakeEncoder() { ASSERT_TRUE(UseStandIns(form->Tools)); }
    void Convert(const QString &input, const QString &output)
    {
        // Cleared first: the button is enabled again only by an edit.
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(input);
        MainUi(*form).edtOutput->setText(output);
        reported = ClickConvertAndWait(*form);
    }
    void ExpectIdleFace()
    {
        EXPECT_EQ(MainUi(*form).btnConvert->text(), "Convertir maintenant");
        EXPECT_EQ(ButtonImage(MainUi(*form).btnConvert), 0);
        EXPECT_FALSE(form->Converting());
        EXPECT_FALSE(MainUi(*form).btnConvert->isEnabled());
        for (QWidget *w : std::initializer_list<QWidget *> {
                 MainUi(*form).edtInput, MainUi(*form).btnInput, MainUi(*form).edtOutput,
                 MainUi(*form).btnOutput, MainUi(*form).btnAbout, MainUi(*form).btnOptions })
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    std::unique_ptr<TfrmOptions> options;
    std::unique_ptr<TfrmMain> form;
    bool reported = false; // the last Convert started a job that reported its end
};

// The window shows what the job's lines say, while the encoder runs.
TEST_F(Job, TheEncodersProgressIsShownWhileItRuns)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_LINES",
            "frame=  250 fps= 25 q=2.0 size=    1234kB time=10.0 "
            "bitrate= 123.4kbits/s    \\r");
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString input = dir.filePath("in.avi");
    WriteFile(input, QByteArray(5000 * 1000, 'v'));
    MainUi(*form).edtInput->setText(input);
    MainUi(*form).edtOutput->setText(dir.filePath("out.flv"));
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert); // returns at once: the job runs beside the window
    EXPECT_TRUE(form->Queue.Job().IsActive());
    EXPECT_EQ(MainUi(*form).btnConvert->text(), "Arrêter la conversion");
    EXPECT_TRUE(PumpUntil([&] { return MainUi(*form).lbStatus->text() == "1234 / 5000Kb"; },
                          std::chrono::milliseconds(10000)))
        << MainUi(*form).lbStatus->text().toStdString();
    EXPECT_EQ(MainUi(*form).ProgressBar->value(), 1234);
    EXPECT_EQ(MainUi(*form).ProgressBar->maximum(), 5000);
    EXPECT_TRUE(reported.isEmpty());
    BoxWatcher boxes;
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_EQ(boxes.Texts(), QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." });
}

// An input of several sound tracks and subtitles: the status after the job says what the output
// left out.
TEST_F(Job, TheEndSaysWhichTracksWereLeftOut)
{
    UseFakeEncoder();
    qputenv("FAKE_PROBE_JSON",
            R"({"format":{"duration":"10.0"},"streams":[)"
            R"({"index":0,"codec_type":"video","width":640,"height":360,"r_frame_rate":"25/1",)"
            R"("avg_frame_rate":"25/1","field_order":"progressive"},)"
            R"({"index":1,"codec_type":"audio","channels":2,"tags":{"language":"eng"}},)"
            R"({"index":2,"codec_type":"audio","channels":2,"tags":{"language":"fre"}},)"
            R"({"index":3,"codec_type":"subtitle","tags":{"language":"fre"}}]})");
    const QString args = dir.filePath("args");
    qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(args));
    const QString input = dir.filePath("film.mkv");
    WriteFile(input, "x");
    Convert(input, dir.filePath("film.flv"));
    ASSERT_TRUE(reported);
    EXPECT_TRUE(MainUi(*form).lbStatus->text().endsWith(
        QStringLiteral(". 2 pistes son, 1 gardée (français) ; sous-titres non gardés.")))
        << MainUi(*form).lbStatus->text().toStdString();
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(got.mid(got.indexOf("-map"), 4), QStringList({ "-map", "0:0", "-map", "0:2" }));
}

TEST_F(Job, RealConversionsProduceFlashVideo)
{
    const QStringList names = { "clip.avi", "clip.mpg", "clip.mp4", "clip.mov", "mute.mp4" };
    for (const QString &name : names) {
        BoxWatcher boxes;
        const QString output = dir.filePath(name + ".flv");
        Convert(Clips::Path(name), output);
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
        EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
            << MainUi(*form).lbStatus->text().toStdString() << name.toStdString();
        EXPECT_EQ(MainUi(*form).ProgressBar->value(), MainUi(*form).ProgressBar->maximum());
        EXPECT_TRUE(MainUi(*form).btnShow->isEnabled());
        ExpectIdleFace();
        const QString streams
            = ProbeStreams(output, "stream=codec_name,width,height,r_frame_rate,sample_rate");
        // The 320x240 clips at 25 images/s fit the 900x500 box at 30: never enlarged, their
        // rate kept.
        EXPECT_TRUE(streams.contains("codec_name=flv1|width=320|height=240|r_frame_rate=25/1"))
            << name.toStdString() << ": " << streams.toStdString();
        if (!name.startsWith("mute")) {
            EXPECT_TRUE(streams.contains("codec_name=mp3|sample_rate=44100"))
                << name.toStdString() << ": " << streams.toStdString();
        }
    }
}

// The stand-in prober describes a plain 640 x 360 input at 25 images/s of 10 s: it is neither
// enlarged nor sped up to the settings' 900 x 500 at 30, its two streams are the ones taken, and
// the output lasts at most a little more than the input says.
TEST_F(Job, TheEncoderGetsTheArgumentsForItsInput)
{
    UseFakeEncoder();
    const QString args = dir.filePath("args");
    qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(args));
    const QString input = dir.filePath("-in put.avi"), output = dir.filePath("o:ut.flv");
    WriteFile(input, "x");
    Convert(input, output);
    QFile f(args);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList got = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(got.isEmpty());
    // The encoder writes a temporary file beside the output; a job that ends well renames it.
    const QString written = got.takeLast();
    EXPECT_TRUE(written.startsWith("file:" + dir.path() + "/.o:ut.flv.movarin-"))
        << qPrintable(written);
    EXPECT_EQ(got,
              QStringList({ form->Tools.ConvertExe,
                            "-nostdin",
                            "-i",
                            "file:" + input,
                            "-map",
                            "0:0",
                            "-map",
                            "0:1",
                            "-vf",
                            "setpts=if(isnan(PREV_OUTT)+not(not(between(T\\,-1\\,11.200))+gt(abs(T-"
                            "PREV_OUTT)\\,10))\\,PTS\\,PREV_OUTPTS+0.040000/TB),fps=25,scale=640:"
                            "360,setsar=1",
                            "-t",
                            "11.200",
                            "-b:a",
                            "56k",
                            "-ar",
                            "44100",
                            "-b:v",
                            "800k",
                            "-f",
                            "flv" }));
    EXPECT_TRUE(QFileInfo(output).isFile());
}

TEST_F(Job, UnreadableInputIsAnUnknownFormat)
{
    QByteArray noise(64 * 1024, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QString input = dir.filePath("noise.avi");
    WriteFile(input, noise);
    BoxWatcher boxes;
    Convert(input, dir.filePath("noise.flv"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Erreur");
    EXPECT_EQ(boxes.Boxes()[0].text, "Format inconnu !");
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
    EXPECT_EQ(MainUi(*form).ProgressBar->value(), 0);
    ExpectIdleFace();
}

TEST_F(Job, ChecksRefuseBeforeAnythingIsTouched)
{
    const QString input = dir.filePath("film.avi");
    WriteFile(input, "precious");
    struct Case
    {
        QString input, output, box;
    } cases[] = {
        { dir.filePath("missing.avi"), dir.filePath("a.flv"),
          "Absence fichier à convertir : " + dir.filePath("missing.avi") },
        { dir.path(), dir.filePath("a.flv"), "Absence fichier à convertir : " + dir.path() },
        { input, dir.filePath("no/such/a.flv"),
          "Absence répertoire de destination : " + dir.filePath("no/such/") },
        // The same file by another spelling; the box names it as the job resolved it.
        { input, dir.path() + "/./film.avi",
          "La vidéo à convertir ne peut pas être remplacée : " + dir.path() + "/film.avi" },
    };
    for (const Case &c : cases) {
        BoxWatcher boxes;
        MainUi(*form).lbStatus->setText("Prêt.");
        Convert(c.input, c.output);
        EXPECT_EQ(boxes.Texts(), QStringList { c.box });
        EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
        EXPECT_EQ(MainUi(*form).btnConvert->text(), "Convertir maintenant");
        EXPECT_TRUE(
            MainUi(*form).btnConvert->isEnabled()); // a refused job leaves the button as it was
    }
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "precious");
    EXPECT_FALSE(QFile::exists(form->Tools.ConvertExe)); // nothing was extracted
}

struct StopCase
{
    const char *name;
    const char *ignore; // FAKE_ENCODER_IGNORE
    const char *onInt; // FAKE_ENCODER_ON_INT, nullptr: dies of the SIGINT
    bool earlierOutput;
    const char *box;
};

// A stop asks the encoder to finish, then insists; whatever way it ends, a file the prober cannot
// open never takes the output's place, and an earlier output stays byte for byte.
TEST_F(Job, AStopNeverLeavesABrokenFileAtTheOutput)
{
    const StopCase cases[] = {
        { "DiesOfTheRequest", nullptr, nullptr, true,
          "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier existant est "
          "intact." },
        { "DiesOfTheRequestNoEarlierFile", nullptr, nullptr, false,
          "Arrêt par utilisateur\nAucune vidéo n'a été gardée." },
        // Ends on its own, but what it wrote is no video (the prober refuses it).
        { "EndsOnItsOwnWithAnUnreadableFile", nullptr, "255", true,
          "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier existant est "
          "intact." },
        // Ignores the request and the termination: killed at the end of the grace.
        { "Stubborn", "INT,TERM", nullptr, true,
          "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier existant est "
          "intact." },
    };
    const QString input = dir.filePath("in.avi");
    WriteFile(input, QByteArray(100000, 'v'));
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetFakeEncoder();
        UseFakeEncoder();
        qputenv("FAKE_ENCODER_LINES", "frame=1 size=      10kB time=0.1\\r");
        qputenv("FAKE_ENCODER_DELAY_MS", "20");
        qputenv("FAKE_ENCODER_REPEAT", "100000");
        if (c.ignore)
            qputenv("FAKE_ENCODER_IGNORE", c.ignore);
        if (c.onInt)
            qputenv("FAKE_ENCODER_ON_INT", c.onInt);
        const QString output = dir.filePath(QString("out-%1.flv").arg(c.name));
        if (c.earlierOutput)
            WriteFile(output, "earlier output");
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(input);
        MainUi(*form).edtOutput->setText(output);
        QSignalSpy reported(form.get(), &TfrmMain::JobReported);
        BoxWatcher boxes;
        boxes.SetAnswer(QMessageBox::Yes); // the earlier file may be replaced
        UserClick(MainUi(*form).btnConvert);
        ASSERT_TRUE(form->Queue.Job().IsActive());
        EXPECT_EQ(boxes.Take(),
                  c.earlierOutput ? QStringList { "Remplacer la vidéo existante ?" }
                                  : QStringList());
        // The stop comes once the first progress is on screen.
        EXPECT_TRUE(PumpUntil([&] { return MainUi(*form).lbStatus->text() == "10 / 100Kb"; },
                              std::chrono::milliseconds(10000)))
            << MainUi(*form).lbStatus->text().toStdString();
        EXPECT_EQ(ButtonImage(MainUi(*form).btnConvert), 6);
        EXPECT_TRUE(form->Converting());
        EXPECT_FALSE(MainUi(*form).edtInput->isEnabled());
        UserClick(MainUi(*form).btnConvert);
        EXPECT_EQ(MainUi(*form).lbStatus->text(), "Arrêt en cours…");
        EXPECT_FALSE(form->Converting());
        // Still stopping, the window answers: a posted call runs and the status stays.
        bool answered = false;
        QTimer::singleShot(0, form.get(), [&] { answered = true; });
        EXPECT_TRUE(PumpUntil([&] { return answered || !reported.isEmpty(); }));
        if (reported.isEmpty()) {
            EXPECT_EQ(MainUi(*form).lbStatus->text(), "Arrêt en cours…");
        }
        // Bounded: the request, the termination and the kill take at most about 8 s.
        ASSERT_TRUE(!reported.isEmpty() || reported.wait(20000));
        EXPECT_EQ(boxes.Take(), QStringList { QString::fromUtf8(c.box) });
        EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
        EXPECT_EQ(MainUi(*form).ProgressBar->value(), 0);
        ExpectIdleFace();
        if (c.earlierOutput) {
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "earlier output");
        } else {
            EXPECT_FALSE(QFile::exists(output));
        }
        EXPECT_TRUE(
            QDir(dir.path()).entryList({ ".*.part" }, QDir::Hidden | QDir::Files).isEmpty());
        EXPECT_EQ(CountProcessesNamed("KWConvert.exe"), 0);
    }
}

struct FailureCase
{
    const char *lines;
    const char *exitCode;
    bool killedFromOutside;
    const char *expected;
};

TEST_F(Job, AFailedEncoderIsNeverReportedAsSuccess)
{
    const FailureCase cases[] = {
        { "Input #0\\n|Option ar: out of range\\n", "1", false,
          "La conversion a échoué (code 1).\nOption ar: out of range" },
        { "Unknown format\\n", "1", false, "Format inconnu !" },
        { "frame=1 size=1kB\\r", nullptr, true,
          "La conversion a échoué : le programme de conversion a été arrêté." },
        // Error lines of a run that ends well were warnings.
        { "Error while decoding stream #0:1\\n|Unknown format\\n", "0", false, nullptr },
    };
    const QString input = dir.filePath("in.avi");
    WriteFile(input, "x");
    for (const FailureCase &c : cases) {
        UseFakeEncoder();
        qputenv("FAKE_ENCODER_LINES", c.lines);
        qputenv("FAKE_ENCODER_EXIT", c.exitCode ? c.exitCode : "0");
        if (c.killedFromOutside) {
            qputenv("FAKE_ENCODER_HANG", "1");
            // Something outside the program (the system, the user's task manager) kills the
            // encoder.
            QTimer::singleShot(500, [] {
                for (const pid_t pid : ChildrenNamed(QStringLiteral("KWConvert.exe")))
                    kill(pid, SIGKILL);
            });
        } else {
            qunsetenv("FAKE_ENCODER_HANG");
        }
        BoxWatcher boxes;
        Convert(input, dir.filePath("out.flv"));
        if (c.expected) {
            EXPECT_EQ(boxes.Texts(), QStringList { QString::fromUtf8(c.expected) }) << c.lines;
            EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.lines;
            EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
                << MainUi(*form).lbStatus->text().toStdString();
        }
        ExpectIdleFace();
    }
}

TEST_F(Job, AnEncoderThatCannotStartIsReported)
{
    WriteFile(form->Tools.ConvertExe, "not a program"); // exists, so it is not replaced
    ASSERT_TRUE(UseStandInProber(form->Tools)); // the input need not be a real video
    const QString input = dir.filePath("in.avi");
    WriteFile(input, "x");
    BoxWatcher boxes;
    Convert(input, dir.filePath("out.flv"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("Impossible de lancer le programme de conversion"))
        << boxes.Boxes()[0].text.toStdString();
    ExpectIdleFace();
}

TEST_F(Job, AToolThatCannotBeWrittenRestoresTheIdleWindow)
{
    const QString input = dir.filePath("in.avi");
    WriteFile(input, "x");
    // Files may not grow past 4 KiB: the embedded encoder cannot be written out.
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    BoxWatcher boxes;
    Convert(input, dir.filePath("out.flv"));
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QCoreApplication::applicationName());
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("Impossible de créer le fichier "))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
    EXPECT_FALSE(QFile::exists(form->Tools.ConvertExe));
    ExpectIdleFace();
}

// Closing during a job stops it as the stop button does, without a box, and the window closes
// once the encoder has ended.
TEST_F(Job, ClosingDuringAJobStopsTheEncoderAndShowsNoBox)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=1kB\\r");
    qputenv("FAKE_ENCODER_DELAY_MS", "20");
    qputenv("FAKE_ENCODER_REPEAT", "100000");
    qputenv("FAKE_ENCODER_IGNORE", "INT"); // the close must not wait on its good will
    const QString input = dir.filePath("in.avi"), output = dir.filePath("out.flv");
    WriteFile(input, "x");
    WriteFile(output, "earlier output");
    form->show();
    BoxWatcher boxes;
    MainUi(*form).edtInput->setText(input);
    MainUi(*form).edtOutput->setText(output);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    boxes.SetAnswer(QMessageBox::Yes);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(), QStringList { "Remplacer la vidéo existante ?" });
    EXPECT_TRUE(PumpUntil([&] { return MainUi(*form).lbStatus->text() == "1 / 11Kb"; },
                          std::chrono::milliseconds(10000)))
        << MainUi(*form).lbStatus->text().toStdString();
    // The close asks first; after "Oui", no other box.
    form->close();
    EXPECT_EQ(
        boxes.Take(),
        QStringList { QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?") });
    EXPECT_TRUE(form->IsBusy());
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Arrêt en cours…");
    ASSERT_TRUE(reported.wait(20000));
    EXPECT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(boxes.Take().isEmpty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_FALSE(QFile::exists(form->Tools.ConvertExe));
    EXPECT_EQ(CountProcessesNamed("KWConvert.exe"), 0);
    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier output");
}

TEST_F(Job, TheOptionsOfTheRunReachTheEncoder)
{
    OptionsUi(*options).cbxFrameRate->setCurrentText("25");
    OptionsUi(*options).cbxBitRate->setCurrentText("400");
    OptionsUi(*options).spWidth->setValue(320);
    OptionsUi(*options).spHeight->setValue(240);
    const QString output = dir.filePath("small.flv");
    BoxWatcher boxes;
    Convert(Clips::Path("clip.mp4"), output);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
        << MainUi(*form).lbStatus->text().toStdString();
    const QString streams = ProbeStreams(output, "stream=codec_name,width,height,r_frame_rate");
    EXPECT_TRUE(streams.contains("codec_name=flv1|width=320|height=240|r_frame_rate=25/1"))
        << streams.toStdString();
}

TEST_F(Job, ASoundRateTheEncoderRejectsEndsInTheFailureBox)
{
    OptionsUi(*options).cbxSoundRate->setCurrentText(
        "56"); // 56000 Hz: no Flash Video sound has that rate
    BoxWatcher boxes;
    Convert(Clips::Path("clip.avi"), dir.filePath("rejected.flv"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("La conversion a échoué (code "))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
    EXPECT_EQ(MainUi(*form).ProgressBar->value(), 0);
    ExpectIdleFace();
}
