#include "BoxWatcher.h"
#include "Clip.h"
#include "ProcessTable.h"
#include "Skin.h"
#include "UMain.h"
#include "UOptions.h"
#include "WindowTest.h"

#include <QElapsedTimer>
#include <QProcess>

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
    // The next conversion runs the stand-in encoder instead of the embedded one.
    void UseFakeEncoder() { ASSERT_TRUE(QFile::copy(FAKE_ENCODER, form->ConvertExe)); }
    void Convert(const QString &input, const QString &output)
    {
        // Cleared first: the button is enabled again only by an edit.
        form->edtInput->clear();
        form->edtInput->setText(input);
        form->edtOutput->setText(output);
        UserClick(form->btnConvert); // returns once the job has reported
    }
    void ExpectIdleFace()
    {
        EXPECT_EQ(form->btnConvert->text(), "Convertir maintenant");
        EXPECT_EQ(ButtonImage(form->btnConvert), 0);
        EXPECT_FALSE(form->Converting());
        EXPECT_FALSE(form->btnConvert->isEnabled());
        for (QWidget *w :
             std::initializer_list<QWidget *> { form->edtInput, form->btnInput, form->edtOutput,
                                                form->btnOutput, form->btnAbout, form->btnOptions })
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    std::unique_ptr<TfrmOptions> options;
    std::unique_ptr<TfrmMain> form;
};

struct LineCase
{
    int maxBefore;
    const char *line;
    const char *status; // nullptr: unchanged
    int position, maxAfter;
    const char *error;
};

TEST_F(Job, EncoderLinesMoveTheBarAndRecordErrors)
{
    const LineCase cases[] = {
        { 5000, "frame=  250 fps= 25 q=2.0 size=    1234kB time=10.0 bitrate= 123.4kbits/s    ",
          "1234 / 5000Kb", 1234, 5000, "" },
        { 5000, "frame=  250 q=-1.0 size=    1234KiB time=00:00:10.00 bitrate=1.0kbits/s",
          "1234 / 5000Kb", 1234, 5000, "" },
        { 5000, "frame=  251 size=    5005kB time=10.0", "5005 / 5015Kb", 5005, 5015, "" },
        { 0, "frame=    1 size=      12kB time=0.1", "12 / 22Kb", 12, 22, "" },
        { 5000, "frame=  251 Lsize=    4000KiB time=10.0", "4000 / 5000Kb", 4000, 5000, "" },
        { 5000, "size=N/A time=00:00:01.00 bitrate=N/A speed=1x", nullptr, 7, 5000, "" },
        { 5000, "size=  abc kB", "abc / 5000Kb", 0, 5000, "" },
        { 5000, "size=  12 Unknown format", nullptr, 7, 5000, "" },
        { 5000, "Unknown format", nullptr, 7, 5000, "Format inconnu !" },
        { 5000, "Unsupported codec for stream #0", nullptr, 7, 5000, "Codec non supporté" },
        { 5000, "", nullptr, 7, 5000, "" },
    };
    for (const LineCase &c : cases) {
        JobError.clear();
        form->BeginProgress(c.maxBefore);
        form->ProgressBar->setMaximum(c.maxBefore);
        form->ProgressBar->setValue(7);
        form->lbStatus->setText("before");
        form->OnEncoderLine(QString::fromUtf8(c.line));
        form->ShowProgress(true); // lines are shown within a paint interval, not at once
        EXPECT_EQ(form->lbStatus->text(), c.status ? QString::fromUtf8(c.status) : "before")
            << c.line;
        EXPECT_EQ(form->ProgressBar->value(), c.position) << c.line;
        EXPECT_EQ(form->ProgressBar->maximum(), c.maxAfter) << c.line;
        EXPECT_EQ(JobError, QString::fromUtf8(c.error)) << c.line;
    }
    // A later error line replaces an earlier one.
    form->OnEncoderLine("Unknown format");
    form->OnEncoderLine("Unsupported codec");
    EXPECT_EQ(JobError, "Codec non supporté");
}

TEST_F(Job, RealConversionsProduceFlashVideo)
{
    const QStringList names = { "clip.avi", "clip.mpg", "clip.mp4", "clip.mov", "mute.mp4" };
    for (const QString &name : names) {
        BoxWatcher boxes;
        const QString output = dir.filePath(name + ".flv");
        Convert(Clips::Path(name), output);
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
        EXPECT_EQ(form->lbStatus->text(), "Terminé.") << name.toStdString();
        EXPECT_EQ(form->ProgressBar->value(), form->ProgressBar->maximum());
        EXPECT_TRUE(form->btnShow->isEnabled());
        ExpectIdleFace();
        const QString streams
            = ProbeStreams(output, "stream=codec_name,width,height,r_frame_rate,sample_rate");
        EXPECT_TRUE(streams.contains("codec_name=flv1|width=900|height=500|r_frame_rate=30/1"))
            << name.toStdString() << ": " << streams.toStdString();
        if (!name.startsWith("mute")) {
            EXPECT_TRUE(streams.contains("codec_name=mp3|sample_rate=44100"))
                << name.toStdString() << ": " << streams.toStdString();
        }
    }
}

TEST_F(Job, TheEncoderGetsTheDesignedArguments)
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
    EXPECT_EQ(
        got,
        QStringList({ form->ConvertExe, "-nostdin", "-i", "file:" + input, "-s", "900x500", "-b:a",
                      "56k", "-ar", "44100", "-b:v", "800k", "-r", "30", "-f", "flv" }));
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
    EXPECT_EQ(form->lbStatus->text(), "Prêt.");
    EXPECT_EQ(form->ProgressBar->value(), 0);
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
        form->lbStatus->setText("Prêt.");
        Convert(c.input, c.output);
        EXPECT_EQ(boxes.Texts(), QStringList { c.box });
        EXPECT_EQ(form->lbStatus->text(), "Prêt.");
        EXPECT_EQ(form->btnConvert->text(), "Convertir maintenant");
        EXPECT_TRUE(form->btnConvert->isEnabled()); // a refused job leaves the button as it was
    }
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "precious");
    EXPECT_FALSE(QFile::exists(form->ConvertExe)); // nothing was extracted
}

TEST_F(Job, StopInTheMiddleKeepsThePartialOutput)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=      10kB time=0.1\\r");
    qputenv("FAKE_ENCODER_DELAY_MS", "20");
    qputenv("FAKE_ENCODER_REPEAT", "100000");
    const QString input = dir.filePath("in.avi"), output = dir.filePath("out.flv");
    WriteFile(input, QByteArray(100000, 'v'));
    BoxWatcher boxes;
    // The stop comes once the first progress is on screen (at most ten seconds on).
    QTimer stopper;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&stopper, &QTimer::timeout, form.get(), [&] {
        if (form->lbStatus->text() == "Conversion..." && waited.elapsed() < 10000)
            return;
        stopper.stop();
        EXPECT_EQ(form->btnConvert->text(), "Arrêter la conversion");
        EXPECT_EQ(ButtonImage(form->btnConvert), 6);
        EXPECT_TRUE(form->Converting());
        EXPECT_FALSE(form->edtInput->isEnabled());
        EXPECT_EQ(form->lbStatus->text(), "10 / 100Kb");
        UserClick(form->btnConvert);
    });
    stopper.start(20);
    Convert(input, output);
    EXPECT_EQ(boxes.Texts(), QStringList { "Arrêt par utilisateur" });
    EXPECT_EQ(form->lbStatus->text(), "Prêt.");
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_TRUE(QFile::exists(output));
    ExpectIdleFace();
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
        QFile::remove(form->ConvertExe);
        UseFakeEncoder();
        qputenv("FAKE_ENCODER_LINES", c.lines);
        qputenv("FAKE_ENCODER_EXIT", c.exitCode ? c.exitCode : "0");
        qint64 secondCopy = 0;
        if (c.killedFromOutside) {
            qputenv("FAKE_ENCODER_HANG", "1");
            // A second copy of the program, starting up, stops this copy's encoder.
            QProcess copy;
            copy.setProgram(MOVARIN_PROGRAM);
            QProcessEnvironment copyEnv = QProcessEnvironment::systemEnvironment();
            copyEnv.insert("QT_QPA_PLATFORM", "offscreen");
            copyEnv.insert("XDG_CONFIG_HOME", dir.filePath("second-copy"));
            copy.setProcessEnvironment(copyEnv);
            copy.setStandardOutputFile(QProcess::nullDevice());
            copy.setStandardErrorFile(QProcess::nullDevice());
            ASSERT_TRUE(copy.startDetached(&secondCopy));
        } else {
            qunsetenv("FAKE_ENCODER_HANG");
        }
        BoxWatcher boxes;
        Convert(input, dir.filePath("out.flv"));
        if (secondCopy)
            kill(pid_t(secondCopy), SIGKILL);
        if (c.expected) {
            EXPECT_EQ(boxes.Texts(), QStringList { QString::fromUtf8(c.expected) }) << c.lines;
            EXPECT_EQ(form->lbStatus->text(), "Prêt.");
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.lines;
            EXPECT_EQ(form->lbStatus->text(), "Terminé.");
        }
        ExpectIdleFace();
    }
}

TEST_F(Job, AnEncoderThatCannotStartIsReported)
{
    WriteFile(form->ConvertExe, "not a program"); // exists, so it is not replaced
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
    EXPECT_EQ(form->lbStatus->text(), "Prêt.");
    EXPECT_FALSE(QFile::exists(form->ConvertExe));
    ExpectIdleFace();
}

TEST_F(Job, ClosingDuringAJobStopsTheEncoderAndShowsNoBox)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=1kB\\r");
    qputenv("FAKE_ENCODER_DELAY_MS", "20");
    qputenv("FAKE_ENCODER_REPEAT", "100000");
    const QString input = dir.filePath("in.avi");
    WriteFile(input, "x");
    form->show();
    BoxWatcher boxes;
    QTimer::singleShot(200, form.get(), [this] { form->close(); });
    Convert(input, dir.filePath("out.flv"));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFile::exists(form->ConvertExe));
}

TEST_F(Job, TheOptionsOfTheRunReachTheEncoder)
{
    options->cbxFrameRate->setCurrentText("25");
    options->cbxBitRate->setCurrentText("400");
    options->spWidth->setValue(320);
    options->spHeight->setValue(240);
    const QString output = dir.filePath("small.flv");
    BoxWatcher boxes;
    Convert(Clips::Path("clip.mp4"), output);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_EQ(form->lbStatus->text(), "Terminé.");
    const QString streams = ProbeStreams(output, "stream=codec_name,width,height,r_frame_rate");
    EXPECT_TRUE(streams.contains("codec_name=flv1|width=320|height=240|r_frame_rate=25/1"))
        << streams.toStdString();
}

TEST_F(Job, ASoundRateTheEncoderRejectsEndsInTheFailureBox)
{
    options->cbxSoundRate->setCurrentText("56"); // 56000 Hz: no Flash Video sound has that rate
    BoxWatcher boxes;
    Convert(Clips::Path("clip.avi"), dir.filePath("rejected.flv"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("La conversion a échoué (code "))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(form->lbStatus->text(), "Prêt.");
    EXPECT_EQ(form->ProgressBar->value(), 0);
    ExpectIdleFace();
}
