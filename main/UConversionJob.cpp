#include "UConversionJob.h"

#include "UAsyncRun.h"
#include "UInputProperties.h"
#include "UJobProgress.h"
#include "UOutputFile.h"
#include "UProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

bool Exists(const QString &path)
{
    return !path.isEmpty() && access(QFile::encodeName(path).constData(), F_OK) == 0;
}

} // namespace

TConversionJob::TConversionJob(QString &errorText, QObject *parent)
    : QObject(parent)
    , m_error(errorText)
    , m_progress(std::make_unique<TJobProgress>())
    , m_stopTimer(new QTimer(this))
    , m_probeTimer(new QTimer(this))
{
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, &TConversionJob::OnStopTimer);
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        if (m_prober)
            m_prober->Signal(SIGKILL);
    });
}

TConversionJob::~TConversionJob()
{
    Abandon();
}

QString TConversionJob::Start(const TJobSpec &spec)
{
    Abandon();
    m_spec = spec;
    m_inputArgument = EncoderPathArgument(spec.input);
    m_lastEncoderLine.clear();
    m_error.clear();
    m_run = TRunOutcome();
    m_partialSeconds.reset();
    m_probeLines.clear();
    m_probeBytes = 0;
    m_probeFailed.clear();
    m_stopped = false;
    m_quiet = false;
    m_stopStep = 0;

    if (const QString refused = PrepareOutput(spec.output, spec.toolFolder); !refused.isEmpty())
        return refused;
    m_progress->Begin(GetFileSizeKB(spec.input));
    m_clock.start();
    if (spec.probeExe.isEmpty()) {
        m_phase = Phase::Encoding;
        StartEncoder(nullptr);
        return QString();
    }
    m_phase = Phase::ReadingInput;
    m_prober = std::make_unique<TAsyncRun>();
    connect(m_prober.get(), &TAsyncRun::Line, this, &TConversionJob::KeepProbeLine);
    connect(m_prober.get(), &TAsyncRun::Finished, this, &TConversionJob::OnInputRead);
    if (m_prober->Start(QString(), ProbeInputArgs(spec.probeExe, spec.input)))
        m_probeTimer->start(spec.inputProbeMs);
    else
        ReportLater(m_prober->Outcome());
    return QString();
}

void TConversionJob::KeepProbeLine(const QString &line)
{
    // A prober's answer is small; one that goes on and on is no answer.
    if (m_probeBytes > kMaxProbeBytes)
        return;
    m_probeBytes += line.size() + 1;
    m_probeLines.append(line);
}

// Reported like any other end, once the caller has seen the job start.
void TConversionJob::ReportLater(const TRunOutcome &notStarted)
{
    QTimer::singleShot(0, this, [this, notStarted, phase = m_phase] {
        if (m_phase != phase) // abandoned or stopped meanwhile
            return;
        if (phase == Phase::ReadingInput)
            OnInputRead(notStarted);
        else
            OnEncoderFinished(notStarted);
    });
}

void TConversionJob::OnInputRead(const TRunOutcome &run)
{
    m_probeTimer->stop();
    if (m_prober)
        m_prober.release()->deleteLater();
    std::optional<TInputProperties> properties;
    if (run.kind == TRunOutcome::Kind::Exited && run.code == 0 && m_probeBytes <= kMaxProbeBytes)
        properties = ParseProbedInput(m_probeLines.join(QLatin1Char('\n')).toUtf8());
    m_probeLines.clear();
    m_probeBytes = 0;
    if (m_stopped || !properties) {
        // Nothing was encoded: the end is the prober's.
        if (!m_stopped) {
            if (run.kind == TRunOutcome::Kind::NotStarted) {
                m_run = run;
                m_probeFailed = m_spec.probeExe;
            } else {
                m_error = QStringLiteral("Format inconnu !");
                m_run = { TRunOutcome::Kind::Exited, 1 };
            }
        }
        DropTemporary();
        Finish();
        return;
    }
    m_phase = Phase::Encoding;
    StartEncoder(&*properties);
}

void TConversionJob::StartEncoder(const TInputProperties *properties)
{
    m_encoder = std::make_unique<TAsyncRun>();
    connect(m_encoder.get(), &TAsyncRun::Line, this, &TConversionJob::TakeLine);
    connect(m_encoder.get(), &TAsyncRun::Finished, this, &TConversionJob::OnEncoderFinished);
    const QStringList args = properties
        ? BuildEncoderArgs(m_spec.convertExe, m_spec.input, m_temporary, m_spec.settings,
                           *properties)
        : BuildEncoderArgs(m_spec.convertExe, m_spec.input, m_temporary, m_spec.settings);
    if (!m_encoder->Start(QString(), args))
        ReportLater(m_encoder->Outcome());
}

QString TConversionJob::PrepareOutput(const QString &output, const QString &toolFolder)
{
    const QString tag = QString::number(getpid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate(), 36);
    const QString temporary = TemporaryOutputPath(output, tag);
    // Made here first: a folder where nothing can be written is said before the encoder runs.
    const QByteArray path = QFile::encodeName(temporary);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const QString reason = ErrnoText(errno);
        return QFileInfo::exists(output)
            ? QStringLiteral("Impossible de remplacer %1 : %2").arg(output, reason)
            : QStringLiteral("Impossible de créer %1 : %2").arg(output, reason);
    }
    close(fd);
    m_temporary = temporary;
    RecordTemporaryOutput(toolFolder, temporary);
    // The encoder makes the file itself: it never writes over an existing one.
    unlink(path.constData());
    return QString();
}

void TConversionJob::TakeLine(const QString &line)
{
    const TEncoderLine parsed = ParseEncoderLine(line, m_inputArgument);
    switch (parsed.kind) {
    case TEncoderLine::Kind::Error:
        m_error = parsed.error;
        m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::SizeWithoutUnit:
    case TEncoderLine::Kind::Other:
        if (!line.trimmed().isEmpty())
            m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::Progress:
        break;
    }
    if (m_progress->Take(line, parsed, m_clock.nsecsElapsed() / 1e9))
        emit ProgressChanged();
}

void TConversionJob::Stop(bool quiet)
{
    m_quiet = m_quiet || quiet;
    if (m_stopped)
        return;
    if (m_phase == Phase::ReadingInput) {
        // Only the input is being read: the job ends as soon as the prober is gone.
        m_stopped = true;
        emit Stopping();
        if (m_prober)
            m_prober->Signal(SIGKILL);
        return;
    }
    if (m_phase != Phase::Encoding)
        return;
    m_stopped = true;
    if (m_encoder && m_encoder->Signal(SIGINT)) {
        m_stopStep = 1;
        m_stopTimer->start(kAskMs);
    }
    emit Stopping();
}

// The encoder did not finish in time after the request: terminate it, then kill it.
void TConversionJob::OnStopTimer()
{
    if (!m_encoder || !m_encoder->IsRunning())
        return;
    if (m_stopStep == 1) {
        m_encoder->Signal(SIGTERM);
        m_stopStep = 2;
        m_stopTimer->start(kTerminateMs);
    } else {
        m_encoder->Signal(SIGKILL);
    }
}

void TConversionJob::OnEncoderFinished(const TRunOutcome &run)
{
    m_stopTimer->stop();
    m_run = run;
    // Handlers of the run are still on the stack: the object goes when the event loop returns.
    if (m_encoder)
        m_encoder.release()->deleteLater();
    // A stopped encoder that ended on its own has finished its file; whether it opens is the
    // prober's word. One that had to be killed left a file without its end.
    if (m_stopped && run.kind == TRunOutcome::Kind::Exited && Exists(m_temporary)
        && !m_spec.probeExe.isEmpty()) {
        m_phase = Phase::Probing;
        m_prober = std::make_unique<TAsyncRun>();
        connect(m_prober.get(), &TAsyncRun::Line, this,
                [this](const QString &line) { m_probeLines.append(line); });
        connect(m_prober.get(), &TAsyncRun::Finished, this, &TConversionJob::OnProbeFinished);
        if (m_prober->Start(QString(), ProbeDurationArgs(m_spec.probeExe, m_temporary))) {
            m_probeTimer->start(kProbeMs);
            return;
        }
        m_prober.reset();
        DropTemporary();
    } else if (m_stopped || !(run.kind == TRunOutcome::Kind::Exited && run.code == 0)) {
        DropTemporary();
    }
    Finish();
}

void TConversionJob::OnProbeFinished(const TRunOutcome &run)
{
    m_probeTimer->stop();
    if (m_prober)
        m_prober.release()->deleteLater();
    const bool opens = run.kind == TRunOutcome::Kind::Exited && run.code == 0;
    if (opens) {
        m_partialSeconds = ParseProbedDuration(m_probeLines);
        if (!m_partialSeconds)
            m_partialSeconds = m_progress->ConvertedSeconds();
    } else {
        DropTemporary();
    }
    Finish();
}

// What is left of the temporary file takes the output's place; the outcome is given.
void TConversionJob::Finish()
{
    QString placeError;
    const bool placed = PlaceOutput(&placeError);
    const bool cleanExit = m_run.kind == TRunOutcome::Kind::Exited && m_run.code == 0;

    TJobEnd end;
    end.stopped = m_stopped;
    end.run = m_run;
    end.recordedError = m_error;
    end.lastEncoderLine = m_lastEncoderLine;
    end.outputExists = Exists(m_spec.output) && QFileInfo(m_spec.output).isFile();
    end.convertExe = m_probeFailed.isEmpty() ? m_spec.convertExe : m_probeFailed;
    end.output = m_spec.output;
    end.partialKept = m_stopped && placed;
    end.partialSeconds = end.partialKept && m_partialSeconds ? *m_partialSeconds : -1;
    m_error = !placeError.isEmpty() && (m_stopped || cleanExit) ? placeError : JobOutcomeText(end);
    m_phase = Phase::Idle;
    emit Finished(m_error);
}

void TConversionJob::Abandon()
{
    m_stopTimer->stop();
    m_probeTimer->stop();
    // Their destructors kill and reap a child that still runs.
    m_encoder.reset();
    m_prober.reset();
    DropTemporary();
    m_phase = Phase::Idle;
}

// The encoder's file takes the output's place in one step. True when a file was placed; false
// when there was none, or when the rename failed (error then says why, and the file is gone).
bool TConversionJob::PlaceOutput(QString *error)
{
    if (m_temporary.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(m_temporary);
    bool placed = false;
    if (access(from.constData(), F_OK) == 0) {
        placed = rename(from.constData(), QFile::encodeName(m_spec.output).constData()) == 0;
        if (!placed)
            *error = QStringLiteral("Impossible de remplacer %1 : %2")
                         .arg(m_spec.output, ErrnoText(errno));
    }
    DropTemporary();
    return placed;
}

void TConversionJob::DropTemporary()
{
    if (m_temporary.isEmpty())
        return;
    unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
    ForgetTemporaryOutput(m_spec.toolFolder);
}
