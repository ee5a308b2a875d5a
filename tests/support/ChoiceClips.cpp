#include "ChoiceClips.h"

#include "Clip.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

QString FileArgument(const QString &path)
{
    return QStringLiteral("file:") + path;
}

// The encoder, quiet but for its errors, replacing any file it writes.
QStringList EncoderCall()
{
    return { ClipEncoder(),        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
             QStringLiteral("-v"), QStringLiteral("error"),    QStringLiteral("-y") };
}

bool Made(const QStringList &argv, const QString &output)
{
    const ProgramOutput run = RunForOutput(argv, std::chrono::seconds(120));
    if (run.status != 0) {
        qWarning("the clip %s was not made: %s", qPrintable(output), run.printed.constData());
        return false;
    }
    return QFileInfo(output).size() > 0;
}

// What the encoder says of path while it reads it through filters (its info lines included).
QString Analysis(const QStringList &options, const QString &path)
{
    QStringList argv
        = { ClipEncoder(),        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
            QStringLiteral("-v"), QStringLiteral("info"),     QStringLiteral("-i"),
            FileArgument(path) };
    argv << options << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const ProgramOutput run = RunForOutput(argv, std::chrono::seconds(120));
    return run.status == 0 ? QString::fromUtf8(run.printed) : QString();
}

// The raw grey pictures of path scaled to size, every decoded picture once.
QByteArray GreyPictures(const QString &path, const QSize &size, const QStringList &before = {},
                        int count = 0)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString raw = dir.filePath(QStringLiteral("pictures.raw"));
    QStringList argv = EncoderCall();
    argv << before << QStringLiteral("-i") << FileArgument(path) << QStringLiteral("-map")
         << QStringLiteral("0:v:0") << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
    if (count > 0)
        argv << QStringLiteral("-frames:v") << QString::number(count);
    argv << QStringLiteral("-vf")
         << QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height())
         << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
         << QStringLiteral("gray") << FileArgument(raw);
    if (RunForOutput(argv, std::chrono::seconds(120)).status != 0)
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture's number from its strip: each of the eight bits is a block, light for 1.
int StripNumber(const char *picture, const QSize &size)
{
    const int width = size.width(), height = size.height();
    const int blockWidth = width / 8;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // The middle of the block, away from the edges a coder blurs.
        double sum = 0;
        int count = 0;
        for (int y = height - kTimedStripHeight * 3 / 4; y < height - kTimedStripHeight / 4; ++y)
            for (int x = bit * blockWidth + blockWidth / 4;
                 x < (bit + 1) * blockWidth - blockWidth / 4; ++x) {
                sum += static_cast<unsigned char>(picture[y * width + x]);
                ++count;
            }
        const double mean = sum / count;
        if (mean > 70 && mean < 180)
            return -1;
        if (mean >= 180)
            number |= 1 << bit;
    }
    return number;
}

void WriteBig16(QByteArray *out, int value)
{
    out->append(char((value >> 8) & 0xff));
    out->append(char(value & 0xff));
}

// One PGS segment: its header (the time in 90 kHz units, no decoding time) and its data.
void AppendSegment(QByteArray *out, double seconds, int type, const QByteArray &data)
{
    const quint32 pts = quint32(std::llround(seconds * 90000));
    out->append("PG", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        out->append(char((pts >> shift) & 0xff));
    out->append(QByteArray(4, '\0'));
    out->append(char(type));
    WriteBig16(out, int(data.size()));
    out->append(data);
}

enum : int { kPalette = 0x14, kObject = 0x15, kComposition = 0x16, kWindow = 0x17, kEnd = 0x80 };

QByteArray Composition(const QSize &canvas, int number, bool epochStart, const QRect *object)
{
    QByteArray data;
    WriteBig16(&data, canvas.width());
    WriteBig16(&data, canvas.height());
    data.append(char(0x10)); // 23.976 images/s, as the format's writers put it
    WriteBig16(&data, number);
    data.append(char(epochStart ? 0x80 : 0x00));
    data.append(char(0x00)); // no palette update alone
    data.append(char(0x00)); // palette 0
    data.append(char(object ? 1 : 0));
    if (object) {
        WriteBig16(&data, 0); // object 0
        data.append(char(0x00)); // window 0
        data.append(char(0x00)); // not cropped
        WriteBig16(&data, object->x());
        WriteBig16(&data, object->y());
    }
    return data;
}

QByteArray Window(const QRect &rect)
{
    QByteArray data;
    data.append(char(1));
    data.append(char(0));
    WriteBig16(&data, rect.x());
    WriteBig16(&data, rect.y());
    WriteBig16(&data, rect.width());
    WriteBig16(&data, rect.height());
    return data;
}

// Entry 0 transparent, entry 1 opaque white (Y, Cr, Cb, alpha).
QByteArray Palette()
{
    QByteArray data;
    data.append(char(0)); // palette 0
    data.append(char(0)); // version 0
    const unsigned char entries[][5] = { { 0, 16, 128, 128, 0 }, { 1, 235, 128, 128, 255 } };
    for (const auto &entry : entries)
        data.append(reinterpret_cast<const char *>(entry), 5);
    return data;
}

// A rectangle all of colour 1: each line one run of its width, then the line's end.
QByteArray RectangleObject(const QSize &size)
{
    QByteArray lines;
    for (int y = 0; y < size.height(); ++y) {
        // 00, 11LLLLLL LLLLLLLL, colour: a run of up to 16383 pixels of one colour.
        lines.append(char(0));
        lines.append(char(0xC0 | ((size.width() >> 8) & 0x3F)));
        lines.append(char(size.width() & 0xff));
        lines.append(char(1));
        lines.append(char(0));
        lines.append(char(0));
    }
    QByteArray data;
    WriteBig16(&data, 0); // object 0
    data.append(char(0)); // version 0
    data.append(char(0xC0)); // first and last fragment
    const int length = int(lines.size()) + 4; // the size's four bytes count
    data.append(char((length >> 16) & 0xff));
    WriteBig16(&data, length & 0xffff);
    WriteBig16(&data, size.width());
    WriteBig16(&data, size.height());
    data.append(lines);
    return data;
}

double SecondsOf(const QString &text)
{
    // "hh:mm:ss.ttt" or "mm:ss.ttt"
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return -1;
    double seconds = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || value < 0)
            return -1;
        seconds = seconds * 60 + value;
    }
    return seconds;
}

QString SrtTime(double seconds)
{
    const qint64 ms = std::llround(seconds * 1000);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

bool WriteSrt(const QString &path, const QList<TCue> &cues)
{
    QByteArray text;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        const TCue &cue = cues.at(i);
        text += QStringLiteral("%1\n%2 --> %3\n%4\n\n")
                    .arg(i + 1)
                    .arg(SrtTime(cue.start), SrtTime(cue.end), cue.text)
                    .toUtf8();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

bool MakeTimedClip(const QString &path, int seconds)
{
    const QString graph
        = QStringLiteral(
              "testsrc2=size=640x%1:rate=%2:duration=%3,"
              "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(n,%4)'[top];"
              "color=c=black:size=640x%5:rate=%2:duration=%3,format=gray,"
              "geq=lum='16+219*mod(floor(N/pow(2,floor(X/80))),2)',format=yuv420p[strip];"
              "[top][strip]vstack=2,format=yuv420p[v];"
              "aevalsrc='if(between(t,%6,%6+0.1),0.5*sin(2*PI*1000*t),0)':s=48000:d=%3[a]")
              .arg(360 - kTimedStripHeight)
              .arg(kTimedRate)
              .arg(seconds)
              .arg(int(std::lround(kMarkSeconds * kTimedRate)))
              .arg(kTimedStripHeight)
              .arg(kMarkSeconds);
    QStringList argv = EncoderCall();
    argv << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
         << QStringLiteral("[v]") << QStringLiteral("-map") << QStringLiteral("[a]")
         << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("veryfast") << QStringLiteral("-g") << QString::number(2 * kTimedRate)
         << QStringLiteral("-c:a");
    if (QFileInfo(path).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0)
        argv << QStringLiteral("aac") << QStringLiteral("-f") << QStringLiteral("mp4");
    else
        argv << QStringLiteral("pcm_s16le") << QStringLiteral("-f") << QStringLiteral("matroska");
    argv << FileArgument(path);
    return Made(argv, path);
}

QList<int> PictureNumbers(const QString &path)
{
    const QSize size = TimedClipSize();
    const QByteArray raw = GreyPictures(path, size);
    const qsizetype pictureBytes = qsizetype(size.width()) * size.height();
    QList<int> numbers;
    for (qsizetype at = 0; at + pictureBytes <= raw.size(); at += pictureBytes)
        numbers << StripNumber(raw.constData() + at, size);
    return numbers;
}

TMarks FindMarks(const QString &path)
{
    // The flash is looked for above the strip, whose numbers are light in part.
    const QString said = Analysis(
        { QStringLiteral("-af"), QStringLiteral("silencedetect=noise=-30dB:duration=0.05"),
          QStringLiteral("-vf"),
          QStringLiteral("crop=iw:ih*%1/360:0:0,signalstats,metadata=print:key=lavfi."
                         "signalstats.YAVG")
              .arg(360 - kTimedStripHeight) },
        path);
    TMarks marks;
    static const QRegularExpression silenceEnd(QStringLiteral("silence_end: *([0-9.]+)"));
    static const QRegularExpression pictureTime(QStringLiteral("pts_time:([-0-9.]+)"));
    static const QRegularExpression average(QStringLiteral("signalstats\\.YAVG=([0-9.]+)"));
    double time = -1;
    for (const QString &line : said.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = silenceEnd.match(line);
            m.hasMatch() && marks.beep < 0)
            marks.beep = m.captured(1).toDouble();
        if (const QRegularExpressionMatch m = pictureTime.match(line); m.hasMatch())
            time = m.captured(1).toDouble();
        if (const QRegularExpressionMatch m = average.match(line);
            m.hasMatch() && marks.flash < 0 && m.captured(1).toDouble() > 200)
            marks.flash = time;
    }
    return marks;
}

QList<TToneTrack> ToneTracks()
{
    return { { 440, 2, QStringLiteral("fre"), QStringLiteral("Commentaires") },
             { 1000, 1, QStringLiteral("eng"), QString() },
             { 2500, 6, QString(), QString() } };
}

bool MakeToneTracksClip(const QString &path, const QList<TToneTrack> &tracks)
{
    QStringList argv = EncoderCall();
    argv << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("testsrc2=size=320x240:rate=25:duration=4");
    QStringList graph;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const TToneTrack &track = tracks.at(i);
        QStringList channels;
        for (int c = 0; c < track.channels; ++c)
            channels << QStringLiteral("c%1=c0").arg(c);
        const QString layout = track.channels == 1 ? QStringLiteral("mono")
            : track.channels == 6                  ? QStringLiteral("5.1")
                                                   : QStringLiteral("stereo");
        graph << QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=4,pan=%2|%3[a%4]")
                     .arg(track.frequency)
                     .arg(layout, channels.join(QLatin1Char('|')))
                     .arg(i);
    }
    argv << QStringLiteral("-filter_complex") << graph.join(QLatin1Char(';'))
         << QStringLiteral("-map") << QStringLiteral("0:v");
    for (qsizetype i = 0; i < tracks.size(); ++i)
        argv << QStringLiteral("-map") << QStringLiteral("[a%1]").arg(i);
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const TToneTrack &track = tracks.at(i);
        if (!track.language.isEmpty())
            argv << QStringLiteral("-metadata:s:a:%1").arg(i)
                 << QStringLiteral("language=") + track.language;
        if (!track.title.isEmpty())
            argv << QStringLiteral("-metadata:s:a:%1").arg(i)
                 << QStringLiteral("title=") + track.title;
    }
    argv << QStringLiteral("-disposition:a") << QStringLiteral("0") << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
         << QStringLiteral("-c:a") << QStringLiteral("aac") << FileArgument(path);
    return Made(argv, path);
}

double ToneLevel(const QString &path, int frequency)
{
    // Two narrow bands in a row: a neighbour tone falls some 45 dB below the band's own.
    const QString band = QStringLiteral("bandpass=f=%1:width_type=q:width=8").arg(frequency);
    const QString said
        = Analysis({ QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                     band + QLatin1Char(',') + band + QStringLiteral(",volumedetect") },
                   path);
    static const QRegularExpression mean(QStringLiteral("mean_volume: *(-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch m = mean.match(said);
    if (!m.hasMatch())
        return -1000;
    return m.captured(1) == QLatin1String("-inf") ? -999 : m.captured(1).toDouble();
}

int ToneHeard(const QString &path, const QList<int> &tones)
{
    QList<double> levels;
    for (const int tone : tones)
        levels << ToneLevel(path, tone);
    for (qsizetype i = 0; i < tones.size(); ++i) {
        if (levels.at(i) < -200)
            continue;
        bool louder = true;
        for (qsizetype j = 0; j < tones.size(); ++j)
            if (j != i && levels.at(i) < levels.at(j) + 20)
                louder = false;
        if (louder)
            return tones.at(i);
    }
    return 0;
}

QList<TCue> FrenchCues()
{
    return { { 1.0, 2.0, QStringLiteral("Bonjour à tous") },
             { 4.0, 5.0, QStringLiteral("Deuxième réplique") },
             { 6.0, 7.0, QStringLiteral("La fin, déjà") } };
}

QList<TCue> EnglishCues()
{
    return { { 2.5, 3.5, QStringLiteral("Hello there") } };
}

bool MakeTextSubtitlesClip(const QString &path, int seconds, bool englishFirst)
{
    QTemporaryDir dir;
    const QString french = dir.filePath(QStringLiteral("fre.srt"));
    const QString english = dir.filePath(QStringLiteral("eng.srt"));
    if (!dir.isValid() || !WriteSrt(french, FrenchCues()) || !WriteSrt(english, EnglishCues()))
        return false;
    const bool mp4
        = QFileInfo(path).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0;
    QStringList argv = EncoderCall();
    argv << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds)
         << QStringLiteral("-i") << FileArgument(french) << QStringLiteral("-i")
         << FileArgument(english) << QStringLiteral("-map") << QStringLiteral("0")
         << QStringLiteral("-map") << (englishFirst ? QStringLiteral("2") : QStringLiteral("1"))
         << QStringLiteral("-map") << (englishFirst ? QStringLiteral("1") : QStringLiteral("2"))
         << QStringLiteral("-metadata:s:s:0")
         << (englishFirst ? QStringLiteral("language=eng") : QStringLiteral("language=fre"))
         << QStringLiteral("-metadata:s:s:1")
         << (englishFirst ? QStringLiteral("language=fre") : QStringLiteral("language=eng"))
         << QStringLiteral("-disposition:s") << QStringLiteral("0") << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
         << QStringLiteral("-c:s") << (mp4 ? QStringLiteral("mov_text") : QStringLiteral("srt"))
         << FileArgument(path);
    return Made(argv, path);
}

QList<TCue> ReadWebVtt(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot open ") + path;
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList blocks = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // The signature, alone or followed by a space or a tab and a comment.
    static const QRegularExpression signature(QStringLiteral("^WEBVTT([ \\t][^\\n]*)?(\\n|$)"));
    if (blocks.isEmpty() || !signature.match(blocks.first()).hasMatch()) {
        *problem = QStringLiteral("no WEBVTT signature");
        return {};
    }
    static const QRegularExpression timing(QStringLiteral("^([0-9:.]+) +--> +([0-9:.]+)( .*)?$"));
    QList<TCue> cues;
    for (qsizetype b = 1; b < blocks.size(); ++b) {
        QStringList lines = blocks.at(b).split(QLatin1Char('\n'));
        if (lines.first().startsWith(QLatin1String("NOTE"))
            || lines.first().startsWith(QLatin1String("STYLE")))
            continue;
        if (!lines.first().contains(QLatin1String("-->")))
            lines.removeFirst(); // the cue's identifier
        const QRegularExpressionMatch m = timing.match(lines.value(0));
        const double start = m.hasMatch() ? SecondsOf(m.captured(1)) : -1;
        const double end = m.hasMatch() ? SecondsOf(m.captured(2)) : -1;
        if (start < 0 || end < start) {
            *problem = QStringLiteral("a cue without valid times: ") + blocks.at(b);
            return {};
        }
        lines.removeFirst();
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the file's last line end
        cues << TCue { start, end, lines.join(QLatin1Char('\n')) };
    }
    return cues;
}

QByteArray PgsStream(const QSize &canvas, const QList<TPictureShow> &shows)
{
    QByteArray out;
    int number = 0;
    for (const TPictureShow &show : shows) {
        AppendSegment(&out, show.start, kComposition,
                      Composition(canvas, number++, true, &show.rect));
        AppendSegment(&out, show.start, kWindow, Window(show.rect));
        AppendSegment(&out, show.start, kPalette, Palette());
        AppendSegment(&out, show.start, kObject, RectangleObject(show.rect.size()));
        AppendSegment(&out, show.start, kEnd, {});
        // A composition without objects clears the window.
        AppendSegment(&out, show.end, kComposition, Composition(canvas, number++, false, nullptr));
        AppendSegment(&out, show.end, kWindow, Window(show.rect));
        AppendSegment(&out, show.end, kEnd, {});
    }
    return out;
}

QList<TPictureShow> PictureShows()
{
    return { { 2.0, 4.0, QRect(400, 260, 160, 60) }, { 5.0, 6.0, QRect(40, 40, 100, 50) } };
}

bool MakePictureSubtitlesClip(const QString &path)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return false;
    const QString sup = dir.filePath(QStringLiteral("shows.sup"));
    {
        QFile file(sup);
        const QByteArray stream = PgsStream(QSize(640, 360), PictureShows());
        if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size())
            return false;
    }
    QStringList argv = EncoderCall();
    argv << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("color=c=0x303030:size=640x360:rate=25:duration=8")
         << QStringLiteral("-f") << QStringLiteral("sup") << QStringLiteral("-i")
         << FileArgument(sup) << QStringLiteral("-map") << QStringLiteral("0")
         << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-metadata:s:s:0")
         << QStringLiteral("language=fre") << QStringLiteral("-c:v") << QStringLiteral("libx264")
         << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-c:s")
         << QStringLiteral("copy")
         // The subtitles' own times: by default each input's first time would become 0.
         << QStringLiteral("-copyts") << QStringLiteral("-f") << QStringLiteral("matroska")
         << FileArgument(path);
    return Made(argv, path);
}

QRect LetterboxedPicture(int rotation)
{
    return rotation == 90 ? QRect(0, 96, 360, 448) : QRect(0, 44, 640, 272);
}

bool MakeLetterboxedClip(const QString &path, int rotation)
{
    const bool turned = rotation == 90;
    // The coded picture: turned clockwise for showing, its columns become the shown rows.
    const QRect shown = LetterboxedPicture(rotation);
    const QRect picture
        = turned ? QRect(shown.y(), shown.x(), shown.height(), shown.width()) : shown;
    const QString unturned = turned ? path + QStringLiteral(".unturned.mp4") : path;
    QStringList argv = EncoderCall();
    argv << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=4,pad=640:360:%3:%4:black")
                .arg(picture.width())
                .arg(picture.height())
                .arg(picture.x())
                .arg(picture.y())
         << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=4")
         << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("veryfast") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << FileArgument(unturned);
    const bool coded = Made(argv, unturned);
    if (!coded || !turned)
        return coded;
    // FFmpeg 5.1's MP4 writer reads its "rotate" tag counter-clockwise (as Clip.cpp says): 270
    // shows the picture turned 90 clockwise.
    QStringList copy = EncoderCall();
    copy << QStringLiteral("-i") << FileArgument(unturned) << QStringLiteral("-map")
         << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy")
         << QStringLiteral("-metadata:s:v:0") << QStringLiteral("rotate=270") << FileArgument(path);
    const bool made = Made(copy, path);
    QFile::remove(unturned);
    return made;
}

QRect DetectedPicture(const QString &path)
{
    const QString said = Analysis({ QStringLiteral("-an"), QStringLiteral("-vf"),
                                    QStringLiteral("cropdetect=limit=24:round=2:reset=0") },
                                  path);
    static const QRegularExpression crop(QStringLiteral("crop=(\\d+):(\\d+):(\\d+):(\\d+)"));
    QRect found;
    for (QRegularExpressionMatchIterator i = crop.globalMatch(said); i.hasNext();) {
        const QRegularExpressionMatch m = i.next();
        found = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                      m.captured(2).toInt());
    }
    return found;
}

double TGreyPicture::MeanIn(const QRect &rect) const
{
    const QRect inside = rect.intersected(QRect(QPoint(0, 0), size));
    if (!IsValid() || inside.isEmpty())
        return -1;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            sum += static_cast<unsigned char>(pixels.at(y * size.width() + x));
    return sum / (double(inside.width()) * inside.height());
}

TGreyPicture GreyPictureAt(const QString &path, double seconds, const QSize &size)
{
    TGreyPicture picture;
    picture.pixels
        = GreyPictures(path, size, { QStringLiteral("-ss"), QString::number(seconds, 'f', 3) }, 1);
    picture.size = size;
    if (!picture.IsValid())
        return {};
    return picture;
}

double MeanDifference(const TGreyPicture &a, const TGreyPicture &b, const QRect &rect)
{
    if (!a.IsValid() || !b.IsValid() || a.size != b.size)
        return -1;
    const QRect inside = rect.intersected(QRect(QPoint(0, 0), a.size));
    if (inside.isEmpty())
        return -1;
    double sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int at = y * a.size.width() + x;
            sum += std::abs(int(static_cast<unsigned char>(a.pixels.at(at)))
                            - int(static_cast<unsigned char>(b.pixels.at(at))));
        }
    return sum / (double(inside.width()) * inside.height());
}
