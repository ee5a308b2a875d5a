// The main window's video settings: the button that opens them for a readable video, the
// choices it holds for that input only, and what they make of the job, the estimate and the
// question before replacing files. Real clips through the real prober and encoder, the dialog
// itself driven as a screen reader finds its controls.
#include "AccessibleFind.h"
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UBatchRules.h"
#include "UMain.h"
#include "URatePlan.h"
#include "UVideo.h"
#include "VideoClips.h"
#include "WindowTest.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class MainWindowVideo : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TfrmMain>();
        settings.Format = TOutputFormat::MP4;
        form->Links.ConversionSettings = [this] { return settings; };
        form->sdOutputInitialDir = dir.path();
        // The dialog's stand-in: what it was asked, what the test's user chose.
        form->Links.OpenVideoSettings = [this](const TVideoRequest &request) {
            requests.push_back(request);
            return answer ? std::optional<TVideoChoices>(answer(request)) : std::nullopt;
        };
    }
    void TearDown() override
    {
        form.reset();
        ResetFakeEncoder();
        EXPECT_EQ(CountZombieChildren(), 0);
    }
    bool NeedsRealTools() { return ClipEncoder().isEmpty() || ClipProber().isEmpty(); }
    QToolButton *Button() const
    {
        return form->findChild<QToolButton *>(QStringLiteral("btnVideo"));
    }
    bool ButtonBecomes(bool enabled)
    {
        return PumpUntil([&] { return Button()->isEnabled() == enabled; }, 15s);
    }
    QString Clip(const QString &name, int seconds = 4)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(MakeMultiTrackClip(path, seconds)) << name.toStdString();
        return path;
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    TConversionSettings settings;
    std::unique_ptr<TfrmMain> form;
    std::vector<TVideoRequest> requests;
    std::function<TVideoChoices(const TVideoRequest &)> answer;
    BoxWatcher boxes;
};

} // namespace

// A small button at the end of the input's caption row, clear of every designed control.
TEST_F(MainWindowVideo, ButtonSitsInTheInputsCaptionRow)
{
    QToolButton *button = Button();
    ASSERT_NE(button, nullptr);
    const TMainUi ui = MainUi(*form);
    EXPECT_EQ(button->text(), QStringLiteral("Réglages…"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Réglages de la vidéo"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
              QStringLiteral("Réglages de la vidéo"));
    EXPECT_EQ(button->property("skinSection").toString(), QStringLiteral("BUTTON"));
    EXPECT_FALSE(button->isEnabled()) << "no input yet";
    const QRect at = button->geometry();
    EXPECT_GE(at.left(), ui.sLabelFX2->geometry().right());
    EXPECT_LT(at.right(), ui.btnInput->x());
    EXPECT_EQ(at.right() + 1, ui.edtInput->geometry().right() + 1) << "aligned with the field";
    EXPECT_LT(at.bottom(), ui.edtInput->y());
    EXPECT_LE(at.height(), 22);
    for (QWidget *other : form->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other != button && other->objectName() != QStringLiteral("sBevel1")
            && other->isVisibleTo(form.get())) {
            EXPECT_FALSE(other->geometry().intersects(at)) << other->objectName().toStdString();
        }
    }
    // The keyboard reaches it right after the input field.
    EXPECT_EQ(ui.edtInput->nextInFocusChain(), button);
}

// Enabled once the window's reading of the input tells a video: not for a file the prober
// cannot read, a photo, a song, nothing at all, nor while a course runs.
TEST_F(MainWindowVideo, ButtonOpensOnlyForAReadableVideo)
{
    if (NeedsRealTools())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const QString clip = Clip(QStringLiteral("film.mkv"), 2);
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_EQ(RunForOutput({ ClipEncoder(), "-v", "error", "-f", "lavfi", "-i",
                             "testsrc2=size=320x240", "-frames:v", "1", photo })
                  .status,
              0);
    const QString song = dir.filePath(QStringLiteral("chanson.m4a"));
    ASSERT_EQ(
        RunForOutput({ ClipEncoder(), "-v", "error", "-f", "lavfi", "-i", "sine=duration=1", song })
            .status,
        0);
    const QString notes = dir.filePath(QStringLiteral("notes.mp4"));
    Write(notes, "pas une vidéo\n");

    form->ChooseInput(clip);
    EXPECT_TRUE(ButtonBecomes(true));
    for (const QString &unfit :
         { notes, photo, song, dir.filePath(QStringLiteral("absente.mp4")) }) {
        form->ChooseInput(clip);
        ASSERT_TRUE(ButtonBecomes(true));
        form->ChooseInput(unfit);
        EXPECT_FALSE(Button()->isEnabled()) << "at once, before the reading";
        // Past the reading's delay and the prober.
        PumpUntil([&] { return false; }, 1500ms);
        EXPECT_FALSE(Button()->isEnabled()) << unfit.toStdString();
    }
    MainUi(*form).edtInput->clear();
    PumpUntil([&] { return false; }, 500ms);
    EXPECT_FALSE(Button()->isEnabled());
    EXPECT_TRUE(requests.empty());
}

TEST_F(MainWindowVideo, ButtonRestsWhileACourseRuns)
{
    ASSERT_TRUE(UseStandIns(form->Tools));
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString input = dir.filePath(QStringLiteral("plage.avi"));
    Write(input, "video");
    form->ChooseInput(input);
    ASSERT_TRUE(ButtonBecomes(true)) << "the stand-in reads as a video";
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(form->IsBusy());
    EXPECT_FALSE(Button()->isEnabled());
    PumpUntil([&] { return false; }, 500ms);
    EXPECT_FALSE(Button()->isEnabled());
    UserClick(MainUi(*form).btnConvert); // the stop
    ASSERT_TRUE(reported.wait(30000));
    EXPECT_TRUE(Button()->isEnabled()) << "idle again, on the same video";
}

// The choices are the input's: held while the field names it (however it is written), given
// back to the dialog, forgotten for another input or a typed one.
TEST_F(MainWindowVideo, AnotherInputForgetsTheChoices)
{
    ASSERT_TRUE(UseStandIns(form->Tools));
    const QString first = dir.filePath(QStringLiteral("plage.avi"));
    const QString second = dir.filePath(QStringLiteral("port.avi"));
    Write(first, "video");
    Write(second, "video");
    TVideoChoices chosen;
    chosen.start = 2;
    chosen.end = 5;
    answer = [&](const TVideoRequest &) { return chosen; };

    form->ChooseInput(first);
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].input, first);
    EXPECT_FALSE(requests[0].batch);
    EXPECT_EQ(requests[0].convertExe, form->Tools.ConvertExe);
    EXPECT_EQ(requests[0].choices, TVideoChoices());
    EXPECT_EQ(requests[0].properties.duration, 10.0);
    EXPECT_EQ(form->VideoChoices(), chosen);

    // The same file written another way is the same video.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    MainUi(*form).edtInput->setText(QStringLiteral("./plage.avi"));
    EXPECT_EQ(form->VideoChoices(), chosen);
    ASSERT_TRUE(ButtonBecomes(true));
    // Opened again, the dialog shows them; cancelled, they stay.
    answer = nullptr;
    UserClick(Button());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].choices, chosen);
    EXPECT_EQ(form->VideoChoices(), chosen);

    form->ChooseInput(second);
    EXPECT_EQ(form->VideoChoices(), TVideoChoices()) << "another input";
    form->ChooseInput(first);
    EXPECT_EQ(form->VideoChoices(), TVideoChoices()) << "forgotten, not put aside";

    answer = [&](const TVideoRequest &) { return chosen; };
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    EXPECT_EQ(form->VideoChoices(), chosen);
    QTest::keyClick(MainUi(*form).edtInput, Qt::Key_X);
    EXPECT_EQ(form->VideoChoices(), TVideoChoices()) << "a typed input";

    // A batch forgets a single video's choices; its rules are its own.
    answer = [&](const TVideoRequest &) { return chosen; };
    form->ChooseInput(first);
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    form->ChooseInputs({ first, second });
    EXPECT_EQ(form->VideoChoices(), TVideoChoices());
    EXPECT_EQ(form->BatchRules(), TTrackRules());
}

// Another input that comes while the dialog is open (a file handed over by another start) does
// not take the choices made for the first.
TEST_F(MainWindowVideo, ChoicesOfAnInputLeftWhileTheDialogWasOpenAreDropped)
{
    ASSERT_TRUE(UseStandIns(form->Tools));
    const QString first = dir.filePath(QStringLiteral("plage.avi"));
    const QString second = dir.filePath(QStringLiteral("port.avi"));
    Write(first, "video");
    Write(second, "video");
    answer = [&](const TVideoRequest &) {
        form->ChooseInput(second);
        TVideoChoices chosen;
        chosen.start = 3;
        return chosen;
    };
    form->ChooseInput(first);
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(form->VideoChoices(), TVideoChoices());
}

// The real dialog, opened by the button and driven as a screen reader finds its controls: a cut
// of 1 s off a 4 s clip and the English commentary track. The estimate tells the part's size,
// and the job writes the part with that track.
TEST_F(MainWindowVideo, TheDialogsChoicesReachTheJob)
{
    if (NeedsRealTools())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const QString clip = Clip(QStringLiteral("film.mkv"));
    const std::optional<TInputProperties> properties = ReadWithTheReader(clip);
    ASSERT_TRUE(properties);
    TfrmVideo dialog(form.get());
    bool driven = false;
    form->Links.OpenVideoSettings = [&](const TVideoRequest &request) {
        QTimer::singleShot(0, &dialog, [&] {
            driven = QApplication::activeModalWidget() == &dialog;
            auto *start = qobject_cast<QLineEdit *>(ByAccessibleName(&dialog, "Début"));
            auto *sound = qobject_cast<QComboBox *>(ByAccessibleName(&dialog, "Son"));
            if (!start || !sound) {
                dialog.reject();
                return;
            }
            start->setFocus();
            QTest::keyClick(start, Qt::Key_Up); // a second on
            sound->setCurrentIndex(sound->findText("Anglais — mono — Commentaires"));
            UserClick(dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        });
        return AskVideoChoices(dialog, request.properties, request.input, request.convertExe,
                               request.choices, request.batch);
    };
    form->ChooseInput(clip);
    const QString output = dir.filePath(QStringLiteral("film-web.mp4"));
    MainUi(*form).edtOutput->setText(output);
    ASSERT_TRUE(ButtonBecomes(true));
    const QString whole = EstimateText(PlanRate(settings, *properties));
    EXPECT_TRUE(PumpUntil([&] { return MainUi(*form).lbEstimate->text() == whole; }, 15s));

    UserClick(Button());
    EXPECT_TRUE(driven) << "the dialog was the window's modal one";
    const TVideoChoices choices = form->VideoChoices();
    EXPECT_EQ(choices.start, 1.0);
    EXPECT_EQ(choices.end, -1.0);
    EXPECT_EQ(choices.soundStream, properties->soundTrackList.at(1).stream);
    const QString part = EstimateText(PlanRate(settings, ChosenInput(*properties, choices)));
    EXPECT_NE(part, whole);
    EXPECT_EQ(MainUi(*form).lbEstimate->text(), part);

    ASSERT_TRUE(ClickConvertAndWait(*form));
    // Its note may follow: the subtitles were not asked for.
    EXPECT_TRUE(MainUi(*form).lbStatus->text().startsWith(QStringLiteral("Terminé. Fichier de ")))
        << MainUi(*form).lbStatus->text().toStdString();
    const double duration
        = ProbeStreams(output, "format=duration").section('=', 1).trimmed().toDouble();
    EXPECT_NEAR(duration, properties->duration - 1, 0.1);
    EXPECT_EQ(ProbeStreams(output, "stream=codec_type,channels").split('\n', Qt::SkipEmptyParts),
              (QStringList { "codec_type=video", "codec_type=audio|channels=1" }));
    // A job ends with the choices still there for the same input.
    EXPECT_EQ(form->VideoChoices(), choices);
    EXPECT_TRUE(Button()->isEnabled());
}

// A batch takes the first video's tracks as rules by language, for every video.
TEST_F(MainWindowVideo, ABatchsRulesReachEveryVideo)
{
    if (NeedsRealTools())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const QString first = Clip(QStringLiteral("un.mkv"), 2);
    const QString second = Clip(QStringLiteral("deux.mkv"), 2);
    const QString outputs = dir.filePath(QStringLiteral("sorties"));
    ASSERT_TRUE(QDir().mkpath(outputs));
    form->sdOutputInitialDir = outputs;
    answer = [](const TVideoRequest &request) {
        TVideoChoices chosen;
        chosen.start = 1; // not for a batch
        chosen.soundStream = request.properties.soundTrackList.value(1).stream;
        return chosen;
    };
    form->ChooseInputs({ first, second });
    ASSERT_TRUE(form->HoldsBatch());
    ASSERT_TRUE(ButtonBecomes(true)) << "the first video is read for its tracks";
    EXPECT_EQ(MainUi(*form).lbEstimate->text(), QString()) << "no estimate for a batch";
    UserClick(Button());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].batch);
    EXPECT_EQ(requests[0].input, first);
    EXPECT_EQ(form->BatchRules().soundLanguage, QStringLiteral("eng"));
    EXPECT_EQ(form->VideoChoices(), TVideoChoices());

    ASSERT_TRUE(ClickConvertAndWait(*form));
    for (const QString &name : { QStringLiteral("un.mp4"), QStringLiteral("deux.mp4") }) {
        SCOPED_TRACE(name.toStdString());
        const QString output = outputs + QLatin1Char('/') + name;
        EXPECT_EQ(
            ProbeStreams(output, "stream=codec_type,channels").split('\n', Qt::SkipEmptyParts),
            (QStringList { "codec_type=video", "codec_type=audio|channels=1" }));
        // Whole: the batch cuts nothing.
        EXPECT_NEAR(ProbeStreams(output, "format=duration").section('=', 1).toDouble(), 2, 0.1);
    }
    // Shown again, the dialog has the first video's choice back.
    UserClick(Button());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].choices.soundStream, requests[0].properties.soundTrackList.at(1).stream);
    EXPECT_FALSE(requests[1].choices.HasCut());
}

// Subtitles beside the video replace the file of their name: the user is asked first, for one
// video and for a batch, and a "Non" leaves it as it was.
TEST_F(MainWindowVideo, AsksBeforeReplacingTheSubtitlesBeside)
{
    if (NeedsRealTools())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    const QString clip = Clip(QStringLiteral("film.mkv"), 2);
    answer = [](const TVideoRequest &request) {
        TVideoChoices chosen;
        chosen.subtitles = TSubtitleUse::Beside;
        chosen.subtitleStream = request.properties.subtitleTrackList.value(0).stream;
        return chosen;
    };
    const QString output = dir.filePath(QStringLiteral("film-web.mp4"));
    const QString cues = dir.filePath(QStringLiteral("film-web.vtt"));
    Write(cues, "WEBVTT\n\nles miens\n");
    form->ChooseInput(clip);
    MainUi(*form).edtOutput->setText(output);
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    ASSERT_EQ(form->VideoChoices().subtitles, TSubtitleUse::Beside);
    boxes.SetAnswer(QMessageBox::No);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(), QStringList { ReplaceQuestion(1) });
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Rien à convertir : la vidéo existe déjà."));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(ReadAll(cues), QByteArray("WEBVTT\n\nles miens\n"));

    // A batch: the one question counts the video whose subtitles are there.
    const QString outputs = dir.filePath(QStringLiteral("sorties"));
    ASSERT_TRUE(QDir().mkpath(outputs));
    form->sdOutputInitialDir = outputs;
    const QString other = Clip(QStringLiteral("autre.mkv"), 2);
    Write(outputs + QStringLiteral("/film.vtt"), "WEBVTT\n");
    Write(outputs + QStringLiteral("/autre.vtt"), "WEBVTT\n");
    form->ChooseInputs({ clip, other });
    ASSERT_TRUE(ButtonBecomes(true));
    UserClick(Button());
    ASSERT_EQ(form->BatchRules().subtitles, TSubtitleUse::Beside);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(), QStringList { ReplaceQuestion(2) });
    EXPECT_FALSE(form->IsBusy());
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Rien à convertir : les vidéos existent déjà."));
    EXPECT_EQ(ReadAll(outputs + QStringLiteral("/film.vtt")), QByteArray("WEBVTT\n"));
    EXPECT_TRUE(reported.isEmpty());
}
