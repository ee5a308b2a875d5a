#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

// The program's ties to the desktop over the session bus: the launcher's progress and the
// notification at a job's end. Without a session bus, or without a service to hear them, the
// calls do nothing and report nothing: the desktop's extras are never worth an error box.

// True when the desktop gives this user a session bus: an address in DBUS_SESSION_BUS_ADDRESS
// (address, as read from the environment), or the standard per-user socket "bus" in the runtime
// folder (runtimeDir, $XDG_RUNTIME_DIR): a socket owned by the user, as libdbus looks for it.
bool DesktopGivesSessionBus(const QByteArray &address, const QString &runtimeDir);

// Where the desktop gives no session bus, sets DBUS_SESSION_BUS_ADDRESS to "disabled:" for this
// process and the programs it starts; returns true then. Without it, the first connection (Qt's
// accessibility bridge opens one when the first window shows) has libdbus autolaunch a private
// bus through dbus-launch when an X display is set: slow, outliving the program, and writing its
// files into $XDG_RUNTIME_DIR, which is the program's tool folder. "disabled:" names no transport,
// so every connection to it fails at once, without starting anything. To be called before the
// application object is made.
bool KeepAutolaunchedBusOut();

// The desktop entry's id, as installed (io.github.movarin.Movarin.desktop).
extern const char *const kDesktopEntryId;
// The launcher entry's application URI: "application://" + the desktop file's name.
extern const char *const kLauncherAppUri;
// The object path the launcher updates are sent from.
extern const char *const kLauncherObjectPath;

// Emits com.canonical.Unity.LauncherEntry.Update (KDE Plasma, Ubuntu's dock, Plank) with the
// properties "progress" (clamped to 0..1) and "progress-visible".
void SendLauncherProgress(double progress, bool visible);

// Keeps the launcher's progress to a few updates a second: the first update of a job goes at
// once, later ones at most once an interval, the latest value always within an interval; the end
// always goes. The launcher is redrawn by another program, so an update per encoder line would
// cost the desktop without showing more.
class TLauncherProgress
{
public:
    static constexpr int kDefaultIntervalMs = 250;

    explicit TLauncherProgress(int intervalMs = kDefaultIntervalMs);
    // Hides the progress if a job is still shown.
    ~TLauncherProgress();
    TLauncherProgress(const TLauncherProgress &) = delete;
    TLauncherProgress &operator=(const TLauncherProgress &) = delete;

    // The job's share done, 0..1; shows the progress.
    void Update(double progress);
    // The job has ended: hides the progress ("progress-visible" false), at once.
    void Finish();
    bool Visible() const { return m_visible; }

private:
    void SendPending();

    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_lastSent;
    double m_pending = 0;
    bool m_visible = false;
};

// Sends org.freedesktop.Notifications.Notify without waiting for the answer: application
// "Movarin", its icon, the summary and body given, the desktop entry's hint; with the action
// "Voir la vidéo" when withViewAction, whose invocation on that notification calls onView (in the
// GUI thread, at most once). onView must stay callable while the notification may be shown; a
// callback into a window should check that the window still exists (QPointer).
void NotifyJobEnd(const QString &summary, const QString &body, bool withViewAction,
                  std::function<void()> onView);
