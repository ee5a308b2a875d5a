#include "HostileInputs.h"

#include "ChildProcess.h"
#include "Clip.h"

#include <QFile>
#include <QStringList>

#include <chrono>

namespace {

using namespace std::chrono_literals;

bool Encode(const QStringList &args, const QString &output)
{
    QStringList all = { ClipEncoder(), "-nostdin", "-v", "error", "-y" };
    all << args << output;
    return RunForOutput(all, 120s).status == 0;
}

} // namespace

// As a scratch or a broken recording does: the 33-bit 90 kHz PTS of the picture's PES header.
bool ShiftPictureTime(const QString &path, int picture, double seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    int found = 0;
    for (qsizetype i = bytes.indexOf("\x00\x00\x01\xe0", 0); i >= 0 && i + 14 <= bytes.size();
         i = bytes.indexOf(QByteArray("\x00\x00\x01\xe0", 4), i + 4)) {
        auto *b = reinterpret_cast<unsigned char *>(bytes.data()) + i;
        const bool mpeg2Header = (b[6] & 0xc0) == 0x80;
        const bool hasTime = (b[7] & 0x80) != 0;
        if (!mpeg2Header || !hasTime || ++found < picture)
            continue;
        unsigned char *p = b + 9;
        const quint64 pts = quint64((p[0] >> 1) & 7) << 30 | quint64(p[1]) << 22
            | quint64(p[2] >> 1) << 15 | quint64(p[3]) << 7 | quint64(p[4] >> 1);
        const quint64 moved = (pts + quint64(seconds * 90000)) & ((quint64(1) << 33) - 1);
        p[0] = (p[0] & 0xf0) | ((moved >> 30) & 7) << 1 | 1;
        p[1] = (moved >> 22) & 0xff;
        p[2] = ((moved >> 15) & 0x7f) << 1 | 1;
        p[3] = (moved >> 7) & 0xff;
        p[4] = (moved & 0x7f) << 1 | 1;
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

namespace {

// Six seconds of 320 x 240 MPEG-2 and MPEG audio, in a DVD's program stream or a transport
// stream, whose 60th picture is dated hours ahead.
bool MakeWildTime(const QString &path, const char *format)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f", "lavfi",
                    "-i", "sine=f=440:duration=6", "-c:v", "mpeg2video", "-c:a", "mp2", "-f",
                    format },
                  path)
        && ShiftPictureTime(path, 60, 20000);
}

// Two transport streams of four seconds joined as bytes, the second's clock ten hours ahead
// (a recording resumed): the prober says it lasts ten hours.
bool MakeClockJump(const QString &path)
{
    const QString second = path + ".2";
    const QStringList clip
        = { "-f",   "lavfi",      "-i",   "testsrc=size=320x240:rate=25:duration=4",
            "-f",   "lavfi",      "-i",   "sine=f=440:duration=4",
            "-c:v", "mpeg2video", "-c:a", "mp2" };
    if (!Encode(clip + QStringList { "-f", "mpegts" }, path)
        || !Encode(clip + QStringList { "-output_ts_offset", "36000", "-f", "mpegts" }, second))
        return false;
    QFile joined(path), tail(second);
    return joined.open(QIODevice::Append) && tail.open(QIODevice::ReadOnly)
        && joined.write(tail.readAll()) > 0;
}

// Ten seconds of H.264 and AAC in MP4, its index first (as a web or phone video) or last (as a
// camera writes it), cut after half its bytes (a copy that did not finish).
bool MakeCutMp4(const QString &path, bool indexFirst)
{
    QStringList args = { "-f",   "lavfi",   "-i",      "testsrc=size=320x240:rate=25:duration=10",
                         "-f",   "lavfi",   "-i",      "sine=f=440:duration=10",
                         "-c:v", "libx264", "-preset", "ultrafast",
                         "-c:a", "aac" };
    if (indexFirst)
        args << "-movflags"
             << "+faststart";
    if (!Encode(args, path))
        return false;
    QFile file(path);
    return file.resize(file.size() / 2);
}

// A transport stream of two programs, a 320 x 240 one and a 640 x 360 one, each with its mono
// sound, no track flagged.
bool MakeTwoPrograms(const QString &path)
{
    return Encode({ "-f",       "lavfi",
                    "-i",       "testsrc=size=320x240:rate=25:duration=3",
                    "-f",       "lavfi",
                    "-i",       "sine=f=440:duration=3",
                    "-f",       "lavfi",
                    "-i",       "testsrc2=size=640x360:rate=25:duration=3",
                    "-f",       "lavfi",
                    "-i",       "sine=f=880:duration=3",
                    "-map",     "0:v",
                    "-map",     "1:a",
                    "-map",     "2:v",
                    "-map",     "3:a",
                    "-c:v",     "mpeg2video",
                    "-c:a",     "mp2",
                    "-program", "title=petit:st=0:st=1",
                    "-program", "title=grand:st=2:st=3",
                    "-f",       "mpegts" },
                  path);
}

// Matroska with an English mono track then a French stereo one, none flagged as default.
bool MakeLanguages(const QString &path)
{
    return Encode({ "-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=320x240:rate=25:duration=3",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=440:duration=3",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=660:duration=3",
                    "-map",
                    "0:v",
                    "-map",
                    "1:a",
                    "-map",
                    "2:a",
                    "-ac:a:1",
                    "2",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-c:a",
                    "libopus",
                    "-metadata:s:a:0",
                    "language=eng",
                    "-metadata:s:a:1",
                    "language=fre",
                    "-disposition:a",
                    "0",
                    "-default_mode",
                    "passthrough" },
                  path);
}

// A song with its cover picture.
bool MakeSongWithCover(const QString &path)
{
    const QString cover = path + ".png";
    return Encode({ "-f", "lavfi", "-i", "color=red:size=301x301", "-frames:v", "1" }, cover)
        && Encode({ "-f", "lavfi", "-i", "sine=duration=3", "-i", cover, "-map", "0", "-map", "1",
                    "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic",
                    "-id3v2_version", "3" },
                  path);
}

bool MakePhoto(const QString &path)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=640x480", "-frames:v", "1" }, path);
}

// A screen recording: bursts at 25 images/s around a pause at one a second.
bool MakeBursts(const QString &path)
{
    return Encode({ "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-vf",
                    "select='lt(t,2)+between(t,2,4)*not(mod(n,25))+gte(t,4)'", "-fps_mode", "vfr",
                    "-c:v", "libx264", "-preset", "ultrafast" },
                  path);
}

bool MakeEmpty(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

const std::vector<THostileInput> &HostileInputs()
{
    static const std::vector<THostileInput> inputs = {
        { "program_stream_picture_dated_hours_ahead", "rayé.vob",
          [](const QString &p) { return MakeWildTime(p, "vob"); } },
        { "transport_stream_picture_dated_hours_ahead", "rayé.ts",
          [](const QString &p) { return MakeWildTime(p, "mpegts"); } },
        { "transport_stream_clock_ten_hours_ahead", "reprise.ts", MakeClockJump },
        { "cut_mp4_index_first", "coupée.mp4",
          [](const QString &p) { return MakeCutMp4(p, true); } },
        { "cut_mp4_index_last", "caméra.mp4",
          [](const QString &p) { return MakeCutMp4(p, false); } },
        { "two_programs_the_larger_picture", "deux.ts", MakeTwoPrograms },
        { "languages_without_default_french", "langues.mkv", MakeLanguages },
        { "song_with_cover", "chanson.mp3", MakeSongWithCover },
        { "photo", "photo.jpg", MakePhoto },
        { "screen_recording_bursts", "écran.mp4", MakeBursts },
        { "empty_file", "vide.mp4", MakeEmpty },
    };
    return inputs;
}
