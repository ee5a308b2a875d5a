/*
 * Turns the record of an ended job into the text of its error box, an empty text meaning success.
 * The cases are tried in order and the first that fits returns: a stop, a clean exit, a recorded
 * error line, then the way the encoder ended. A stop therefore wins even over exit code 0.
 */
#include "UJobOutcome.h"

#include "UProgress.h"

#include <QFileInfo>

QString JobOutcomeText(const TJobEnd &end)
{
    if (end.stopped) {
        const QString head = end.recordedError.isEmpty() ? QStringLiteral("Arrêt par utilisateur")
                                                         : end.recordedError;
        QString fate;
        const QString name = QFileInfo(end.partialOutput).fileName();
        // Ends the sentence either way: "/tmp/a.mp4" gives " : a.mp4", an empty path gives just a
        // full stop.
        const QString where = name.isEmpty() ? QStringLiteral(".") : QStringLiteral(" : ") + name;
        // A length of 0 is a known one and is shown; only a negative one drops the brackets.
        if (end.partialKept && end.partialSeconds >= 0)
            fate = QStringLiteral("La vidéo partielle (%1) est gardée%2")
                       .arg(FormatTimeLeft(end.partialSeconds), where);
        else if (end.partialKept)
            fate = QStringLiteral("La vidéo partielle est gardée%1").arg(where);
        else if (end.outputExists)
            fate = QStringLiteral("La vidéo partielle n'a pas été gardée ; le fichier existant est "
                                  "intact.");
        else
            fate = QStringLiteral("Aucune vidéo n'a été gardée.");
        return head + QLatin1Char('\n') + fate;
    }
    if (end.run.kind == TRunOutcome::Kind::Exited && end.run.code == 0) {
        if (!end.outputExists) // e.g. its folder was removed while the encoder wrote
            return QStringLiteral("La conversion a échoué : fichier de sortie absent : ")
                + end.output;
        return QString();
    }
    if (!end.recordedError.isEmpty())
        return end.recordedError;
    QString text;
    // Exited can only carry a non-zero code here, since code 0 has returned above.
    switch (end.run.kind) {
    case TRunOutcome::Kind::NotStarted:
        text = QStringLiteral("Impossible de lancer le programme de conversion ") + end.convertExe;
        break;
    case TRunOutcome::Kind::Signaled:
        text = QStringLiteral("La conversion a échoué : le programme de conversion a été arrêté.");
        break;
    case TRunOutcome::Kind::Exited:
        text = QStringLiteral("La conversion a échoué (code %1).").arg(end.run.code);
        break;
    }
    if (!end.lastEncoderLine.isEmpty())
        text += QLatin1Char('\n') + end.lastEncoderLine;
    return text;
}
