#pragma once

// The user's actions as the exerciser performs them: one line of text each, so that a sequence
// can be printed, saved and replayed in a fresh process, and made shorter by dropping lines.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TAction
{
    int delayMs = 0; // wait before the action, counted from the start of the one before
    QString verb; // "type", "choose", "drop", "click", "close", "combo", "spin", "button",
                  // "size" ("size TEXT tab|enter|stay": typed in the size box), "key", "kill",
                  // "outdir", "copy", "tools" ("tools MS": another copy's start in this
                  // process, its tool session, closed MS later), "wait", "stop" ("stop
                  // click|close MS": MS after the job's first progress, a stop by the button
                  // or by a close), "disk" ("disk fill KB": the output folder's disk filled
                  // but KB; "disk free": the filling file removed)
    QStringList args; // plain tokens (see World.h for the path keys; "many" names three clips,
                      // a batch; "key no" answers a question's Non)
};

// "350 type in long": the delay, the verb and the arguments, each argument percent-encoded so
// that a line never holds a space of its own.
QString ActionText(const TAction &action);
// The action a line gives, or false when the line is not one.
bool ParseAction(const QString &line, TAction *action);

QString SequenceText(const QList<TAction> &actions);
// The actions of a text written by SequenceText; lines that are empty or start with '#' are
// passed over. False when a line is not an action.
bool ParseSequence(const QString &text, QList<TAction> *actions);

// count actions drawn from seed. The draw follows a rough guess of where the user is (main
// window, options dialog, about box, a job running) so that most actions reach something;
// each action still acts on whatever is on screen when it runs.
QList<TAction> GenerateActions(std::uint64_t seed, int count);
