#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "EncoderWatchdog.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "SettingsStore.h"
#include "Skin.h"
#include "StandIns.h"
#include "UMain.h"
#include "UOptions.h"
#include "WindowTest.h"

#include <QProcess>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <sys/wait.h>

namespace {

// One row of the design table: a widget is looked up by its object name, then compared with the
// other fields.
struct ControlCase
{
    const char *name;
    QRect geometry;
    const char *text; // caption, or hint for icon buttons
    // Compared for buttons only, so -1 in the rows of labels, edits and the bar is never checked.
    int image; // -1: no picture
    const char *section;
};

// Geometry is x, y, width, height within the 606 x 311 window: btnQuit starts at x 532 and is 64
// wide, so it ends at 596. An empty text means that the control must start with no caption.
const ControlCase kControls[] = {
    { "sLabelFX2", { 24, 20, 90, 17 }, "Vidéo à convertir :", -1, "LABEL" },
    { "edtInput", { 24, 40, 497, 21 }, "", -1, "EDIT" },
    { "btnInput", { 524, 18, 64, 60 }, "Sélectionner la vidéo à convertir", 2, "BUTTON_HUGE" },
    { "sLabelFX1", { 24, 85, 125, 17 }, "Enregistrer la vidéo sous :", -1, "LABEL" },
    { "edtOutput", { 24, 104, 497, 21 }, "", -1, "EDIT" },
    { "btnOutput", { 524, 82, 64, 64 }, "Sélectionner la destination", 2, "BUTTON_HUGE" },
    { "lbStatus", { 24, 173, 489, 21 }, "Prêt.", -1, "LABEL" },
    { "ProgressBar", { 24, 192, 561, 17 }, "", -1, "GAUGE" },
    { "btnConvert", { 6, 235, 185, 64 }, "Convertir maintenant", 0, "BUTTON_HUGE" },
    { "btnShow", { 198, 235, 185, 64 }, "Voir la vidéo convertie", 1, "BUTTON_HUGE" },
    { "btnAbout", { 388, 234, 64, 64 }, "A propos...", 4, "BUTTON_HUGE" },
    { "btnOptions", { 460, 234, 64, 64 }, "Editer les options", 3, "BUTTON_HUGE" },
    { "btnQuit", { 532, 234, 64, 64 }, "Quitter l'application", 5, "BUTTON_HUGE" },
};

// Reduces different widgets to one comparable text. A button's own text wins over its tooltip, so
// an icon button that gained a caption would be compared by that caption. Other widgets, such as
// the progress bar, give a null string, which Qt treats as equal to the "" in their row.
QString Caption(QWidget *w)
{
    if (auto *button = qobject_cast<QToolButton *>(w))
        return button->text().isEmpty() ? button->toolTip() : button->text();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return QString();
}

// Writes a file so that its path exists.
void Touch(const QString &path)
{
    // A failed ASSERT leaves only this function, not the test that called it; the test goes on,
    // marked as failed. The file is closed when f goes out of scope, so the byte is on disk when
    // the caller looks.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

// The environment is a member, so it exists before the test body starts and outlives the windows
// the body creates as locals.
class MainWindow : public testing::Test
{
protected:
    PrivateEnvironment env;
};

TEST_F(MainWindow, ControlsFollowTheDesign)
{
    // No settings were stored, so the window shows what a first start would show.
    TfrmMain form;
    EXPECT_EQ(form.windowTitle(), "Convertisseur de vidéos pour internet");
    EXPECT_EQ(form.size(), QSize(606, 311));
    // Equal bounds are what keeps the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    for (const ControlCase &c : kControls) {
        auto *w = form.findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        // A label's position and height are exact but its width is a minimum: sLabelFX1 may be
        // wider than 125 if its font needs it. lbStatus is left out of this tolerance, as its text
        // changes and its box must stay as designed.
        if (qobject_cast<QLabel *>(w)
            && w != MainUi(form).lbStatus) { // captions may grow to their text
            EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
            EXPECT_GE(w->width(), c.geometry.width()) << c.name;
            EXPECT_EQ(w->height(), c.geometry.height()) << c.name;
        } else {
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        }
        EXPECT_EQ(Caption(w), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(w->property("skinSection").toString(), c.section) << c.name;
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            EXPECT_EQ(ButtonImage(button), c.image) << c.name;
            EXPECT_FALSE(button->icon().isNull()) << c.name;
        }
    }
    // Tab order: the two edits, the two big buttons, then the icon buttons.
    const QStringList expected = { "edtInput", "edtOutput",  "btnConvert", "btnShow", "btnOutput",
                                   "btnInput", "btnOptions", "btnAbout",   "btnQuit" };
    QStringList order;
    // The focus chain is a ring that also holds widgets outside the list, so the walk keeps the
    // expected names only. It must test its end after the step, because it starts on the widget
    // where it stops.
    QWidget *w = MainUi(form).edtInput;
    do {
        if (expected.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != MainUi(form).edtInput);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(form.Preview.TimerShow->interval(), 25);
    EXPECT_FALSE(form.Preview.TimerShow->isActive());
    EXPECT_EQ(form.TimerInit->interval(), 1000);
}

TEST_F(MainWindow, FileDialogsAreSetUpAsDesigned)
{
    TfrmMain form;
    EXPECT_EQ(form.odInput->windowTitle(), "Sélection de la vidéo à convertir");
    EXPECT_EQ(form.odInput->fileMode(), QFileDialog::ExistingFiles); // several make a batch
    EXPECT_EQ(form.sdOutput->windowTitle(), "Enregistrer la vidéo sous");
    EXPECT_EQ(form.sdOutput->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(form.sdOutput->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(form.sdOutput->defaultSuffix().isEmpty());

    QString selectedFilter;
    QStringList filters;
    // Stands in for running the dialog: it notes how the dialog was set up and returns an empty
    // list, which the window takes as a cancel.
    form.ExecuteDialog = [&](QFileDialog &dialog) {
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        return QStringList();
    };
    MainUi(form).btnInput->click();
    // Must stop the test on failure, since the lines below index both filters.
    ASSERT_EQ(filters.size(), 2);
    // The dialog shows the label as written and filters on every pattern.
    EXPECT_EQ(selectedFilter, "Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)");
    // The label already has parentheses of its own, so the patterns that really filter stand in a
    // second pair after it. The trailing " (" checks that this second pair is there.
    EXPECT_TRUE(
        filters[0].startsWith("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv) ("));
    EXPECT_TRUE(filters[1].startsWith("Tous les fichiers ("));
}

// A folder as stored in the settings and the folder the proposed output must begin with, its final
// slash included.
struct ProposalCase
{
    const char *stored; // nullptr: nothing stored
    const char *expectedFolder; // nullptr: the program's folder
};

class OutputProposal : public testing::TestWithParam<ProposalCase>
{
protected:
    PrivateEnvironment env;
};

TEST_P(OutputProposal, FromTheRememberedFolder)
{
    const ProposalCase &c = GetParam();
    // With nullptr the key is not written at all, which is a different case from an empty folder.
    if (c.stored)
        TSettingsStore().WriteString("PATH", "OUT", QString::fromUtf8(c.stored));
    TfrmMain form;
    form.ExecuteDialog
        = [](QFileDialog &) { return QStringList { QStringLiteral("/films/vacances.avi") }; };
    // Some other output is already in the field, so the test also shows that picking an input
    // replaces it.
    MainUi(form).edtOutput->setText("/somewhere/else.flv");
    MainUi(form).btnInput->click();
    // The expected name is the folder plus the input's base name with .flv: stored "/srv/Vidéos"
    // and input "/films/vacances.avi" give "/srv/Vidéos/vacances.flv".
    const QString folder = c.expectedFolder ? QString::fromUtf8(c.expectedFolder)
                                            : QCoreApplication::applicationDirPath() + "/";
    EXPECT_EQ(MainUi(form).edtInput->text(), "/films/vacances.avi");
    EXPECT_EQ(MainUi(form).edtOutput->text(), folder + "vacances.flv");
}

// Covers nothing stored, a final slash, none, and the root, where adding a slash blindly would
// give "//vacances.flv".
INSTANTIATE_TEST_SUITE_P(Table, OutputProposal,
                         testing::Values(ProposalCase { nullptr, nullptr },
                                         ProposalCase { "/srv/Vidéos/", "/srv/Vidéos/" },
                                         ProposalCase { "/srv/Vidéos", "/srv/Vidéos/" },
                                         ProposalCase { "/", "/" }));

TEST_F(MainWindow, CancelledDialogsChangeNothing)
{
    TfrmMain form;
    MainUi(form).edtInput->setText("/a.avi");
    MainUi(form).edtOutput->setText("/b.flv");
    QString openedIn;
    // Both buttons go through this hook and the later call overwrites openedIn, so what remains is
    // the folder of the save dialog.
    form.ExecuteDialog = [&](QFileDialog &dialog) {
        openedIn = dialog.directory().path();
        return QStringList();
    };
    MainUi(form).btnInput->click();
    MainUi(form).btnOutput->click();
    EXPECT_EQ(MainUi(form).edtInput->text(), "/a.avi");
    EXPECT_EQ(MainUi(form).edtOutput->text(), "/b.flv");
    EXPECT_EQ(openedIn, "/"); // the save dialog opens in the output's folder
}

TEST_F(MainWindow, SaveDialogChoiceReplacesTheOutputButNotTheRememberedFolder)
{
    // Stored with a final slash and expected without one below. The value staying "/srv/out" shows
    // that choosing "/elsewhere/x.flv" did not move the remembered folder.
    TSettingsStore().WriteString("PATH", "OUT", "/srv/out/");
    TfrmMain form;
    form.ExecuteDialog
        = [](QFileDialog &) { return QStringList { QStringLiteral("/elsewhere/x.flv") }; };
    MainUi(form).btnOutput->click();
    EXPECT_EQ(MainUi(form).edtOutput->text(), "/elsewhere/x.flv");
    EXPECT_EQ(form.sdOutputInitialDir, "/srv/out");
}

TEST_F(MainWindow, EnableRulesFollowEveryEdit)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("done.flv");
    Touch(existing);
    TfrmMain form;
    // Converting needs text in both fields, but the input need not exist: "/in.avi" is enough.
    // Showing needs only an output that exists on disk, whatever the input.
    struct Case
    {
        QString input, output;
        bool convert, show;
    } cases[] = {
        { "", "", false, false },
        { "/in.avi", "", false, false },
        { "", dir.filePath("none.flv"), false, false },
        { "/in.avi", dir.filePath("none.flv"), true, false },
        { "", existing, false, true },
        { "/in.avi", existing, true, true },
    };
    for (const Case &c : cases) {
        MainUi(form).edtInput->setText(c.input);
        MainUi(form).edtOutput->setText(c.output);
        EXPECT_EQ(MainUi(form).btnConvert->isEnabled(), c.convert)
            << c.input.toStdString() << " " << c.output.toStdString();
        EXPECT_EQ(MainUi(form).btnShow->isEnabled(), c.show) << c.output.toStdString();
    }
    // A file that appears later counts at the next edit.
    MainUi(form).edtOutput->setText(dir.filePath("late.flv"));
    Touch(dir.filePath("late.flv"));
    // The file is there now, but no edit has happened since, so the button has not been looked at
    // again.
    EXPECT_FALSE(MainUi(form).btnShow->isEnabled());
    // QLineEdit signals no change when it is given the text it already holds, so the text has to
    // pass through another value first.
    MainUi(form).edtOutput->setText(dir.filePath("late.fl"));
    MainUi(form).edtOutput->setText(dir.filePath("late.flv"));
    EXPECT_TRUE(MainUi(form).btnShow->isEnabled());
}

TEST_F(MainWindow, CreationStopsToolsInAnyCaseAndDeletesLeftoverToolFiles)
{
    QTemporaryDir dir;
    // Copies of a program that waits until killed, named like the tools.
    const QStringList names = { "kwplay.EXE", "KWCONVERT.exe", "KWConvert.exe.bak" };
    // In the order of names, so that pids[2] is the process expected to survive.
    std::vector<qint64> pids;
    for (const QString &name : names) {
        const QString copy = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(SLEEPER, copy));
        QProcess p;
        p.setProgram(copy);
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("FAKE_ENCODER_HANG", "1");
        p.setProcessEnvironment(pe);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        // Detached, because p is destroyed at the end of each turn and would otherwise take its
        // process with it.
        ASSERT_TRUE(p.startDetached(&pid));
        pids.push_back(pid);
    }
    // Left in the runtime folder itself before the window exists, as an earlier run could have
    // left them; creating the window must clear them.
    for (const char *file : { "KWPlay.exe", "KWConvert.exe", "pthreadGC2.dll", "KWProbe.exe" })
        Touch(env.ToolDir() + file);

    TfrmMain form;
    // The tools of this copy go in its own folder within the runtime folder.
    const QString folder = form.Tools.Folder();
    EXPECT_TRUE(folder.startsWith(env.ToolDir()) && folder != env.ToolDir())
        << folder.toStdString();
    EXPECT_EQ(form.Tools.ConvertExe, folder + "KWConvert.exe");
    EXPECT_EQ(form.Tools.PlayExe, folder + "KWPlay.exe");
    EXPECT_EQ(form.Tools.PthreadDll, folder + "pthreadGC2.dll");
    for (const char *file : { "KWPlay.exe", "KWConvert.exe", "pthreadGC2.dll", "KWProbe.exe" })
        EXPECT_FALSE(QFile::exists(env.ToolDir() + file)) << file;
    EXPECT_EQ(MainUi(form).lbStatus->text(), "Prêt.");
    EXPECT_FALSE(MainUi(form).btnConvert->isEnabled());
    EXPECT_FALSE(MainUi(form).btnShow->isEnabled());

    // The first two die; the one whose name only begins like a tool lives on.
    for (int i = 0;
         i < 100 && (CountProcessesNamed("kwplay.EXE") + CountProcessesNamed("KWCONVERT.exe")) > 0;
         ++i)
        usleep(20000);
    // The wait above gives up after 100 turns of 20 ms, about 2 s, so a tool that was not stopped
    // shows up here as a failure and not as a hang.
    EXPECT_EQ(CountProcessesNamed("kwplay.EXE"), 0);
    EXPECT_EQ(CountProcessesNamed("KWCONVERT.exe"), 0);
    EXPECT_EQ(CountProcessesNamed("KWConvert.exe.bak"), 1);
    // The window rightly spared this process, so the test has to end it.
    kill(pid_t(pids[2]), SIGKILL);
}

TEST_F(MainWindow, CloseWritesTheFolderBackAndDeletesTheToolFiles)
{
    TSettingsStore().WriteString("PATH", "OUT", "/srv/films/");
    {
        TfrmMain form;
        form.show();
        // Created after the window, because its creation deletes such files and the test would
        // then prove nothing about closing.
        for (const char *file : { "KWPlay.exe", "KWConvert.exe", "pthreadGC2.dll", "KWProbe.exe" })
            Touch(env.ToolDir() + file);
        MainUi(form).btnQuit->click();
        EXPECT_FALSE(form.isVisible());
        for (const char *file : { "KWPlay.exe", "KWConvert.exe", "pthreadGC2.dll", "KWProbe.exe" })
            EXPECT_FALSE(QFile::exists(env.ToolDir() + file)) << file;
    }
    // "/srv/films/" comes back without its final slash. The default "?" tells a missing key from
    // an empty value.
    EXPECT_EQ(TSettingsStore().ReadString("PATH", "OUT", "?"), "/srv/films");
}

TEST_F(MainWindow, FirstCloseStoresTheDefaultFolder)
{
    {
        TfrmMain form;
        // Qt sends the close event even to a window that was never shown, so the folder is stored
        // all the same.
        form.close();
    }
    EXPECT_EQ(TSettingsStore().ReadString("PATH", "OUT", "?"),
              QCoreApplication::applicationDirPath());
}

TEST_F(MainWindow, OptionsButtonShowsTheOptionsDialogModally)
{
    // Declared before the form so that it outlives it: the form's link holds a reference to it.
    TfrmOptions options;
    TfrmMain form;
    form.Links.OpenOptions = [&] { options.exec(); };
    QWidget *shown = nullptr;
    // Must be set before the click, which does not return while exec() runs. The timer fires
    // inside the dialog's own event loop, and hiding the dialog ends exec().
    QTimer::singleShot(50, [&] {
        shown = QApplication::activeModalWidget();
        if (shown)
            shown->hide();
    });
    UserClick(MainUi(form).btnOptions);
    EXPECT_EQ(shown, &options);
}

// Each button reaches the other windows through its own link only, once a click.
TEST_F(MainWindow, ButtonsCallTheirLinksOnly)
{
    struct Case
    {
        const char *button;
        // Expected count for each link, in the order the lambdas below fill them. A wrong link or
        // a second call for one click both make the vectors differ.
        std::vector<int> calls; // OpenOptions, OpenAbout, HideSplash
    } cases[] = {
        { "btnOptions", { 1, 0, 0 } },
        { "btnAbout", { 0, 1, 0 } },
    };
    for (const Case &c : cases) {
        TfrmMain form;
        std::vector<int> calls(3, 0);
        form.Links.OpenOptions = [&] { ++calls[0]; };
        form.Links.OpenAbout = [&] { ++calls[1]; };
        form.Links.HideSplash = [&] { ++calls[2]; };
        UserClick(form.findChild<QWidget *>(c.button));
        EXPECT_EQ(calls, c.calls) << c.button;
    }
}

// A window linked to nothing still works: its buttons open nothing and it converts with the
// design settings.
TEST_F(MainWindow, UnlinkedWindowUsesTheDesignSettings)
{
    TfrmMain form;
    UserClick(MainUi(form).btnOptions);
    UserClick(MainUi(form).btnAbout);
    // The test sets no link, so this call reaches the default the window comes with.
    const TConversionSettings settings = form.Links.ConversionSettings();
    EXPECT_EQ(settings.FrameRate, "30");
    EXPECT_EQ(settings.SoundRate, "44.1");
    EXPECT_EQ(settings.BitRate, "800");
    EXPECT_EQ(settings.Width, 900);
    EXPECT_EQ(settings.Height, 500);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindow, CaptionsFitTheirDesignedWidths)
{
    TfrmMain form;
    for (QLabel *label : { MainUi(form).sLabelFX1, MainUi(form).sLabelFX2 })
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString() << " in " << label->font().family().toStdString()
            << " " << label->font().pixelSize() << "px";
}

namespace {

using namespace std::chrono_literals;

// The window with the stand-in encoder in the tools' places, hanging until it is stopped: a job
// runs as long as a test needs it to.
class WindowJob : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TfrmMain>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(UseStandIns(form->Tools));
        qputenv("FAKE_ENCODER_HANG", "1");
        input = dir.filePath(QStringLiteral("vacances.avi"));
        Touch(input);
        output = dir.filePath(QStringLiteral("vacances.mp4"));
        MainUi(*form).edtInput->setText(input);
        MainUi(*form).edtOutput->setText(output);
    }
    void TearDown() override
    {
        // The window goes first, so that the counts below judge what its destruction leaves
        // behind. GoogleTest runs this after a failed ASSERT too, so a job cut short by a failing
        // test is also cleaned up.
        form.reset();
        ResetFakeEncoder();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 0u);
    }

    // The encoder runs the job's conversion.
    bool EncoderRuns()
    {
        // True once the window says it converts and a child with the encoder's name is alive;
        // false after 10 s, so callers must assert it.
        return PumpUntil(
            [&] {
                return form->Converting()
                    && !ChildrenNamed(QStringLiteral("KWConvert.exe")).empty();
            },
            10s);
    }
    // Clicks as the platform delivers them, through the window, so that Qt itself tells a
    // double click from two clicks.
    void DoubleClickConvert()
    {
        QToolButton *button = MainUi(*form).btnConvert;
        // The event goes to the window and not to the button, so the button's centre has to be
        // mapped into the form's coordinates.
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {},
                           button->mapTo(form.get(), button->rect().center()));
    }

    // Declared first, so it is destroyed last, after everything that may use it.
    PrivateEnvironment env;
    QTemporaryDir dir;
    QString input;
    QString output;
    // Held by pointer so that SetUp can build it after the reset and TearDown can destroy it
    // before counting children.
    std::unique_ptr<TfrmMain> form;
    BoxWatcher boxes;
};

// The second click of a double click on "Convertir maintenant" does not stop the job the first
// one started; a click after the double-click interval does.
TEST_F(WindowJob, DoubleClickStartsTheJobAndLeavesItRunning)
{
    EncoderWatchdog watchdog(30s);
    // Connected before the click, so no report can be missed, even one that comes too early.
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    DoubleClickConvert();
    ASSERT_TRUE(form->Queue.IsActive()) << "the first click starts the job";
    ASSERT_TRUE(EncoderRuns());
    // Long enough for a stop to have shown.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(form->Converting()) << "the second click asked for a stop";
    EXPECT_EQ(MainUi(*form).btnConvert->text(), QStringLiteral("Arrêter la conversion"));
    EXPECT_TRUE(MainUi(*form).btnConvert->isEnabled());
    EXPECT_TRUE(reported.isEmpty());

    // The next click must fall outside the double-click interval, or it would be taken for part of
    // the double click and ignored; 50 ms are added as a margin.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Arrêt en cours…"));
    // QSignalSpy::wait only sees a signal that arrives during the wait, so nothing that runs the
    // event loop for long belongs between the click and this line.
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(
        boxes.Texts(),
        QStringList { QStringLiteral("Arrêt par utilisateur\nAucune vidéo n'a été gardée.") });
    EXPECT_FALSE(form->IsBusy());
}

// Closing during a job asks first: "Non" keeps the job and the window, "Oui" stops the job and
// the window closes once it has ended, quietly, leaving nothing at the output.
TEST_F(WindowJob, ClosingDuringAJobAsksFirst)
{
    const QString question = QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?");
    EncoderWatchdog watchdog(30s);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(EncoderRuns());

    // Set before close(), because the question is already answered by the time close() returns.
    boxes.SetAnswer(QMessageBox::No);
    form->close();
    // Take also empties the list, so each later check sees only the boxes shown since this one.
    EXPECT_EQ(boxes.Take(), QStringList { question });
    // Gives a stop or a close begun by mistake the time to show before the checks below.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Converting());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 1u);
    EXPECT_EQ(MainUi(*form).btnConvert->text(), QStringLiteral("Arrêter la conversion"));
    EXPECT_TRUE(MainUi(*form).btnConvert->isEnabled()) << "the job can still be stopped";
    EXPECT_TRUE(MainUi(*form).btnQuit->isEnabled());

    boxes.SetAnswer(QMessageBox::Yes);
    UserClick(MainUi(*form).btnQuit);
    EXPECT_EQ(boxes.Take(), QStringList { question });
    EXPECT_TRUE(form->isVisible()) << "the window waits for the job";
    EXPECT_EQ(MainUi(*form).lbStatus->text(), QStringLiteral("Arrêt en cours…"));
    ASSERT_TRUE(reported.wait(kJobReportMs));
    // The window may close a little after the report, so this is waited for and not read at once.
    EXPECT_TRUE(PumpUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(boxes.Take(), QStringList()) << "a job ended by closing shows nothing";
    EXPECT_FALSE(QFileInfo::exists(output));
}

// Closing an idle window asks nothing, also after a job.
TEST_F(WindowJob, ClosingWhenIdleAsksNothing)
{
    EncoderWatchdog watchdog(30s);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(EncoderRuns());
    // Without this wait the second click could count as the end of a double click and the job
    // would go on.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_EQ(boxes.Take().size(), 1) << "the stop's box";
    // Stops the test if a job still runs: quitting would then ask its question and the checks
    // below would mean nothing.
    ASSERT_FALSE(form->IsBusy());

    UserClick(MainUi(*form).btnQuit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.Take(), QStringList());
}

// The notification's "Voir la vidéo" plays the output of the job that ended, not what the output
// field holds when it is clicked.
TEST_F(WindowJob, NotificationPlaysTheJobsOutput)
{
    // Undoes the fixture's hang, so this job runs to its end by itself.
    qunsetenv("FAKE_ENCODER_HANG");
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=1kB\\r");
    struct Sent
    {
        QString summary;
        bool withView = false;
        // Kept so that the test can press the action later, after the output field has changed.
        std::function<void()> onView;
    };
    std::vector<Sent> sent;
    form->NotifyDesktop = [&](const QString &summary, const QString &, bool withView,
                              std::function<void()> onView) {
        sent.push_back({ summary, withView, std::move(onView) });
    };
    // The user works in another window meanwhile.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    ASSERT_TRUE(ClickConvertAndWait(*form));
    ASSERT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
        << MainUi(*form).lbStatus->text().toStdString();
    // Fatal, because front() below needs an entry.
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent.front().withView);

    // Another file in the output field, then the action: the stand-in in the player's place
    // writes what it was asked to play.
    const QString other = dir.filePath(QStringLiteral("autre.mp4"));
    // Really created, so that a window wrongly reading the field would find a file to play.
    Touch(other);
    MainUi(*form).edtOutput->setText(other);
    // QFile::copy does not overwrite, so this also requires that nothing is in the player's place
    // yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_ENCODER), form->Tools.PlayExe));
    const QString runs = dir.filePath(QStringLiteral("played.txt"));
    // Set only after the conversion, so the file records the player's run and not the encoder's,
    // whose arguments would name the output too.
    qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runs));
    // Opens the file anew at each call, and gives an empty text while the player has not written
    // it yet.
    const auto played = [&] {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    sent.front().onView();
    ASSERT_TRUE(PumpUntil([&] { return !played().isEmpty(); }, 10s));
    EXPECT_TRUE(played().contains(output)) << played().toStdString();
    EXPECT_FALSE(played().contains(other)) << played().toStdString();
    // Lets the preview finish before TearDown destroys the window and counts the children.
    EXPECT_TRUE(PumpUntil([&] { return !form->Preview.TimerShow->isActive(); }, 10s));
}

} // namespace
