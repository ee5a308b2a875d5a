#pragma once

#include <QByteArray>

#include <functional>

class QWidget;

// Called with each window right after the start-up block has made it (and, for the splash,
// shown it), in the order the windows are made.
using StartupWatcher = std::function<void(QWidget *window)>;

// Makes the program's windows in their order under a running application object: the splash,
// shown and painted at once, then frmMain, frmOptions and frmAbout. The windows belong to the
// start-up block until DestroyForms.
void CreateForms(const StartupWatcher &watch = {});
// Destroys the windows made by CreateForms, last made first, and clears their globals.
void DestroyForms();

// The Qt platform the program asks for, given the user's own choice ($QT_QPA_PLATFORM) and the
// X display ($DISPLAY): "xcb" when the user chose none and an X display is there, since the
// window services that place the player speak X11 (on a Wayland desktop, through XWayland);
// else an empty text, which leaves the choice to the user or to Qt.
QByteArray PlatformToRequest(const QByteArray &userChoice, const QByteArray &display);

// The program's start-up block: makes the windows in their order and runs the loop until the
// main window closes. watch sees each window as CreateForms makes it.
int RunProgram(int &argc, char **argv, const StartupWatcher &watch = {});
