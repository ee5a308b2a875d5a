/*
 * Makes synthetic reference clips with ffmpeg and scores an encoded file against its source by
 * SSIM. Picture and sound are written as filter graph text whose final outputs are labelled [v]
 * and [a]; MakeFile maps those labels, so a graph builder and MakeFile must agree on them. A clip
 * is made on first request, kept in a folder named after the recipe version, and handed back from
 * there afterwards. The picture and sound sources run without end and are cut by MakeFile's
 * duration. Scoring first probes the output, because its frame rate and size decide how the source
 * is resampled for comparison.
 */
#include "QualityClips.h"

#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

// Raised whenever a recipe below changes, so that no clip of an older recipe is measured.
const char kRecipeVersion[] = "quality-v2";
// Where this font is absent the text panel is left out, so the picture differs from one made where
// it is present.
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QString Encoder()
{
    return QStringLiteral("ffmpeg");
}

// A finely detailed still picture of 2560 x 1440 (a deep view of the Mandelbrot set, a panel of
// small text, a fixed grain), repeated at rate: what the detail, grain, fast and portrait
// clips cut their picture from.
QString DetailedPicture(int rate)
{
    QString chain = QStringLiteral("mandelbrot=s=2560x1440:r=%1:start_x=-0.743643887037151:"
                                   "start_y=0.131825904205330:start_scale=0.012:end_scale=0.012:"
                                   "maxiter=300:inner=period")
                        .arg(rate);
    if (QFileInfo::exists(QString::fromLatin1(kFont))) {
        // Text is the detail encoders blur first; lines of it in small type.
        chain += QStringLiteral(",drawbox=x=300:y=900:w=1500:h=420:color=0xf0f0e8:t=fill");
        // Line tops run from 912 to 912 + 11 * 34 = 1286, so 22-pixel type stays inside the panel,
        // which ends at 900 + 420 = 1320.
        for (int line = 0; line < 12; ++line)
            chain += QStringLiteral(",drawtext=fontfile=%1:fontsize=22:fontcolor=0x202020:x=320:"
                                    "y=%2:text='Ligne %3 du texte fin que le pan fait glisser "
                                    "lentement devant la camera - 0123456789 abcdefghijklmnop'")
                         .arg(QString::fromLatin1(kFont))
                         .arg(912 + line * 34)
                         .arg(line + 1);
    }
    // The costly fractal, text and grain are drawn for one frame only, which is then looped
    // without end. The noise comes before the trim, so it is part of the still and moves with it.
    // setpts then stamps frame N at N / rate seconds: frame 45 at rate 30 falls at 1.5 s.
    chain += QStringLiteral(",noise=alls=8:all_seed=5,trim=end_frame=1,loop=loop=-1:size=1,"
                            "setpts=N/(%1*TB)")
                 .arg(rate);
    return chain;
}

// A still room, a head and shoulders that sway a little, a mouth that opens as it speaks.
QString TalkPicture()
{
    // The sway reaches at most 14 + 5 = 19 pixels and the nod 5. Head and mouth share both so that
    // they move as one, while the torso takes half the sway.
    const QString sway = QStringLiteral("(14*sin(2*PI*0.23*t)+5*sin(2*PI*0.71*t))");
    const QString nod = QStringLiteral("(5*sin(2*PI*0.37*t))");
    // The parts are centred on x = 640: torso 360 + 280, head 490 + 150, mouth 600 + 40. The head
    // needs yuva420p because geq cuts it to an ellipse through the alpha plane, 255 inside and 0
    // outside. Its per-pixel expressions run for one frame, which is then looped. The overlay
    // order puts the head over the torso and the mouth over the head.
    return QStringLiteral(
               "gradients=s=1280x720:r=30:c0=0x304050:c1=0x90806c:x0=0:y0=0:x1=1280:y1=720:n=2:"
               "speed=0.00001:seed=11,format=yuv420p,"
               "drawbox=x=80:y=90:w=260:h=180:color=0x6a5040:t=14,"
               "drawbox=x=960:y=60:w=220:h=300:color=0x404a38:t=fill,"
               "noise=alls=10:all_seed=5,gblur=sigma=1.2,trim=end_frame=1,"
               "loop=loop=-1:size=1,setpts=N/(30*TB)[bg];"
               "color=c=0x2a3550:s=560x300:r=30[torso];"
               "color=c=0xc08a6a:s=300x400:r=30,format=yuva420p,"
               "drawbox=x=90:y=140:w=34:h=14:color=0x202020:t=fill,"
               "drawbox=x=176:y=140:w=34:h=14:color=0x202020:t=fill,"
               "geq=lum='p(X,Y)+14*sin(X/6)*sin(Y/9)':cb='p(X,Y)':cr='p(X,Y)':"
               "a='255*lte(pow((X-150)/150,2)+pow((Y-200)/200,2),1)',trim=end_frame=1,"
               "loop=loop=-1:size=1,setpts=N/(30*TB)[head];"
               "color=c=0x501818:s=80x22:r=30[mouth];"
               "[bg][torso]overlay=x='360+0.5*%1':y=440[b1];"
               "[b1][head]overlay=x='490+%1':y='110+%2'[b2];"
               "[b2][mouth]overlay=x='600+%1':y='400+%2':"
               "enable='gt(sin(2*PI*3.1*t)+sin(2*PI*1.3*t),0.3)'[v]")
        .arg(sway, nod);
}

// Motion comes from sliding a crop window over the still, so x and y must stay within the picture
// less the window. Fast, for instance, spans x 0 to 1280 and y 60 to 660, where 1280 and 720 are
// the limits.
QString PictureGraph(TQualityClip clip)
{
    switch (clip) {
    case TQualityClip::Talk:
        return TalkPicture();
    case TQualityClip::Detail:
        // At t = 0 the window covers y 200 to 920 and shows only the top edge of the text panel at
        // 900; by t = 10 it reaches 1040 and several lines are in view.
        return DetailedPicture(30) + QStringLiteral(",crop=1280:720:x='300+30*t':y='200+12*t'[v]");
    case TQualityClip::Grain:
        // The blur must precede the noise: it softens the still, while the grain added afterwards
        // stays sharp and, through the t flag, changes from frame to frame.
        return DetailedPicture(30)
            + QStringLiteral(",crop=1280:720:x='700+8*t':y=400,gblur=sigma=2.5,"
                             "noise=alls=24:allf=t+u:all_seed=9[v]");
    case TQualityClip::Fast:
        return DetailedPicture(60)
            + QStringLiteral(",crop=1280:720:x='640+640*sin(1.6*t)':y='360+300*sin(0.9*t)'[v]");
    case TQualityClip::Portrait:
        // Here the window is 1280 high, leaving y only 0 to 160; the two sines keep it between 42
        // and 118.
        return DetailedPicture(30)
            + QStringLiteral(
                   ",crop=720:1280:x='900+60*sin(0.9*t)+10*sin(7.3*t)':"
                   "y='80+30*sin(1.3*t)+8*sin(6.1*t)',noise=alls=5:allf=t:all_seed=13[v]");
    }
    return {};
}

// A voice: a pitch that wanders around 130 Hz with its harmonics shaped by three formants,
// syllables about four a second with pauses, and hissed consonants.
QString SpeechGraph()
{
    // This is the pitch already integrated, since a varying frequency cannot simply be multiplied
    // by t. Its derivative over 2*PI is 130 + 25*sin(2*PI*0.9*t) + 10*sin(2*PI*2.3*t), so the
    // pitch moves between about 95 and 165 Hz.
    const QString phase = QStringLiteral("(2*PI*130*t-27.8*cos(2*PI*0.9*t)-4.35*cos(2*PI*2.3*t))");
    QStringList harmonics;
    double total = 0;
    for (int k = 1; k <= 24; ++k) {
        const double f = 130.0 * k;
        // The formants sit at 500, 1500 and 2500 Hz, and the 0.03 floor keeps each harmonic
        // present. For k = 4, f = 520 gives about 1.03; for k = 24, f = 3120 gives about 0.09.
        const double w = std::exp(-std::pow((f - 500) / 300, 2))
            + 0.6 * std::exp(-std::pow((f - 1500) / 400, 2))
            + 0.3 * std::exp(-std::pow((f - 2500) / 500, 2)) + 0.03;
        total += w;
        harmonics << QStringLiteral("%1*sin(%2*%3)").arg(w, 0, 'f', 4).arg(k).arg(phase);
    }
    // max() turns the negative half of the syllable wave into silence, and the gt() gate adds the
    // longer pauses, about 1.3 s in each 4.35 s cycle.
    const QString envelope = QStringLiteral(
        "max(0,0.6*sin(2*PI*3.7*t)+0.5*sin(2*PI*1.1*t+1))*gt(sin(2*PI*0.23*t),-0.6)");
    // Dividing by the sum of the weights bounds the voice at 0.6 * 1.1 = 0.66 however the
    // harmonics line up; normalize=0 then adds the hiss without rescaling either input. The quotes
    // keep the commas of the expressions from being read as filter separators, and eval=frame is
    // needed for the hiss gate to follow t.
    return QStringLiteral("aevalsrc=exprs='%1*%2*(%3)':s=48000:c=mono[voiced];"
                          "anoisesrc=color=white:seed=4:amplitude=0.15:sample_rate=48000,"
                          "highpass=f=3500,volume='gt(sin(2*PI*1.7*t+1),0.85)':eval=frame[hiss];"
                          "[voiced][hiss]amix=inputs=2:normalize=0[a]")
        .arg(0.6 / total, 0, 'f', 5)
        .arg(envelope, harmonics.join(QLatin1Char('+')));
}

// Music: chords that change every 2.5 s over their bass, plucked in eighths, the chord's tones
// spread across the two channels, and a hi-hat on every quarter of a second.
QString MusicGraph()
{
    // Picks the bass note from the time: at t = 6, floor(6 / 2.5) = 2 gives 130.81 Hz. The
    // sequence repeats every 10 s.
    const QString root
        = QStringLiteral("if(eq(mod(floor(t/2.5),4),0),110,if(eq(mod(floor(t/2.5),4),1),87.31,"
                         "if(eq(mod(floor(t/2.5),4),2),130.81,98)))");
    // Builds one chord tone as eight partials at ratio times the root, the k-th weakened to 1/k,
    // so a tone never exceeds about 2.72.
    auto tone = [&](double ratio) {
        QStringList partials;
        for (int k = 1; k <= 8; ++k)
            partials << QStringLiteral("sin(2*PI*%1*%2*(%3)*t)/%1").arg(k).arg(ratio).arg(root);
        return QStringLiteral("(") + partials.join(QLatin1Char('+')) + QStringLiteral(")");
    };
    // Restarts at 1 every 0.3125 s and decays to about 0.39 before the next pluck.
    const QString pluck = QStringLiteral("exp(-3*mod(t,0.3125))");
    const QString bass = QStringLiteral("sin(2*PI*(%1)*t)").arg(root);
    // Ratios 2, 2.5 and 3 form a major triad an octave above the bass. The channels swap the
    // weights of the outer tones, 0.6 and 0.2, and hold the bass equal; each peaks below 0.56,
    // leaving room for the hat.
    const QString left = QStringLiteral("0.12*%1*(0.6*%2+0.3*%3+0.2*%4)+0.2*%5")
                             .arg(pluck, tone(2), tone(2.5), tone(3), bass);
    const QString right = QStringLiteral("0.12*%1*(0.2*%2+0.3*%3+0.6*%4)+0.2*%5")
                              .arg(pluck, tone(2), tone(2.5), tone(3), bass);
    return QStringLiteral("aevalsrc=exprs='%1|%2':s=48000:c=stereo[tones];"
                          "anoisesrc=color=white:seed=7:amplitude=0.12:sample_rate=48000,"
                          "highpass=f=7000,volume='lt(mod(t,0.25),0.03)':eval=frame,"
                          "aformat=channel_layouts=stereo[hat];"
                          "[tones][hat]amix=inputs=2:normalize=0[a]")
        .arg(left, right);
}

bool SoundIsSpeech(TQualityClip clip)
{
    return clip == TQualityClip::Talk || clip == TQualityClip::Portrait;
}

// Runs the encoder's graph into path through a temporary file beside it, so that a stopped run
// never leaves a clip that looks made.
bool MakeFile(const QString &path, const QString &graph, bool video)
{
    // An existing file is taken as it is, without comparing its graph, which is why a changed
    // recipe needs a new version folder.
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).path());
    // Lying in the same folder, the part file can be renamed into place without a copy; -y lets a
    // leftover one be overwritten.
    const QString part = path + QStringLiteral(".part.mov");
    QStringList argv { Encoder(),
                       QStringLiteral("-hide_banner"),
                       QStringLiteral("-nostdin"),
                       QStringLiteral("-v"),
                       QStringLiteral("error"),
                       QStringLiteral("-y"),
                       QStringLiteral("-filter_complex"),
                       graph };
    // Sound-only graphs have no [v] to map. The low CRF keeps the clip close to the drawn picture,
    // since it serves as the source for later encodes.
    if (video)
        argv << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-c:v")
             << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
             << QStringLiteral("-crf") << QStringLiteral("10") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
    // The sound is stored as uncompressed PCM, and -t is what ends the endless graph.
    argv << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s16le") << QStringLiteral("-t")
         << QString::number(kQualityClipSeconds) << QStringLiteral("-f") << QStringLiteral("mov")
         << part;
    const TToolRun run = RunTool(argv);
    if (!run.ended) {
        QFile::remove(part);
        qWarning("clip %s not made: %s", qPrintable(path), run.err.constData());
        return false;
    }
    // The final name appears only once the encode has succeeded. QFile::rename does not replace an
    // existing file, so it reports failure if path has appeared meanwhile.
    return QFile::rename(part, path);
}

} // namespace

// Size and rate are stated by hand and must match the crop and rate in PictureGraph; the name
// becomes the file name.
QList<TQualityClipFacts> QualityClips()
{
    return {
        { TQualityClip::Talk, "talk", { 1280, 720 }, 30 },
        { TQualityClip::Detail, "detail", { 1280, 720 }, 30 },
        { TQualityClip::Grain, "grain", { 1280, 720 }, 30 },
        { TQualityClip::Fast, "fast60", { 1280, 720 }, 60 },
        { TQualityClip::Portrait, "portrait", { 720, 1280 }, 30 },
    };
}

// The reference points into a static list and stays valid while the program runs. A clip without
// an entry yields the first one.
const TQualityClipFacts &QualityClipFactsOf(TQualityClip clip)
{
    static const QList<TQualityClipFacts> clips = QualityClips();
    for (const TQualityClipFacts &facts : clips)
        if (facts.clip == clip)
            return facts;
    return clips.front();
}

// The version is appended to the overriding folder too, so recipes stay apart there as well.
QString QualityClipFolder()
{
    QString base = qEnvironmentVariable("MOVARIN_BENCH_CACHE");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/movarin-bench");
    return base + QLatin1Char('/') + QString::fromLatin1(kRecipeVersion);
}

// Joins one picture chain and one sound chain with a semicolon into a single graph. Returns a null
// string when the clip could not be made.
QString QualityClipPath(TQualityClip clip)
{
    const QString path = QualityClipFolder() + QLatin1Char('/')
        + QString::fromLatin1(QualityClipFactsOf(clip).name) + QStringLiteral(".mov");
    const QString graph = PictureGraph(clip) + QLatin1Char(';')
        + (SoundIsSpeech(clip) ? SpeechGraph() : MusicGraph());
    return MakeFile(path, graph, true) ? path : QString();
}

QString SpeechSoundPath()
{
    const QString path = QualityClipFolder() + QStringLiteral("/speech.mov");
    return MakeFile(path, SpeechGraph(), false) ? path : QString();
}

QString MusicSoundPath()
{
    const QString path = QualityClipFolder() + QStringLiteral("/music.mov");
    return MakeFile(path, MusicGraph(), false) ? path : QString();
}

std::optional<TVideoShape> ProbeVideoShape(const QString &path)
{
    const TToolRun run = RunTool(
        { QStringLiteral("ffprobe"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
          QStringLiteral("stream=width,height,r_frame_rate:format=duration"), QStringLiteral("-of"),
          QStringLiteral("default=nw=1"), path },
        60000);
    if (!run.ended)
        return std::nullopt;
    // ffprobe prints one key=value pair per line, so the order of the fields does not matter and
    // unknown keys are passed over.
    TVideoShape shape;
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("width"))
            shape.size.setWidth(value.toInt());
        else if (key == QLatin1String("height"))
            shape.size.setHeight(value.toInt());
        else if (key == QLatin1String("duration"))
            shape.seconds = value.toDouble();
        else if (key == QLatin1String("r_frame_rate") && value.contains(QLatin1Char('/'))) {
            // The fraction is kept as text because it is exact: 30000/1001 would lose precision as
            // 29.97. The scoring graph reuses it. A zero denominator is replaced by 1, so 0/0
            // becomes a rate of 0 and is refused below.
            shape.rate = value;
            const double over = value.section(QLatin1Char('/'), 1, 1).toDouble();
            shape.frameRate
                = value.section(QLatin1Char('/'), 0, 0).toDouble() / (over > 0 ? over : 1);
        }
    }
    // Size and rate are required; a missing duration does not fail the probe.
    if (shape.size.isEmpty() || shape.frameRate <= 0)
        return std::nullopt;
    return shape;
}

// Returns the combined SSIM of all planes, 1 meaning identical, or nothing if the probe, the run
// or the parsing fails. An empty compareAt compares at the output's own size.
std::optional<double> SsimAgainstSource(const QString &output, const QString &source,
                                        QSize compareAt, const QString &cpus)
{
    const std::optional<TVideoShape> shape = ProbeVideoShape(output);
    if (!shape)
        return std::nullopt;
    const QSize at = compareAt.isEmpty() ? shape->size : compareAt;
    const QString scale = QStringLiteral("scale=%1:%2:flags=bicubic,format=yuv420p")
                              .arg(at.width())
                              .arg(at.height());
    // The source's pictures at the output's rate, taken as the encoder's -r takes them; then
    // both counted picture by picture, since a container's rounded times (FLV's and WebM's
    // milliseconds) would pair a picture with the source's one before.
    const QString rate = shape->rate;
    // The time base becomes one frame, the rate turned over: 30000/1001 gives 1001/30000, so
    // picture N of either stream gets time stamp N exactly.
    const QString count
        = QStringLiteral("settb=%1/%2,setpts=N")
              .arg(rate.section(QLatin1Char('/'), 1, 1), rate.section(QLatin1Char('/'), 0, 0));
    // ssim needs both inputs in the same size and pixel format. The source is therefore always
    // scaled, the output only when compareAt asks for another size.
    const QString graph = QStringLiteral("[1:v]fps=%1,%2,%3[ref];[0:v]%4,%3[out];[out][ref]ssim")
                              .arg(rate, scale, count,
                                   compareAt.isEmpty() ? QStringLiteral("format=yuv420p") : scale);
    const TToolRun run
        = RunToolOn(cpus,
                    { Encoder(), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                      QStringLiteral("-nostats"), QStringLiteral("-i"), output,
                      QStringLiteral("-i"), source, QStringLiteral("-filter_complex"), graph,
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
    // The ssim filter writes its summary to the log on stderr, so this run must not lower the log
    // level as MakeFile does.
    static const QRegularExpression all(QStringLiteral("All:([0-9.]+)"));
    const QRegularExpressionMatch match = all.match(QString::fromUtf8(run.err));
    if (!run.ended || !match.hasMatch()) {
        qWarning("no SSIM for %s: %s", qPrintable(output), run.err.right(400).constData());
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}
