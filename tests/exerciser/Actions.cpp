#include "Actions.h"

#include <QUrl>

#include <random>

namespace {

// An empty argument is written as this token (percent-encoding writes a real "" as %22%22): as
// nothing at all it would be lost at the end of a line, whose blanks are trimmed.
const QString kEmptyArgument = QStringLiteral("\"\"");

} // namespace

QString ActionText(const TAction &action)
{
    QStringList parts { QString::number(action.delayMs), action.verb };
    for (const QString &arg : action.args)
        parts << (arg.isEmpty() ? kEmptyArgument
                                : QString::fromLatin1(QUrl::toPercentEncoding(arg)));
    return parts.join(QLatin1Char(' '));
}

bool ParseAction(const QString &line, TAction *action)
{
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() < 2)
        return false;
    bool ok = false;
    TAction parsed;
    parsed.delayMs = parts[0].toInt(&ok);
    if (!ok || parsed.delayMs < 0 || parts[1].isEmpty())
        return false;
    parsed.verb = parts[1];
    for (qsizetype i = 2; i < parts.size(); ++i)
        parsed.args << (parts[i] == kEmptyArgument
                            ? QString()
                            : QUrl::fromPercentEncoding(parts[i].toLatin1()));
    *action = parsed;
    return true;
}

QString SequenceText(const QList<TAction> &actions)
{
    QString text;
    for (const TAction &action : actions)
        text += ActionText(action) + QLatin1Char('\n');
    return text;
}

bool ParseSequence(const QString &text, QList<TAction> *actions)
{
    QList<TAction> parsed;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        TAction action;
        if (!ParseAction(line, &action))
            return false;
        parsed << action;
    }
    *actions = parsed;
    return true;
}

namespace {

// Where the user probably is when the next action is drawn.
enum class Place { Main, Options, About, Job };

class Draw
{
public:
    explicit Draw(std::uint64_t seed)
        : m_random(seed)
    { }

    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    template<typename T> const T &Pick(const QList<T> &list)
    {
        return list[Int(0, int(list.size()) - 1)];
    }
    // A human pause: mostly short, now and then long.
    int Pause()
    {
        const int kind = Int(0, 9);
        return kind < 6 ? Int(20, 300) : kind < 9 ? Int(300, 1200) : Int(1200, 3000);
    }

private:
    std::mt19937_64 m_random;
};

// Mostly real clips, the long one most: its job lasts long enough for what happens meanwhile.
const QList<QString> kInputKeys
    = { "short", "long",    "long",   "long",        "mute",  "odd",  "oldflv", "noise",
        "empty", "missing", "folder", "relative-in", "clear", "long", "short" };
const QList<QString> kOutputKeys
    = { "out-new",     "out-new",      "out-existing", "out-ro-existing",  "out-ro-new",
        "out-missing", "out-relative", "out-folder",   "out-folder-slash", "out-same",
        "out-dash",    "out-mp4",      "out-webm",     "out-colon",        "clear" };
// "many": three clips (a batch); "many-missing": two clips and a missing file (refused).
const QList<QString> kDropKeys = { "short",  "long", "mute", "odd",          "noise", "missing",
                                   "folder", "many", "many", "many-missing", "remote" };
const QList<QString> kSpinValues
    = { "320",  "0",           "-100",        "",  "-",  "abc", "12a", "2147483647", "161", "4096",
        "4097", "-2147483648", "99999999999", "1", "240" };
const QList<QString> kCombos = { "FrameRate", "SoundRate", "BitRate", "Format", "MaxSize" };
// Sizes typed in the size box: the list's, the ends of the range, and texts that are no size.
const QList<QString> kSizeTexts = { "8", "10", "16",   "25", "50",  "100",  "1",   "4000",
                                    "0", "",   "12.5", "-3", "abc", "4001", "007", "12" };
// Sizes that keep a job in size mode short and its outcome known.
const QList<QString> kSmallSizes = { "8", "10", "16", "25", "50" };
// Small pictures: the real encodes stay short.
const QList<QString> kSmallWidths = { "160", "176", "240", "320" };
const QList<QString> kSmallHeights = { "120", "144", "180", "240" };

TAction Make(int delay, const QString &verb, const QStringList &args = {})
{
    TAction action;
    action.delayMs = delay;
    action.verb = verb;
    action.args = args;
    return action;
}

TAction MainAction(Draw &draw, Place *place)
{
    const int roll = draw.Int(0, 99);
    const int pause = draw.Pause();
    if (roll < 14)
        return Make(pause, "type", { "in", draw.Pick(kInputKeys) });
    if (roll < 24)
        return Make(pause, "type", { "out", draw.Pick(kOutputKeys) });
    if (roll < 34) {
        const bool input = draw.Chance(0.6);
        // A batch ("many") is chosen in the open dialog about as often as a single clip.
        const QString key = draw.Chance(0.15) ? QStringLiteral("cancel")
            : input && draw.Chance(0.45)      ? QStringLiteral("many")
            : input                           ? draw.Pick(kInputKeys)
                                              : draw.Pick(kOutputKeys);
        return Make(pause, "choose", { input ? "in" : "out", key });
    }
    if (roll < 42)
        return Make(pause, "drop", { draw.Pick(kDropKeys) });
    if (roll < 64) {
        *place = Place::Job;
        return Make(pause, "click", { "convert" });
    }
    if (roll < 67)
        return Make(pause, "click", { "show" });
    if (roll < 75) {
        *place = Place::Options;
        return Make(pause, "click", { "options" });
    }
    if (roll < 79) {
        *place = Place::About;
        return Make(pause, "click", { "about" });
    }
    if (roll < 85)
        return Make(pause, "key", { draw.Pick(QList<QString> { "enter", "esc", "tab", "no" }) });
    if (roll < 88)
        return Make(pause, "kill", { "player" });
    if (roll < 91)
        return Make(pause, "outdir", { draw.Chance(0.5) ? "remove" : "make" });
    if (roll < 94)
        return Make(pause, "copy", { QString::number(draw.Int(200, 3000)) });
    if (roll < 96)
        return Make(pause, "close", { "top" });
    if (roll < 97)
        return Make(pause, draw.Chance(0.5) ? "close" : "click",
                    { draw.Chance(0.5) ? "main" : "quit" });
    return Make(pause, "wait");
}

// A stop once the job has shown progress, at a random moment after it: mostly by the stop
// button, sometimes by closing the window (the job ends first, then the program).
TAction StopAction(Draw &draw, int delay)
{
    return Make(delay, "stop",
                { draw.Chance(0.8) ? "click" : "close", QString::number(draw.Int(0, 8) * 100) });
}

TAction JobAction(Draw &draw, Place *place)
{
    // A stop at a random moment of the job, or something else meanwhile.
    if (draw.Chance(0.25)) {
        *place = Place::Main;
        return StopAction(draw, draw.Int(0, 300));
    }
    const int roll = draw.Int(0, 99);
    const int moment = draw.Int(0, 4000);
    if (roll < 35) {
        // Sometimes convert again at once, while the stop is under way.
        if (draw.Chance(0.7))
            *place = Place::Main;
        return Make(moment, "click", { "convert" });
    }
    if (roll < 50)
        return Make(moment, "key", { draw.Pick(QList<QString> { "enter", "esc", "no" }) });
    if (roll < 60) {
        *place = Place::Main;
        return Make(moment, "kill", { "encoder" });
    }
    if (roll < 67) {
        *place = Place::Main;
        return Make(moment, "outdir", { "remove" });
    }
    if (roll < 72)
        return Make(moment, "copy", { QString::number(draw.Int(300, 3000)) });
    if (roll < 77)
        return Make(moment, "tools", { QString::number(draw.Int(300, 3000)) });
    if (roll < 80) {
        *place = Place::Main;
        return Make(moment, draw.Chance(0.5) ? "close" : "click",
                    { draw.Chance(0.5) ? "main" : "quit" });
    }
    if (roll < 86)
        return Make(moment, "drop", { draw.Pick(kDropKeys) });
    if (roll < 90)
        return Make(moment, "type", { "in", draw.Pick(kInputKeys) });
    *place = Place::Main;
    return Make(moment, "wait");
}

TAction OptionsAction(Draw &draw, Place *place)
{
    const int roll = draw.Int(0, 99);
    const int pause = draw.Pause();
    if (roll < 22)
        return Make(pause, "spin",
                    { draw.Chance(0.5) ? "Width" : "Height", draw.Pick(kSpinValues) });
    if (roll < 26)
        return Make(pause, "button", { "exact" }); // the exact size check box
    if (roll < 31) // the rate mode's radio buttons
        return Make(pause, "button", { draw.Chance(0.5) ? "bitrate" : "maxsize" });
    if (roll < 38)
        return Make(
            pause, "size",
            { draw.Pick(kSizeTexts), draw.Pick(QList<QString> { "tab", "enter", "stay" }) });
    if (roll < 55)
        return Make(pause, "combo", { draw.Pick(kCombos), QString::number(draw.Int(-4, 6)) });
    if (roll < 62)
        return Make(pause, "button", { "default" });
    *place = Place::Main;
    if (roll < 76)
        return Make(pause, "button", { "ok" });
    if (roll < 86)
        return Make(pause, "button", { "cancel" });
    if (roll < 93)
        return Make(pause, "key", { "esc" });
    return Make(pause, "close", { "top" });
}

// The output folder's disk fills, mostly while a job writes, to nothing or to a little room (an
// end that still fits, or not: an index written last); or the filling file goes.
TAction DiskAction(Draw &draw, Place place)
{
    const bool job = place == Place::Job;
    const int delay = job ? draw.Int(0, 1500) : draw.Pause();
    if (draw.Chance(job ? 0.2 : 0.4))
        return Make(delay, "disk", { "free" });
    return Make(delay, "disk",
                { "fill", draw.Pick(QList<QString> { "0", "0", "0", "16", "256", "1500" }) });
}

TAction AboutAction(Draw &draw, Place *place)
{
    const int roll = draw.Int(0, 99);
    *place = Place::Main;
    if (roll < 40)
        return Make(draw.Pause(), "button", { "about-ok" });
    if (roll < 70)
        return Make(draw.Pause(), "key", { draw.Chance(0.5) ? "esc" : "enter" });
    return Make(draw.Pause(), "close", { "top" });
}

} // namespace

QList<TAction> GenerateActions(std::uint64_t seed, int count)
{
    Draw draw(seed);
    // Drawn apart: the other actions, and so the sequences of the seeds in use, stay as they were
    // with a disk action put in now and then.
    Draw disk(seed ^ 0x6469736b66756c6cull);
    Place place = Place::Main;
    QList<TAction> actions;
    while (actions.size() < count) {
        if (disk.Chance(place == Place::Job ? 0.2 : 0.05))
            actions << DiskAction(disk, place);
        // An error box may be open whatever the guess: answer one now and then.
        if (draw.Chance(0.12)) {
            actions << Make(draw.Pause(), "key", { draw.Chance(0.6) ? "enter" : "esc" });
            continue;
        }
        switch (place) {
        case Place::Main:
            // Another format through the options, often with a small picture.
            if (draw.Chance(0.08)) {
                actions << Make(draw.Pause(), "click", { "options" })
                        << Make(draw.Pause(), "combo",
                                { "Format", QString::number(draw.Int(-2, 2)) });
                if (draw.Chance(0.7))
                    actions << Make(draw.Pause(), "spin", { "Width", draw.Pick(kSmallWidths) })
                            << Make(draw.Pause(), "spin", { "Height", draw.Pick(kSmallHeights) });
                // Now and then a maximum size instead of the bit rate, or back to the bit rate.
                const int rate = draw.Int(0, 9);
                if (rate < 2)
                    actions << Make(draw.Pause(), "button", { "maxsize" })
                            << Make(draw.Pause(), "size", { draw.Pick(kSmallSizes), "tab" });
                else if (rate < 3)
                    actions << Make(draw.Pause(), "button", { "bitrate" });
                actions << Make(draw.Pause(), "button", { "ok" });
                break;
            }
            // A batch: three clips chosen or dropped together, converted into the output
            // folder; the question for files already there is answered at once, or later.
            if (draw.Chance(0.1)) {
                actions << (draw.Chance(0.5) ? Make(draw.Pause(), "choose", { "in", "many" })
                                             : Make(draw.Pause(), "drop", { "many" }));
                actions << Make(draw.Pause(), "click", { "convert" });
                place = Place::Job;
                if (draw.Chance(0.5))
                    actions << Make(draw.Int(100, 600), "key",
                                    { draw.Pick(QList<QString> { "enter", "no", "esc" }) });
                if (draw.Chance(0.3)) {
                    actions << StopAction(draw, draw.Int(20, 200));
                    place = Place::Main;
                }
                break;
            }
            // What users do most: take a video, then convert it.
            if (draw.Chance(0.4)) {
                const QString clip = draw.Pick(
                    QList<QString> { "long", "long", "short", "mute", "odd", "oldflv", "noise" });
                const int how = draw.Int(0, 2);
                actions << (how == 0       ? Make(draw.Pause(), "choose", { "in", clip })
                                : how == 1 ? Make(draw.Pause(), "drop", { clip })
                                           : Make(draw.Pause(), "type", { "in", clip }));
                // Typing the video proposes no output: the user types that too. Now and then the
                // output is an earlier file, which a job's end must leave whole or replace with a
                // file that plays.
                if (how == 2 || draw.Chance(0.25))
                    actions << Make(
                        draw.Pause(), "type",
                        { "out",
                          how == 2 && draw.Chance(0.6) ? draw.Pick(kOutputKeys) : "out-existing" });
                actions << Make(draw.Pause(), "click", { "convert" });
                place = Place::Job;
                if (draw.Chance(0.4)) {
                    actions << StopAction(draw, draw.Int(20, 200));
                    place = Place::Main;
                }
                // The box that refuses the job or reports its end is read, then answered.
                if (draw.Chance(0.5)) {
                    actions << Make(draw.Int(1500, 4000), "key", { "enter" });
                    place = Place::Main;
                }
                break;
            }
            actions << MainAction(draw, &place);
            break;
        case Place::Job:
            actions << JobAction(draw, &place);
            break;
        case Place::Options:
            actions << OptionsAction(draw, &place);
            break;
        case Place::About:
            actions << AboutAction(draw, &place);
            break;
        }
    }
    return actions.mid(0, count);
}
