#include "ProgramRun.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include <X11/Xatom.h>

ProgramFolders::ProgramFolders()
{
    chmod(QFile::encodeName(runtime.path()).constData(), 0700);
}

std::vector<std::string> ProgramFolders::Environment() const
{
    return { "XDG_CONFIG_HOME=" + config.path().toStdString(),
             "XDG_RUNTIME_DIR=" + runtime.path().toStdString(), "SDL_AUDIODRIVER=dummy" };
}

bool ProgramFolders::WriteSetting(const QString &program, const QByteArray &valueLine) const
{
    if (!QDir().mkpath(config.filePath("movarin")))
        return false;
    QFile file(config.filePath("movarin/registry.reg"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray key = "HKEY_CURRENT_USER\\Software\\" + program.toUtf8();
    file.write("REGEDIT4\n\n[" + key + "]\n\n[" + key + "\\SETTINGS]\n" + valueLine + "\n\n");
    return file.error() == QFile::NoError;
}

QStringList ProgramFolders::ToolFolderEntries() const
{
    return QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::optional<int> WaitEnd(pid_t pid, std::chrono::milliseconds timeout)
{
    int status = 0;
    bool ended = false;
    WaitUntil(
        [&] {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            ended = done == pid;
            return ended || (done < 0 && errno != EINTR);
        },
        timeout);
    return ended ? std::optional<int>(status) : std::nullopt;
}

std::string DescribeStatus(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status))
            + (WCOREDUMP(status) ? " (core dumped)" : "");
    return "status " + std::to_string(status);
}

bool ProcessAlive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name, which is in parentheses and may hold blanks.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::vector<pid_t> ProcessesRunning(const QString &path)
{
    std::vector<pid_t> found;
    const std::string wanted = QFile::encodeName(path).toStdString();
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        std::ifstream cmdline("/proc/" + entry.toStdString() + "/cmdline");
        std::string first;
        if (std::getline(cmdline, first, '\0') && first == wanted && ProcessAlive(pid))
            found.push_back(pid);
    }
    return found;
}

bool ProcessLoaded(pid_t pid, const std::string &part)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset device inode path"
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.find('x') != std::string::npos && line.find(part) != std::string::npos)
            return true;
    }
    return false;
}

namespace {

std::vector<Window> Children(Display *display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

std::vector<std::string> WindowTypes(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0,
                           32, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char *name = XGetAtomName(display, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data)
        XFree(data);
    return names;
}

std::string Title(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data && format == 8)
        title.assign(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return title;
}

bool HasProperty(Display *display, Window window, const char *name)
{
    int count = 0;
    Atom *atoms = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == wanted;
    if (atoms)
        XFree(atoms);
    return found;
}

// The program's window at or under top: the first one, breadth first, that names its kind.
Window ClientOf(Display *display, Window top)
{
    std::vector<Window> level { top };
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            if (HasProperty(display, w, "_NET_WM_WINDOW_TYPE"))
                return w;
            for (Window child : Children(display, w))
                next.push_back(child);
        }
        level = std::move(next);
    }
    return 0;
}

} // namespace

bool ClientWindow::HasType(const char *name) const
{
    for (const std::string &t : types)
        if (t == name)
            return true;
    return false;
}

std::vector<ClientWindow> ClientWindows(Display *display)
{
    std::vector<ClientWindow> result;
    for (Window top : Children(display, DefaultRootWindow(display))) {
        const Window client = ClientOf(display, top);
        if (!client)
            continue;
        XWindowAttributes attributes;
        const bool viewable = XGetWindowAttributes(display, client, &attributes)
            && attributes.map_state == IsViewable;
        result.push_back(
            { client, top, viewable, Title(display, client), WindowTypes(display, client) });
    }
    return result;
}

void CloseWindow(Display *display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool FocusWithin(Display *display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // PointerRoot (1) and None (0) are no window.
    while (focus > 1 && focus != root) {
        if (focus == window)
            return true;
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &rootOut, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}
