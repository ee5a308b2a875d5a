// The benchmark's child.
//   lines N LEN REPORT  writes N progress-like lines of LEN bytes (one write each, ended by a
//                       carriage return as the encoder does) as fast as it can, then writes the
//                       nanoseconds it spent writing into the file REPORT
//   stamps N GAP_US     writes N lines "t=<CLOCK_MONOTONIC ns>", GAP_US microseconds apart
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void put(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(1, data, size);
        if (n <= 0)
            std::exit(1);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "lines") == 0) {
        const long count = std::atol(argv[2]);
        const std::size_t length = std::strtoul(argv[3], nullptr, 10);
        const long long start = nowNs();
        char line[512];
        for (long i = 0; i < count; ++i) {
            int n = std::snprintf(line, sizeof line,
                                  "frame=%6ld fps= 25 q=28.0 size=%8ldkB time=00:%02ld:%02ld.%02ld "
                                  "bitrate= 812.4kbits/s speed=1.02x",
                                  i, i / 4, (i / 1500) % 60, (i / 25) % 60, i % 100);
            while (static_cast<std::size_t>(n) + 1 < length && n + 1 < int(sizeof line))
                line[n++] = ' ';
            line[n++] = '\r';
            put(line, static_cast<std::size_t>(n));
        }
        const long long spent = nowNs() - start;
        if (FILE *report = std::fopen(argv[4], "w")) {
            std::fprintf(report, "%lld\n", spent);
            std::fclose(report);
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "stamps") == 0) {
        const long count = std::atol(argv[2]);
        const long gapUs = std::atol(argv[3]);
        for (long i = 0; i < count; ++i) {
            const std::string line = "t=" + std::to_string(nowNs()) + "\n";
            put(line.data(), line.size());
            usleep(static_cast<useconds_t>(gapUs));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: lines N LEN REPORT | stamps N GAP_US\n");
    return 2;
}
