// Stand-in for the encoder in job tests. Everything comes from the environment, since the job
// chooses the arguments:
//   FAKE_ENCODER_LINES     lines to print, separated by '|'; "\r" and "\n" end each one as given
//   FAKE_ENCODER_DELAY_MS  pause before each line
//   FAKE_ENCODER_REPEAT    print the lines this many times (default 1)
//   FAKE_ENCODER_HANG      when set, sleep until killed after the lines
//   FAKE_ENCODER_EXIT      exit status (default 0)
//   FAKE_ENCODER_ARGS      file that receives the arguments, one per line
// The last argument, without its "file:" prefix, is written as a small partial output.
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

int main(int argc, char **argv)
{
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
