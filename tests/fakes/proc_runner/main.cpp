// Runs a program through RunCaptured and reports on its standard output, one line each:
//   "child:<pid>" as soon as the program runs, then "outcome:<kind>:<code>" when it has ended
//   (kind: exited, signaled or notstarted). The program's own lines are dropped.
// Usage: proc_runner MODE PROGRAM [ARGUMENTS...]
//   wait      only runs the program
//   kill-own  also stops the program by name (KillProcessByName) once it runs, as the program
//             does with its own encoder when it closes
#include "DTools.h"
#include "UProcess.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

void say(const std::string &line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            _exit(120);
        done += static_cast<std::size_t>(n);
    }
}

const char *kindName(TRunOutcome::Kind kind)
{
    switch (kind) {
    case TRunOutcome::Kind::Exited:
        return "exited";
    case TRunOutcome::Kind::Signaled:
        return "signaled";
    case TRunOutcome::Kind::NotStarted:
        break;
    }
    return "notstarted";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "wait") != 0 && std::strcmp(argv[1], "kill-own") != 0)) {
        say("usage: proc_runner wait|kill-own PROGRAM [ARGUMENTS...]");
        return 125;
    }
    const bool killOwn = std::strcmp(argv[1], "kill-own") == 0;
    QStringList program;
    for (int i = 2; i < argc; ++i)
        program.append(QString::fromLocal8Bit(argv[i]));

    TRunHooks hooks;
    hooks.started = [&](pid_t pid) {
        say("child:" + std::to_string(pid));
        if (killOwn)
            KillProcessByName(program.first());
    };
    const TRunOutcome outcome
        = RunCaptured(QString(), program, nullptr, TCapturedLineProc(), hooks);
    say(std::string("outcome:") + kindName(outcome.kind) + ":" + std::to_string(outcome.code));
    return 0;
}
