#include "UStartup.h"

#include "UAbout.h"
#include "UApplication.h"
#include "UCommandLine.h"
#include "UDesktopBus.h"
#include "UEncoderListing.h"
#include "UFormats.h"
#include "UMain.h"
#include "UOpenWith.h"
#include "UOptions.h"
#include "USingleWindow.h"
#include "USplash.h"
#include "UToolFiles.h"
#include "UVideo.h"

#include "movarin_version.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A window of the run and the global that names it.
struct Form
{
    std::unique_ptr<QWidget> window;
    std::function<void()> forget;
};

// The windows of the run, in the order they were made. They live until the program ends.
// Never destroyed by exit(): Qt's xcb plugin calls exit() from inside the loop when the display
// goes away, and the windows cannot be torn down then: the loop still uses them, and Qt's own
// globals made after this list (when the windows were shown) are already destroyed.
std::vector<Form> &Forms()
{
    static auto *forms = new std::vector<Form>;
    return *forms;
}

// From the application object's making until the loop has returned: a call to exit() in this
// time ends the program in the middle of its run.
bool g_runInProgress = false;

// What an end in the middle of the run must not leave behind: a running encoder, its temporary
// output, the tool files. Nothing else is torn down; the system takes the rest back.
void AbandonRunAtExit()
{
    if (!g_runInProgress || !frmMain)
        return;
    g_runInProgress = false;
    try {
        frmMain->AbandonRun();
    } catch (...) {
        // Nothing can be shown any more; the program ends anyway.
    }
}

template<typename Window> void Make(Window *&global, const StartupWatcher &watch, bool show = false)
{
    auto window = std::make_unique<Window>();
    global = window.get();
    Forms().push_back({ std::move(window), [&global] { global = nullptr; } });
    if (show)
        global->show();
    if (watch)
        watch(global);
}

} // namespace

void CreateForms(const StartupWatcher &watch)
{
    // 1. The splash comes first and is shown at once; making it installs the skin.
    Make(frmSplash, watch, true);
    // 2. The application is initialised: Qt has done so already, since it must have its
    //    application object before any window can exist (see RunProgram).
    // 3. The splash is painted before anything else is made.
    frmSplash->repaint();
    // 4.-6. The main window (the first made after the splash, so the one whose closing ends
    // the run), the options dialog, which loads the settings, and the about box.
    Make(frmMain, watch);
    Make(frmOptions, watch);
    Make(frmAbout, watch);
    // The main window reaches the others only through what it is handed here.
    TfrmOptions *options = frmOptions;
    TfrmAbout *about = frmAbout;
    TfrmSplash *splash = frmSplash;
    frmMain->Links.ConversionSettings = [options] { return options->ConversionSettings(); };
    frmMain->Links.OpenOptions = [options] { options->exec(); };
    frmMain->Links.OpenAbout = [about] { about->exec(); };
    // Hidden, not freed: the splash holds the skin for the whole run.
    frmMain->Links.HideSplash = [splash] { splash->Dismiss(); };
    // The video settings are made when first asked for (most runs never open them), over the
    // main window, which owns them.
    TfrmMain *owner = frmMain;
    frmMain->Links.OpenVideoSettings
        = [owner, video = QPointer<TfrmVideo>()](const TVideoRequest &request) mutable {
              if (!video)
                  video = new TfrmVideo(owner);
              return AskVideoChoices(*video, request.properties, request.input, request.convertExe,
                                     request.choices, request.batch);
          };
    // The dialog asks the encoder once which formats it can write (when it first shows; the
    // encoder answers beside the window), and the output path follows the format chosen.
    TfrmMain *main = frmMain;
    options->EncoderListing = [main, options](TListingAnswer answer) {
        main->Tools.ExtractEncoder();
        AskEncoderListing(main->Tools.ConvertExe, options, std::move(answer));
    };
    options->FormatChanged
        = [main](TOutputFormat from, TOutputFormat to) { main->FormatChanged(from, to); };
    // A desktop that never activates the main window still sees the splash go.
    splash->GoAfterShown(frmMain);
    // Only the main window's closing ends the run (the splash and the about box see to it
    // themselves).
    frmOptions->setAttribute(Qt::WA_QuitOnClose, false);
}

void DestroyForms()
{
    auto &forms = Forms();
    while (!forms.empty()) {
        Form form = std::move(forms.back());
        forms.pop_back();
        form.forget();
        form.window.reset();
    }
}

QByteArray PlatformToRequest(const QByteArray &userChoice, const QByteArray &display)
{
    if (!userChoice.isEmpty() || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

namespace {

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString ProgramName(char **argv)
{
    return QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
}

// The option the session bus starts the program with (its service file, as GLib's programs
// have it): the start is the same, and the call that started it comes once the loop runs.
QStringList WithoutServiceOption(QStringList arguments)
{
    arguments.removeAll(QStringLiteral("--gapplication-service"));
    return arguments;
}

// Files another start hands over reach the window, which says so on its status line.
void ServeOtherStarts(TSingleWindow &single, TfrmMain *window)
{
    auto *openWith = new TOpenWith(
        window, [window] { return window->StatusText(); },
        [window](const QString &text) { window->ShowStatus(text); });
    QObject::connect(&single, &TSingleWindow::FilesOpened, openWith, &TOpenWith::Receive);
    QObject::connect(&single, &TSingleWindow::Activated, openWith, &TOpenWith::Raise);
}

} // namespace

int RunProgram(int &argc, char **argv, const StartupWatcher &watch)
{
    // --help and --version answer as command-line programs do: on the standard output, before
    // any window, without a display.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const TCommandLine asked
        = ParseCommandLine(WithoutServiceOption(raw), [](const QString &) { return false; });
    if (asked.help) {
        Print(stdout, CommandLineUsage(ProgramName(argv)));
        return 0;
    }
    if (asked.version) {
        Print(stdout, ProgramName(argv) + QStringLiteral(" " MOVARIN_VERSION "\n"));
        return 0;
    }
    // Read by Qt when the application object is made.
    const QByteArray platform = PlatformToRequest(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    // Before Qt's first connection to the session bus, which the first window shown makes.
    KeepAutolaunchedBusOut();
    // Qt wants the application object before any window, so it is made ahead of the splash;
    // the splash is still the first window made and painted.
    TApplication app(argc, argv);
    // Qt has taken its own options out by now; what is left are ours and the videos.
    const TCommandLine line
        = ParseCommandLine(WithoutServiceOption(QCoreApplication::arguments().mid(1)),
                           [](const QString &path) { return QFileInfo(path).isFile(); });
    if (!line.unknownOption.isEmpty()) {
        Print(stderr,
              QStringLiteral("%1 : option inconnue « %2 »\nEssayez « %1 --help ».\n")
                  .arg(ProgramName(argv), line.unknownOption));
        return 2;
    }
    for (const QString &ignored : line.ignored)
        Print(stderr,
              QStringLiteral("%1 : « %2 » n'est pas un fichier ; ignoré.\n")
                  .arg(ProgramName(argv), ignored));
    // The videos given on the command line ("Open with" in a file manager) are the ones to
    // convert: one as the input, several as a batch.
    QStringList files;
    for (const QString &file : line.files)
        files << QFileInfo(file).absoluteFilePath();
    // A copy that runs already takes them, in its one window: this start ends there, before it
    // makes a window or touches any tool.
    TSingleWindow single;
    const TSingleWindow::Start start = single.Claim(files);
    if (start == TSingleWindow::Start::HandedOver)
        return 0;
    InstallQtTranslations(app);
    [[maybe_unused]] static const bool exitWatched = std::atexit(AbandonRunAtExit) == 0;
    g_runInProgress = true;
    CreateForms(watch);
    if (start == TSingleWindow::Start::First)
        ServeOtherStarts(single, frmMain);
    frmMain->ChooseInputs(files);
    frmMain->show();
    const int result = app.exec();
    g_runInProgress = false;
    DestroyForms();
    return result;
}
