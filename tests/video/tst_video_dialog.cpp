// The video settings dialog driven as a user and a screen reader do, on real inputs read by the
// real prober; its pictures and bars taken by the real encoder.
#include "AccessibleFind.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "ProcessTable.h"
#include "UPartPicture.h"
#include "UTimeField.h"
#include "UVideo.h"
#include "VideoClips.h"
#include "WindowTest.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

QAccessible::Role RoleOf(QWidget *w)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
    return node ? node->role() : QAccessible::NoRole;
}

QStringList Items(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The clips are made once for the suite: they only are read.
class VideoDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            return;
        s_dir = new QTemporaryDir;
        s_clip = s_dir->filePath(QStringLiteral("film.mkv"));
        if (MakeMultiTrackClip(s_clip))
            s_properties = new std::optional<TInputProperties>(ReadWithTheReader(s_clip));
    }
    static void TearDownTestSuite()
    {
        delete s_properties;
        s_properties = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        ASSERT_TRUE(s_properties && s_properties->has_value()) << "the clip was not made or read";
        properties = **s_properties;
    }
    void Open(const TVideoChoices &current = {}, bool batch = false)
    {
        dialog.Open(properties, s_clip, ClipEncoder(), current, batch);
        dialog.show();
    }
    QLineEdit *Field(const char *name)
    {
        return qobject_cast<QLineEdit *>(ByAccessibleName(&dialog, QString::fromUtf8(name)));
    }
    QPushButton *Ok() const
    {
        return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }
    QComboBox *List(const char *name)
    {
        auto *list = qobject_cast<QComboBox *>(ByAccessibleName(&dialog, QString::fromUtf8(name)));
        EXPECT_NE(list, nullptr) << name;
        // Where the bridge uses the widget's own name, it is the label's word.
        EXPECT_EQ(list ? list->accessibleName() : QString(), QString::fromUtf8(name));
        return list;
    }
    QCheckBox *Crop()
    {
        return qobject_cast<QCheckBox *>(
            ByAccessibleName(&dialog, QStringLiteral("Enlever les bandes noires")));
    }

    static QTemporaryDir *s_dir;
    static QString s_clip;
    static std::optional<TInputProperties> *s_properties;
    TInputProperties properties;
    TfrmVideo dialog;
};

QTemporaryDir *VideoDialog::s_dir = nullptr;
QString VideoDialog::s_clip;
std::optional<TInputProperties> *VideoDialog::s_properties = nullptr;

} // namespace

TEST_F(VideoDialog, ControlsReadAsAScreenReaderNamesThem)
{
    Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Réglages de la vidéo"));
    struct Named
    {
        const char *name;
        QAccessible::Role role;
        const char *caption; // its label's text, the label being its buddy
    };
    const Named named[] = {
        { "Début", QAccessible::EditableText, "&Début :" },
        { "Fin", QAccessible::EditableText, "&Fin :" },
        { "Son", QAccessible::ComboBox, "&Son :" },
        { "Sous-titres", QAccessible::ComboBox, "Sous-&titres :" },
        { "Enlever les bandes noires", QAccessible::CheckBox, nullptr },
    };
    for (const Named &n : named) {
        SCOPED_TRACE(n.name);
        QWidget *control = ByAccessibleName(&dialog, QString::fromUtf8(n.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(RoleOf(control), n.role);
        EXPECT_TRUE(control->isEnabled());
        if (!n.caption)
            continue;
        bool labelled = false;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labelled = labelled || (label->buddy() == control && label->text() == n.caption);
        EXPECT_TRUE(labelled);
    }
    for (const char *name :
         { "edtStart", "edtEnd", "imgStart", "imgEnd", "cbxAudio", "cbxSubtitles", "chkCrop" })
        EXPECT_NE(dialog.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    // Empty fields mean the whole video, as their hints say.
    EXPECT_EQ(Field("Début")->placeholderText(), QStringLiteral("0:00"));
    EXPECT_EQ(Field("Fin")->placeholderText(), TimeText(properties.duration));
    EXPECT_TRUE(Field("Début")->toolTip().contains(QStringLiteral("une seconde")));
    EXPECT_TRUE(Field("Début")->toolTip().contains(QStringLiteral("Maj")));
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_EQ(Ok()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("lblBatch"))->isVisible());
}

// The lists are the input's tracks as the prober read them, its default sound chosen; what is
// picked is what the dialog gives.
TEST_F(VideoDialog, ListsTheInputsTracksAndGivesWhatIsPicked)
{
    ASSERT_EQ(properties.soundTrackList.size(), 2);
    ASSERT_EQ(properties.subtitleTrackList.size(), 1);
    Open();
    QComboBox *sound = List("Son");
    QComboBox *subtitles = List("Sous-titres");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(subtitles, nullptr);
    EXPECT_EQ(Items(sound),
              (QStringList { QStringLiteral("Français — stéréo"),
                             QStringLiteral("Anglais — mono — Commentaires"),
                             QStringLiteral("Sans son") }));
    EXPECT_EQ(sound->currentIndex(), 0);
    EXPECT_EQ(Items(subtitles),
              (QStringList { QStringLiteral("Aucun"), QStringLiteral("Anglais (à part, WebVTT)"),
                             QStringLiteral("Anglais (incrusté)") }));
    EXPECT_EQ(subtitles->currentIndex(), 0);
    // Left as they are: the input's own default, nothing cut, no subtitles.
    TVideoChoices untouched = dialog.Choices();
    EXPECT_FALSE(untouched.HasCut());
    EXPECT_FALSE(untouched.noSound);
    EXPECT_EQ(untouched.soundStream, properties.soundStream);
    EXPECT_EQ(untouched.subtitles, TSubtitleUse::None);
    EXPECT_FALSE(untouched.crop);

    sound->setCurrentIndex(1);
    subtitles->setCurrentIndex(1);
    TVideoChoices picked = dialog.Choices();
    EXPECT_EQ(picked.soundStream, properties.soundTrackList.at(1).stream);
    EXPECT_FALSE(picked.noSound);
    EXPECT_EQ(picked.subtitles, TSubtitleUse::Beside);
    EXPECT_EQ(picked.subtitleStream, properties.subtitleTrackList.at(0).stream);
    EXPECT_EQ(ChoicesProblem(picked, properties), QString());

    sound->setCurrentIndex(2);
    subtitles->setCurrentIndex(2);
    picked = dialog.Choices();
    EXPECT_TRUE(picked.noSound);
    EXPECT_EQ(picked.subtitles, TSubtitleUse::Burnt);

    // Opened again on those choices, the dialog shows them.
    TfrmVideo again;
    again.Open(properties, s_clip, ClipEncoder(), picked, false);
    EXPECT_EQ(again.findChild<QComboBox *>(QStringLiteral("cbxAudio"))->currentIndex(), 2);
    EXPECT_EQ(again.findChild<QComboBox *>(QStringLiteral("cbxSubtitles"))->currentIndex(), 2);
    EXPECT_EQ(again.Choices(), picked);
}

// The keys of the time fields, from what the field holds.
struct KeyCase
{
    const char *field; // its accessible name
    const char *before;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *after; // "END" and "END-1": the video's length, and a second before it
};

QString Expected(const char *after, double duration)
{
    const QString text = QString::fromUtf8(after);
    if (text == QStringLiteral("END"))
        return TimeText(duration);
    if (text == QStringLiteral("END-1"))
        return TimeText(duration - 1);
    return text;
}

class VideoDialogKeys : public VideoDialog, public testing::WithParamInterface<KeyCase>
{
};

TEST_P(VideoDialogKeys, StepTheTime)
{
    const KeyCase &c = GetParam();
    // The container's length is the longest stream's, a little over the pictures' 4 s.
    ASSERT_NEAR(properties.duration, 4.0, 0.1);
    Open();
    QLineEdit *field = Field(c.field);
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(c.before));
    field->setFocus();
    QTest::keyClick(field, c.key, c.modifiers);
    EXPECT_EQ(field->text(), Expected(c.after, properties.duration));
}

// A clip of about 4 s at 25 images/s: a picture is 0.04 s.
INSTANTIATE_TEST_SUITE_P(
    Keys, VideoDialogKeys,
    testing::Values(KeyCase { "Début", "", Qt::Key_Up, Qt::NoModifier, "0:01" },
                    KeyCase { "Début", "0:01", Qt::Key_Up, Qt::NoModifier, "0:02" },
                    KeyCase { "Début", "0:01", Qt::Key_Down, Qt::NoModifier, "0:00" },
                    KeyCase { "Début", "0:00", Qt::Key_Down, Qt::NoModifier, "0:00" },
                    KeyCase { "Début", "0:01", Qt::Key_Up, Qt::ShiftModifier, "0:01.04" },
                    KeyCase { "Début", "0:01.04", Qt::Key_Down, Qt::ShiftModifier, "0:01" },
                    KeyCase { "Début", "0:01", Qt::Key_PageUp, Qt::NoModifier, "END" },
                    KeyCase { "Fin", "", Qt::Key_Down, Qt::NoModifier, "END-1" },
                    KeyCase { "Fin", "", Qt::Key_Down, Qt::ShiftModifier, "0:03.96" },
                    KeyCase { "Fin", "0:03.5", Qt::Key_Up, Qt::NoModifier, "END" },
                    KeyCase { "Fin", "0:03", Qt::Key_PageDown, Qt::NoModifier, "0:00" },
                    // A text that is no time is the user's to mend.
                    KeyCase { "Fin", "1:x", Qt::Key_Up, Qt::NoModifier, "1:x" }));

// What is wrong with the part is said, its field marked, and OK refused until it is mended.
struct ProblemCase
{
    const char *start;
    const char *end;
    int field; // 0 start, 1 end
};

class VideoDialogProblems : public VideoDialog, public testing::WithParamInterface<ProblemCase>
{
};

TEST_P(VideoDialogProblems, RefuseOkUntilMended)
{
    const ProblemCase &c = GetParam();
    Open();
    QLineEdit *start = Field("Début");
    QLineEdit *end = Field("Fin");
    start->setText(QString::fromUtf8(c.start));
    end->setText(QString::fromUtf8(c.end));
    const TCutFields expected = ReadCutFields(start->text(), end->text(), properties.duration);
    ASSERT_FALSE(expected.problem.isEmpty());
    EXPECT_EQ(dialog.Problem(), expected.problem);
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("lblProblem"))->isVisible());
    EXPECT_FALSE(Ok()->isEnabled());
    QLineEdit *atFault = c.field == 0 ? start : end;
    QLineEdit *other = c.field == 0 ? end : start;
    EXPECT_EQ(atFault->accessibleDescription(), expected.problem);
    EXPECT_FALSE(atFault->styleSheet().isEmpty());
    EXPECT_TRUE(other->accessibleDescription().isEmpty());
    // Enter does not pass the refusal either.
    QTest::keyClick(atFault, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    start->setText(QStringLiteral("0:01"));
    end->setText(QStringLiteral("0:03"));
    EXPECT_EQ(dialog.Problem(), QString());
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(atFault->accessibleDescription().isEmpty());
    EXPECT_TRUE(atFault->styleSheet().isEmpty());
    const TVideoChoices choices = dialog.Choices();
    EXPECT_EQ(choices.start, 1.0);
    EXPECT_EQ(choices.end, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Problems, VideoDialogProblems,
                         testing::Values(ProblemCase { "0:05", "", 0 }, // after the video's end
                                         ProblemCase { "", "0:09", 1 },
                                         ProblemCase { "0:02", "0:01", 1 }, // end before start
                                         ProblemCase { "0:02", "0:02", 1 },
                                         ProblemCase { "deux", "", 0 },
                                         ProblemCase { "", "1:75", 1 }));

// For several videos only the tracks count: the part and the bars are the single video's.
TEST_F(VideoDialog, BatchTakesOnlyTheTracks)
{
    TVideoChoices current;
    current.start = 1;
    current.end = 3;
    current.soundStream = properties.soundTrackList.at(1).stream;
    Open(current, true);
    for (const char *name : { "Début", "Fin", "Enlever les bandes noires" }) {
        QWidget *control = ByAccessibleName(&dialog, QString::fromUtf8(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    ASSERT_TRUE(List("Son") && List("Sous-titres"));
    EXPECT_TRUE(List("Son")->isEnabled());
    EXPECT_TRUE(List("Sous-titres")->isEnabled());
    const auto *line = dialog.findChild<QLabel *>(QStringLiteral("lblBatch"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(),
              QStringLiteral("Pour plusieurs vidéos, le son et les sous-titres "
                             "s'appliquent par langue."));
    EXPECT_EQ(List("Son")->currentIndex(), 1);
    const TVideoChoices choices = dialog.Choices();
    EXPECT_FALSE(choices.HasCut());
    EXPECT_FALSE(choices.crop);
    EXPECT_EQ(choices.soundStream, current.soundStream);
    EXPECT_TRUE(Ok()->isEnabled());

    // The same dialog opened for one video again has its part back.
    Open();
    EXPECT_TRUE(Field("Début")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("lblBatch"))->isVisible());
}

// Each field shows the video's picture at its time, taken once the text stands still; another
// time shows another picture.
TEST_F(VideoDialog, ShowsThePicturesAtTheFieldsTimes)
{
    Open();
    TPartPicture *start = dialog.StartPicture();
    TPartPicture *end = dialog.EndPicture();
    ASSERT_TRUE(PumpUntil([&] { return start->ShownTime() && end->ShownTime(); }, 20s));
    EXPECT_EQ(*start->ShownTime(), 0.0);
    EXPECT_NEAR(*end->ShownTime(), properties.duration - 0.04, 1e-9); // the last picture kept
    const auto *imgStart = dialog.findChild<QLabel *>(QStringLiteral("imgStart"));
    const QImage first = imgStart->pixmap().toImage();

    // Typed in steps, only the time the text stands on is taken.
    QSignalSpy shown(start, &TPartPicture::Shown);
    Field("Début")->setText(QStringLiteral("0:0"));
    EXPECT_FALSE(start->ShownTime()) << "the neutral face while the time is not taken";
    Field("Début")->setText(QStringLiteral("0:02"));
    ASSERT_TRUE(PumpUntil([&] { return start->ShownTime().has_value(); }, 20s));
    EXPECT_EQ(*start->ShownTime(), 2.0);
    EXPECT_EQ(shown.size(), 1);
    const QImage second = imgStart->pixmap().toImage();
    EXPECT_FALSE(second.isNull());
    EXPECT_NE(first, second) << "the test picture moves from 0:00 to 0:02";
    // The same image as the encoder gives of that time, fitted the same way.
    const QString png = s_dir->filePath(QStringLiteral("at2.png"));
    const ProgramOutput taken = RunForOutput(
        { ClipEncoder(), "-v", "error", "-y", "-ss", "2", "-i", s_clip, "-frames:v", "1", png });
    ASSERT_EQ(taken.status, 0) << taken.printed.toStdString();
    QImage reference
        = QImage(png).scaled(second.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reference = reference.convertToFormat(QImage::Format_RGB32);
    const QImage got = second.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(reference.size(), got.size());
    double difference = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            difference += std::abs(qGray(got.pixel(x, y)) - qGray(reference.pixel(x, y)));
    difference /= double(got.width()) * got.height();
    double fromFirst = 0;
    const QImage firstRgb = first.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            fromFirst += std::abs(qGray(firstRgb.pixel(x, y)) - qGray(reference.pixel(x, y)));
    fromFirst /= double(got.width()) * got.height();
    EXPECT_LT(difference, fromFirst / 2) << difference << " against " << fromFirst;

    // A field that reads no time shows no picture.
    Field("Début")->setText(QStringLiteral("quand ?"));
    EXPECT_FALSE(start->ShownTime());
    // Nor one past the video's end, where it has no picture.
    Field("Début")->setText(QStringLiteral("0:09"));
    PumpUntil([&] { return false; }, 500ms);
    EXPECT_FALSE(start->ShownTime());
}

// The bars of a letterboxed clip are found over the part and kept with the choices; OK waits
// for them; another part is looked at again.
TEST_F(VideoDialog, FindsTheBarsOfTheKeptPart)
{
    const QString letterboxed = s_dir->filePath(QStringLiteral("cinema.mp4"));
    ASSERT_TRUE(MakeLetterboxedClip(letterboxed));
    const std::optional<TInputProperties> read = ReadWithTheReader(letterboxed);
    ASSERT_TRUE(read);
    dialog.Open(*read, letterboxed, ClipEncoder(), {}, false);
    dialog.show();
    QCheckBox *crop = Crop();
    ASSERT_NE(crop, nullptr);
    QSignalSpy looked(&dialog, &TfrmVideo::BarsLooked);
    crop->click();
    EXPECT_TRUE(dialog.IsLookingForBars());
    EXPECT_FALSE(Ok()->isEnabled()) << "OK waits for the bars";
    ASSERT_TRUE(looked.wait(30000));
    const auto *said = dialog.findChild<QLabel *>(QStringLiteral("lblCrop"));
    const TVideoChoices choices = dialog.Choices();
    ASSERT_TRUE(choices.crop);
    EXPECT_EQ(choices.crop->width, 320);
    EXPECT_NEAR(choices.crop->height, 180, 4);
    EXPECT_NEAR(choices.crop->y, 30, 4);
    EXPECT_EQ(said->text(),
              QStringLiteral("Bandes noires : image gardée 320 × %1").arg(choices.crop->height));
    EXPECT_TRUE(Ok()->isEnabled());

    // Another part: looked at again; the crop is that part's.
    Field("Début")->setText(QStringLiteral("0:01"));
    EXPECT_FALSE(dialog.Choices().crop) << "the crop was found for another part";
    EXPECT_FALSE(Ok()->isEnabled());
    ASSERT_TRUE(looked.wait(30000));
    EXPECT_TRUE(dialog.Choices().crop);
    EXPECT_EQ(dialog.Choices().start, 1.0);
    // Unchecked, there is no crop.
    crop->click();
    EXPECT_FALSE(dialog.Choices().crop);
    EXPECT_TRUE(Ok()->isEnabled());

    // A picture without bars: none found, and the dialog says so.
    dialog.Open(properties, s_clip, ClipEncoder(), {}, false);
    crop->click();
    ASSERT_TRUE(looked.wait(30000));
    EXPECT_FALSE(dialog.Choices().crop);
    EXPECT_EQ(said->text(), QStringLiteral("Aucune bande noire trouvée."));
}

// Cancelled, the dialog gives nothing; accepted, what it shows. It never blocks on its
// children: the answer comes through its own loop.
TEST_F(VideoDialog, AskGivesTheChoicesOnlyOnOk)
{
    QTimer::singleShot(0, &dialog, [&] {
        Field("Début")->setText(QStringLiteral("0:01.5"));
        dialog.reject();
    });
    EXPECT_FALSE(AskVideoChoices(dialog, properties, s_clip, ClipEncoder(), {}, false));
    QTimer::singleShot(0, &dialog, [&] {
        Field("Début")->setText(QStringLiteral("0:01.5"));
        List("Son")->setCurrentIndex(1);
        UserClick(Ok());
    });
    const std::optional<TVideoChoices> chosen
        = AskVideoChoices(dialog, properties, s_clip, ClipEncoder(), {}, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->start, 1.5);
    EXPECT_EQ(chosen->end, -1.0);
    EXPECT_EQ(chosen->soundStream, properties.soundTrackList.at(1).stream);
    EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
}

// The dialog as it is seen, with its pictures, and with a problem said; MOVARIN_SCREENS names a
// folder to keep the pictures in.
TEST_F(VideoDialog, IsSeenWithItsPictures)
{
    Open();
    Field("Début")->setText(QStringLiteral("0:01"));
    Field("Fin")->setText(QStringLiteral("0:03.5"));
    List("Son")->setCurrentIndex(1);
    List("Sous-titres")->setCurrentIndex(1);
    QSignalSpy looked(&dialog, &TfrmVideo::BarsLooked);
    Crop()->click();
    ASSERT_TRUE(looked.wait(30000));
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::optional<double> start = dialog.StartPicture()->ShownTime();
            const std::optional<double> end = dialog.EndPicture()->ShownTime();
            return start && end && *start == 1.0 && std::abs(*end - 3.46) < 1e-9;
        },
        20s));
    const QString folder = qEnvironmentVariableIsSet("MOVARIN_SCREENS")
        ? qEnvironmentVariable("MOVARIN_SCREENS")
        : s_dir->path();
    const auto *imgStart = dialog.findChild<QLabel *>(QStringLiteral("imgStart"));
    const QImage seen = dialog.grab().toImage();
    ASSERT_FALSE(seen.isNull());
    // The picture is there, not the neutral face.
    const QPoint centre
        = imgStart->mapTo(&dialog, imgStart->rect().center()) * seen.devicePixelRatio();
    EXPECT_NE(QColor(seen.pixel(centre)), imgStart->palette().color(QPalette::Mid));
    EXPECT_TRUE(seen.save(QDir(folder).filePath(QStringLiteral("video-dialog.png"))));

    Field("Fin")->setText(QStringLiteral("0:00.5"));
    ASSERT_FALSE(dialog.Problem().isEmpty());
    // The end's picture still shows where it stands.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::optional<double> end = dialog.EndPicture()->ShownTime();
            return end && std::abs(*end - 0.46) < 1e-9;
        },
        20s));
    const QImage problem = dialog.grab().toImage();
    EXPECT_NE(problem, seen);
    EXPECT_TRUE(problem.save(QDir(folder).filePath(QStringLiteral("video-dialog-problem.png"))));
}
