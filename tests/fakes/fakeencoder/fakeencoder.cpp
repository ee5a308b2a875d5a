// Stand-in for the encoder in job tests. Everything comes from the environment, since the job
// chooses the arguments:
//   FAKE_ENCODER_LINES     lines to print, separated by '|'; "\r" and "\n" end each one as given
//   FAKE_ENCODER_DELAY_MS  pause before each line
//   FAKE_ENCODER_REPEAT    print the lines this many times (default 1)
//   FAKE_ENCODER_HANG      when set, sleep until killed after the lines
//   FAKE_ENCODER_EXIT      exit status (default 0)
//   FAKE_ENCODER_ARGS      file that receives the arguments, one per line
//   FAKE_ENCODER_IGNORE    "INT", "TERM" or "INT,TERM": signals it ignores (a stubborn encoder)
//   FAKE_ENCODER_ON_INT    when set, a SIGINT makes it exit with this status (as an encoder that
//                          finishes its file when asked)
// The last argument, without its "file:" prefix, is written as a small partial output.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static std::string Env(const char *name, const char *def = "")
{
    const char *v = getenv(name);
    return v ? v : def;
}

static int g_exitOnInt = 0;

static void ExitOnInt(int)
{
    _exit(g_exitOnInt);
}

int main(int argc, char **argv)
{
    const std::string ignore = Env("FAKE_ENCODER_IGNORE");
    if (ignore.find("INT") != std::string::npos)
        signal(SIGINT, SIG_IGN);
    if (ignore.find("TERM") != std::string::npos)
        signal(SIGTERM, SIG_IGN);
    if (const std::string onInt = Env("FAKE_ENCODER_ON_INT"); !onInt.empty()) {
        g_exitOnInt = atoi(onInt.c_str());
        signal(SIGINT, ExitOnInt);
    }
    if (const std::string argsFile = Env("FAKE_ENCODER_ARGS"); !argsFile.empty()) {
        if (FILE *f = fopen(argsFile.c_str(), "w")) {
            for (int i = 0; i < argc; ++i)
                fprintf(f, "%s\n", argv[i]);
            fclose(f);
        }
    }
    if (argc > 1) {
        std::string out = argv[argc - 1];
        if (out.rfind("file:", 0) == 0)
            out = out.substr(5);
        if (FILE *f = fopen(out.c_str(), "w")) {
            fputs("FLV partial", f);
            fclose(f);
        }
    }
    const std::string lines = Env("FAKE_ENCODER_LINES");
    const int delayMs = atoi(Env("FAKE_ENCODER_DELAY_MS", "0").c_str());
    const long repeat = atol(Env("FAKE_ENCODER_REPEAT", "1").c_str());
    for (long r = 0; r < repeat; ++r) {
        size_t start = 0;
        while (start <= lines.size() && !lines.empty()) {
            size_t end = lines.find('|', start);
            if (end == std::string::npos)
                end = lines.size();
            std::string line = lines.substr(start, end - start);
            for (size_t p; (p = line.find("\\r")) != std::string::npos;)
                line.replace(p, 2, "\r");
            for (size_t p; (p = line.find("\\n")) != std::string::npos;)
                line.replace(p, 2, "\n");
            if (delayMs > 0)
                usleep(delayMs * 1000);
            fputs(line.c_str(), stderr);
            fflush(stderr);
            start = end + 1;
        }
    }
    if (!Env("FAKE_ENCODER_HANG").empty())
        for (;;)
            pause();
    return atoi(Env("FAKE_ENCODER_EXIT", "0").c_str());
}
