/*
 * Runs the encoder once through TAsyncRun, gathers its lines in a list shared by the handlers, and
 * answers with the joined text when Finished reports exit status 0, else with an empty one.
 */
#include "UEncoderListing.h"

#include "UAsyncRun.h"

#include <QStringList>
#include <QTimer>

#include <csignal>
#include <memory>

void AskEncoderListing(const QString &convertExe, QObject *owner, TListingAnswer answer,
                       int timeoutMs)
{
    auto *run = new TAsyncRun(owner);
    auto lines = std::make_shared<QStringList>();
    QObject::connect(run, &TAsyncRun::Line, run,
                     [lines](const QString &line) { lines->append(line); });
    QObject::connect(
        run, &TAsyncRun::Finished, run, [run, lines, answer](const TRunOutcome &outcome) {
            const bool good = outcome.kind == TRunOutcome::Kind::Exited && outcome.code == 0;
            run->deleteLater();
            answer(good ? lines->join(QLatin1Char('\n')) : QString());
        });
    auto *limit = new QTimer(run);
    limit->setSingleShot(true);
    // The timer never answers itself: the killed child ends as Signaled, so Finished gives the
    // empty text.
    QObject::connect(limit, &QTimer::timeout, run, [run] { run->Signal(SIGKILL); });
    if (!run->Start(QString(),
                    { convertExe, QStringLiteral("-hide_banner"), QStringLiteral("-encoders") })) {
        // A failed Start emits nothing, so the answer is queued here, after the caller has
        // returned.
        QTimer::singleShot(0, run, [run, answer] {
            run->deleteLater();
            answer(QString());
        });
        return;
    }
    limit->start(timeoutMs);
}
