// Writes exactly what its arguments say, one argument after the other, with unbuffered
// write() calls so that standard output and standard error keep their order in a shared pipe.
//   out:TEXT    TEXT to standard output        err:TEXT   TEXT to standard error
//   hex:HEX     the bytes HEX to standard output
//   repeat:N:C  N times the character C        pwd        the current folder and a line feed
//   pid         "pid:<pid>" and a line feed    fds        "fds:" and the open descriptors
//   stdin       "stdin:fifo" or "stdin:other", then "stdin:eof" or "stdin:data" after a read
//   signal:N    sends itself signal N          exit:N     ends with status N
//   sleep       waits until a signal ends it
//   wait:MS     pauses MS milliseconds, so that what follows comes in a later read
//   ticks:N     N lines "tick", one every millisecond
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            std::exit(120);
        done += static_cast<std::size_t>(n);
    }
}

void pauseMs(long ms)
{
    timespec left = { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep(&left, &left) != 0) { }
}

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string openDescriptors()
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return "fds:?";
    std::vector<int> fds;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(dir))
            fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    std::string text = "fds:";
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(fds[i]);
    }
    return text;
}

bool starts(const std::string &arg, const char *prefix, std::string &rest)
{
    const std::size_t n = std::strlen(prefix);
    if (arg.compare(0, n, prefix) != 0)
        return false;
    rest = arg.substr(n);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string rest;
        if (starts(arg, "out:", rest)) {
            put(1, rest);
        } else if (starts(arg, "err:", rest)) {
            put(2, rest);
        } else if (starts(arg, "hex:", rest)) {
            put(1, fromHex(rest));
        } else if (starts(arg, "repeat:", rest)) {
            const std::size_t colon = rest.find(':');
            put(1, std::string(std::stoul(rest.substr(0, colon)), rest.at(colon + 1)));
        } else if (arg == "pwd") {
            char folder[4096];
            put(1, std::string(getcwd(folder, sizeof folder) ? folder : "?") + "\n");
        } else if (arg == "pid") {
            put(1, "pid:" + std::to_string(getpid()) + "\n");
        } else if (arg == "fds") {
            put(1, openDescriptors() + "\n");
        } else if (arg == "stdin") {
            struct stat info;
            const bool fifo = fstat(0, &info) == 0 && S_ISFIFO(info.st_mode);
            put(1, fifo ? "stdin:fifo\n" : "stdin:other\n");
            char byte;
            put(1, read(0, &byte, 1) > 0 ? "stdin:data\n" : "stdin:eof\n");
        } else if (starts(arg, "signal:", rest)) {
            kill(getpid(), std::atoi(rest.c_str()));
        } else if (starts(arg, "exit:", rest)) {
            return std::atoi(rest.c_str());
        } else if (starts(arg, "wait:", rest)) {
            pauseMs(std::atol(rest.c_str()));
        } else if (starts(arg, "ticks:", rest)) {
            for (long n = std::atol(rest.c_str()); n > 0; --n) {
                put(1, "tick\n");
                pauseMs(1);
            }
        } else if (arg == "sleep") {
            for (;;)
                pause();
        } else {
            put(2, "proc_writer: unknown action " + arg + "\n");
            return 125;
        }
    }
    return 0;
}
