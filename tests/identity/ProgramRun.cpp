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
