#include "UConversionJob.h"

#include "UAsyncRun.h"
#include "UInputProperties.h"
#include "UJobOutcome.h"
#include "UJobProgress.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "UProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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

// The file's size in bytes, -1 when there is none.
qint64 FileBytes(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_size;
}

QString RandomTag()
{
    return QString::number(getpid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate(), 36);
}

} // namespace

TConversionJob::TConversionJob(QObject *parent)
    : QObject(parent)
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
    m_report = TJobReport();
    m_run = TRunOutcome();
    m_partialSeconds.reset();
    m_probeLines.clear();
    m_probeBytes = 0;
    m_probeFailed.clear();
    m_stopped = false;
    m_partialKept = false;
    m_quiet = false;
    m_stopStep = 0;
    m_properties.reset();
    m_plan = TRatePlan();
    m_encoderRun = TEncoderRun();
    m_try = 1;
    m_runs = 0;

    if (const QString refused = PrepareOutput(spec.output, spec.toolFolder); !refused.isEmpty())
        return refused;
    m_inputKB = GetFileSizeKB(spec.input);
    m_progress->Begin(m_inputKB);
    m_clock.start();
    if (spec.probeExe.isEmpty()) {
        m_phase = Phase::Encoding;
        m_plan.videoKbps = SettingsVideoKbps(spec.settings);
        StartRun();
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
    m_plan = PlanRate(m_spec.settings, *properties);
    if (!m_plan.refusal.isEmpty()) {
        // Refused before the encoder starts: nothing was written.
        m_error = m_plan.refusal;
        m_run = { TRunOutcome::Kind::Exited, 1 };
        DropTemporary();
        Finish();
        return;
    }
    m_properties = *properties;
    m_encoderRun.videoKbps = m_plan.videoKbps;
    if (m_plan.passes > 1) {
        m_encoderRun.pass = 1;
        m_encoderRun.passLog
            = QDir(m_spec.toolFolder.isEmpty() ? QDir::tempPath() : m_spec.toolFolder)
                  .filePath(QStringLiteral("passe-") + RandomTag());
    }
    StartRun();
}

// One run of the encoder: the next pass, or another try at a lower rate.
void TConversionJob::StartRun()
{
    ++m_runs;
    const int passes = m_encoderRun.pass > 0 ? m_plan.passes : 1;
    m_progress->BeginPart(m_encoderRun.pass > 0 ? m_encoderRun.pass - 1 : 0, passes, m_inputKB);
    m_progress->SetPartLabel(EncoderRunLabel(m_try, m_encoderRun.pass, passes));
    m_encoder = std::make_unique<TAsyncRun>();
    connect(m_encoder.get(), &TAsyncRun::Line, this, &TConversionJob::TakeLine);
    connect(m_encoder.get(), &TAsyncRun::Finished, this, &TConversionJob::OnEncoderFinished);
    // In bit-rate mode the settings go to the encoder as they are written.
    QStringList args;
    if (!m_properties)
        args = BuildEncoderArgs(m_spec.convertExe, m_spec.input, m_temporary, m_spec.settings);
    else if (m_plan.maxBytes <= 0)
        args = BuildEncoderArgs(m_spec.convertExe, m_spec.input, m_temporary, m_spec.settings,
                                *m_properties);
    else
        args = BuildEncoderArgs(m_spec.convertExe, m_spec.input, m_temporary, m_spec.settings,
                                *m_properties, m_encoderRun);
    if (!m_encoder->Start(QString(), args))
        ReportLater(m_encoder->Outcome());
}

// After a run that ended well: starts what comes next and returns true, or returns false when
// the job is at its end (m_error and m_run then say when it failed).
bool TConversionJob::NextRun()
{
    if (m_encoderRun.pass == 1) {
        m_encoderRun.pass = 2;
        StartRun();
        return true;
    }
    if (m_plan.maxBytes <= 0)
        return false;
    const qint64 size = FileBytes(m_temporary);
    if (size <= m_plan.maxBytes) // within the size, or no file, which the outcome reports
        return false;
    const qint64 lowered = LoweredVideoRate(m_encoderRun.videoKbps, size, m_plan.maxBytes);
    if (lowered == 0 || m_try >= kMaxSizeTries) {
        m_error = SizeNotHeldText(m_spec.settings.MaxSizeMB, size);
        m_run = { TRunOutcome::Kind::Exited, 1 };
        DropTemporary();
        return false;
    }
    // The encoder makes its file itself and never writes over one. The first pass's log
    // describes the picture whatever the rate: another try is a second pass only.
    unlink(QFile::encodeName(m_temporary).constData());
    ++m_try;
    m_encoderRun.videoKbps = lowered;
    StartRun();
    return true;
}

void TConversionJob::DropPassLog()
{
    if (m_encoderRun.passLog.isEmpty())
        return;
    const QFileInfo log(m_encoderRun.passLog);
    QDir folder = log.dir();
    // The encoders add their own endings: "-0.log", "-0.log.mbtree", and ".temp" while writing.
    for (const QString &name :
         folder.entryList({ log.fileName() + QStringLiteral("-*") }, QDir::Files | QDir::Hidden))
        folder.remove(name);
    m_encoderRun.passLog.clear();
}

QString TConversionJob::PrepareOutput(const QString &output, const QString &toolFolder)
{
    const QString temporary = TemporaryOutputPath(output, RandomTag());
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
    if (!m_stopped && run.kind == TRunOutcome::Kind::Exited && run.code == 0 && NextRun())
        return;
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
    // A stopped file is kept only when it opens, and, with a maximum size, when it is within it.
    const bool opens = run.kind == TRunOutcome::Kind::Exited && run.code == 0
        && (m_plan.maxBytes <= 0 || FileBytes(m_temporary) <= m_plan.maxBytes);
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
    DropPassLog();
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
    m_partialKept = end.partialKept;
    end.partialSeconds = end.partialKept && m_partialSeconds ? *m_partialSeconds : -1;
    m_error = !placeError.isEmpty() && (m_stopped || cleanExit) ? placeError : JobOutcomeText(end);
    m_phase = Phase::Idle;
    m_report.error = m_error;
    m_report.stopped = m_stopped;
    m_report.quiet = m_quiet;
    m_report.partialKept = m_partialKept;
    m_report.output = m_spec.output;
    m_report.encoderRuns = m_runs;
    emit Finished(m_report);
}

void TConversionJob::Abandon()
{
    m_stopTimer->stop();
    m_probeTimer->stop();
    // Their destructors kill and reap a child that still runs.
    m_encoder.reset();
    m_prober.reset();
    DropTemporary();
    DropPassLog();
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
