// Stand-in for the encoder in job tests. Everything comes from the environment, since the job
// chooses the arguments:
//   FAKE_ENCODER_LINES     lines to print, separated by '|'; "\r" and "\n" end each one as given
//   FAKE_ENCODER_DELAY_MS  pause before each line
//   FAKE_ENCODER_REPEAT    print the lines this many times (default 1)
//   FAKE_ENCODER_HANG      when set, sleep until killed after the lines; "pass2": only in a run
//                          with "-pass 2" (a job's second pass); "output:TEXT": only in a run
//                          whose output path holds TEXT (one video of a batch)
//   FAKE_ENCODER_EXIT      exit status (default 0)
//   FAKE_ENCODER_ARGS      file that receives the arguments, one per line
//   FAKE_ENCODER_IGNORE    "INT", "TERM" or "INT,TERM": signals it ignores (a stubborn encoder)
//   FAKE_ENCODER_ON_INT    when set, a SIGINT makes it exit with this status (as an encoder that
//                          finishes its file when asked)
//   FAKE_ENCODER_RUNS      file to which each run appends its arguments, on one line, separated
//                          by spaces (a job of several passes or tries runs it several times)
//   FAKE_ENCODER_BYTES_PER_KBPS  the output holds this many bytes per kbit/s of its "-b:v"
//                          (a file whose size follows the rate asked, as a real encoder's does)
//   FAKE_ENCODER_BYTES     the output holds at least this many bytes (a picture that no rate
//                          makes smaller)
//   FAKE_ENCODER_HOLD_MB   before the lines, takes and touches this many MiB of memory (an
//                          encoder that grows)
// The last argument, without its "file:" prefix, is written as a small partial output; "-" (the
// first of two passes, which writes only its log) is not written. A run that ends on its own
// (not killed, not ended by a signal) then makes it whole: a real video that the prober reads as
// lasting ten hours (WHOLE_VIDEO, made at build), padded with zeros to the size asked.
//
// The same program stands in for the prober, so that a job's input need not be a real video:
//   with an argument "-show_streams" (the job's look at its input) it is the prober and nothing
//   else: no FAKE_ENCODER_* variable applies, no argument file or output is written.
//   FAKE_PROBE_JSON        what it prints; unset: a plain input (one progressive H.264 stream,
//                          640x360, square pixels, 25/1, BT.709; one stereo AAC stream; 10 s)
//   FAKE_PROBE_HANG        when set, sleep until killed before printing anything
//   FAKE_PROBE_EXIT        when set, print nothing and exit with this status
//   with an argument "format=duration" (the look at a stopped job's file) it runs the real
//   prober with the same arguments, since those tests need its true word on a partial file.
#include <algorithm>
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

// The output a run writes and the size it is to have; empty when it writes none.
static std::string g_output;
static long g_outputBytes = 0;

static void MakeOutputWhole()
{
    if (g_output.empty())
        return;
    FILE *whole = fopen(WHOLE_VIDEO, "rb");
    FILE *out = fopen(g_output.c_str(), "wb");
    long written = 0;
    if (whole && out)
        for (int c; (c = fgetc(whole)) != EOF; ++written)
            fputc(c, out);
    for (; out && written < g_outputBytes; ++written)
        fputc(0, out);
    if (whole)
        fclose(whole);
    if (out)
        fclose(out);
}

// The real prober's shape of answer for a plain 10-second clip; only what a reader may look at.
static const char kPlainInput[] = R"({
    "streams": [
        {
            "index": 0,
            "codec_name": "h264",
            "codec_type": "video",
            "width": 640,
            "height": 360,
            "sample_aspect_ratio": "1:1",
            "display_aspect_ratio": "16:9",
            "pix_fmt": "yuv420p",
            "color_range": "tv",
            "color_space": "bt709",
            "color_transfer": "bt709",
            "color_primaries": "bt709",
            "field_order": "progressive",
            "r_frame_rate": "25/1",
            "avg_frame_rate": "25/1",
            "time_base": "1/12800",
            "duration": "10.000000"
        },
        {
            "index": 1,
            "codec_name": "aac",
            "codec_type": "audio",
            "sample_rate": "44100",
            "channels": 2,
            "channel_layout": "stereo",
            "r_frame_rate": "0/0",
            "avg_frame_rate": "0/0",
            "duration": "10.000000"
        }
    ],
    "format": {
        "nb_streams": 2,
        "format_name": "mov,mp4,m4a,3gp,3g2,mj2",
        "duration": "10.000000"
    }
}
)";

static bool HasArgument(int argc, char **argv, const char *wanted)
{
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

// The job's look at its input, answered as the tests ask.
static int ActAsInputProber()
{
    if (!Env("FAKE_PROBE_HANG").empty())
        for (;;)
            pause();
    if (const std::string status = Env("FAKE_PROBE_EXIT"); !status.empty())
        return atoi(status.c_str());
    const char *json = getenv("FAKE_PROBE_JSON");
    fputs(json ? json : kPlainInput, stdout);
    fflush(stdout);
    return 0;
}

static void ExitOnInt(int)
{
    _exit(g_exitOnInt);
}

int main(int argc, char **argv)
{
    if (HasArgument(argc, argv, "-show_streams"))
        return ActAsInputProber();
    if (HasArgument(argc, argv, "format=duration")) {
        // Same arguments, the real program first; only reached when the exec fails.
        argv[0] = const_cast<char *>(REAL_PROBER);
        execv(REAL_PROBER, argv);
        perror(REAL_PROBER);
        return 127;
    }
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
    if (const std::string runsFile = Env("FAKE_ENCODER_RUNS"); !runsFile.empty()) {
        if (FILE *f = fopen(runsFile.c_str(), "a")) {
            for (int i = 0; i < argc; ++i)
                fprintf(f, i ? " %s" : "%s", argv[i]);
            fputc('\n', f);
            fclose(f);
        }
    }
    if (argc > 1 && strcmp(argv[argc - 1], "-") != 0) {
        std::string out = argv[argc - 1];
        if (out.rfind("file:", 0) == 0)
            out = out.substr(5);
        long bytes = atol(Env("FAKE_ENCODER_BYTES", "0").c_str());
        if (const std::string perKbps = Env("FAKE_ENCODER_BYTES_PER_KBPS"); !perKbps.empty())
            for (int i = 1; i + 1 < argc; ++i)
                if (strcmp(argv[i], "-b:v") == 0)
                    bytes = std::max(bytes, long(atof(argv[i + 1]) * atof(perKbps.c_str())));
        if (FILE *f = fopen(out.c_str(), "w")) {
            fputs("FLV partial", f);
            for (long i = 11; i < bytes; ++i)
                fputc(0, f);
            fclose(f);
        }
        g_output = out;
        g_outputBytes = bytes;
    }
    if (const long holdMb = atol(Env("FAKE_ENCODER_HOLD_MB", "0").c_str()); holdMb > 0) {
        const size_t bytes = size_t(holdMb) << 20;
        // Held until the end through a global, so that the pages stay resident and no leak
        // checker counts them.
        static char *volatile held = nullptr;
        held = static_cast<char *>(malloc(bytes));
        if (held)
            memset(held, 1, bytes);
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
                line.replace(p, 2, 1, '\r');
            for (size_t p; (p = line.find("\\n")) != std::string::npos;)
                line.replace(p, 2, 1, '\n');
            if (delayMs > 0)
                usleep(delayMs * 1000);
            fputs(line.c_str(), stderr);
            fflush(stderr);
            start = end + 1;
        }
    }
    const std::string hang = Env("FAKE_ENCODER_HANG");
    bool secondPass = false;
    for (int i = 1; i + 1 < argc; ++i)
        secondPass = secondPass || (strcmp(argv[i], "-pass") == 0 && strcmp(argv[i + 1], "2") == 0);
    const std::string outputMark = "output:";
    const bool hangHere = hang.rfind(outputMark, 0) == 0
        ? std::string(argv[argc - 1]).find(hang.substr(outputMark.size())) != std::string::npos
        : hang != "pass2" || secondPass;
    if (!hang.empty() && hangHere)
        for (;;)
            pause();
    MakeOutputWhole();
    return atoi(Env("FAKE_ENCODER_EXIT", "0").c_str());
}
