#include "UStartup.h"

#include "UAbout.h"
#include "UApplication.h"
#include "UMain.h"
#include "UOptions.h"
#include "USplash.h"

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
std::vector<Form> &Forms()
{
    static std::vector<Form> forms;
    return forms;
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
    QCoreApplication::processEvents();
    // 4.-6. The main window (the first made after the splash, so the one whose closing ends
    // the run), the options dialog, which loads the settings, and the about box.
    Make(frmMain, watch);
    Make(frmOptions, watch);
    Make(frmAbout, watch);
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

int RunProgram(int &argc, char **argv)
{
    // Qt wants the application object before any window, so it is made ahead of the splash;
    // the splash is still the first window made and painted.
    TApplication app(argc, argv);
    CreateForms();
    frmMain->show();
    const int result = app.exec();
    DestroyForms();
    return result;
}
