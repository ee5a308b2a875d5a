#include "UConversionJob.h"

#include "UAsyncRun.h"
#include "UCues.h"
#include "UEncoderLine.h"
#include "UJobOutcome.h"
#include "UJobProgress.h"
#include "UMemory.h"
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

// The prober's answer about a stopped file is one number; more lines than this are no answer.
constexpr qsizetype kMaxCheckLines = 64;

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
    , m_reader(new TInputReader(this))
    , m_stopTimer(new QTimer(this))
    , m_checkTimer(new QTimer(this))
    , m_stallTimer(new QTimer(this))
    , m_memoryTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &TConversionJob::OnStall);
    connect(m_memoryTimer, &QTimer::timeout, this, &TConversionJob::WatchMemory);
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, &TConversionJob::OnStopTimer);
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &QTimer::timeout, this, [this] {
        if (m_checker)
            m_checker->Signal(SIGKILL);
    });
    connect(m_reader, &TInputReader::Changed, this, &TConversionJob::OnInputRead);
}

TConversionJob::~TConversionJob()
{
    Abandon();
}

QString TConversionJob::Start(const TJobSpec &spec)
{
    Abandon();
    m_spec = spec;
    m_plan = TEncodePlan();
    m_report = TJobReport();
    m_inputArgument = EncoderPathArgument(spec.input);
    m_error.clear();
    m_lastEncoderLine.clear();
    m_run = TRunOutcome();
    m_partialSeconds.reset();
    m_damage.clear();
    m_checkLines.clear();
    m_probeFailed.clear();
    m_stopped = false;
    m_stalled = false;
    m_overMemory = false;
    m_writeError.clear();
    m_diskFull = false;
    m_quiet = false;
    m_stopStep = 0;
    m_step = 0;
    m_runs = 0;

    if (const QString refused = PrepareOutput(spec.output, spec.toolFolder); !refused.isEmpty())
        return refused;
    m_inputKB = GetFileSizeKB(spec.input);
    m_progress->Begin(m_inputKB);
    m_clock.start();
    // Beside the temporary file, on the output's disk rather than in memory (a film's log takes
    // hundreds of Mo), and named by its journal.
    m_passLog = PassLogPath(m_temporary);
    if (spec.probeExe.isEmpty()) {
        PlanAndRun(std::nullopt);
        return QString();
    }
    m_phase = Phase::ReadingInput;
    if (spec.reading && ReadingHolds(*spec.reading, spec.input)) {
        // Known already: the plan is made once the caller has seen the job start.
        Later([this, properties = spec.reading->properties] {
            if (m_stopped)
                Finish();
            else
                PlanAndRun(properties);
        });
        return QString();
    }
    m_reader->Read(spec.probeExe, spec.input, spec.inputProbeMs);
    return QString();
}

// Runs call from the event loop, unless the job was abandoned or started again meanwhile.
void TConversionJob::Later(std::function<void()> call)
{
    QTimer::singleShot(0, this, [this, call = std::move(call), generation = m_generation] {
        if (generation == m_generation && m_phase != Phase::Idle)
            call();
    });
}

void TConversionJob::OnInputRead()
{
    if (m_phase != Phase::ReadingInput)
        return;
    const std::optional<TInputProperties> properties = m_reader->Properties();
    const TRunOutcome read = m_reader->Outcome();
    m_reader->Clear();
    if (m_stopped) { // nothing was encoded
        Finish();
        return;
    }
    if (!properties) {
        if (read.kind == TRunOutcome::Kind::NotStarted) {
            m_run = read;
            m_probeFailed = m_spec.probeExe;
        } else {
            m_error = QStringLiteral("Format inconnu !");
            m_run = { TRunOutcome::Kind::Exited, 1 };
        }
        Finish();
        return;
    }
    PlanAndRun(properties);
}

void TConversionJob::PlanAndRun(const std::optional<TInputProperties> &properties)
{
    TEncodeSpec encode;
    encode.convertExe = m_spec.convertExe;
    encode.probeExe = m_spec.probeExe;
    encode.input = m_spec.input;
    encode.output = m_temporary;
    encode.passLog = m_passLog;
    encode.settings = m_spec.settings;
    encode.machineMemoryBytes = PhysicalMemoryBytes();
    if (properties) {
        encode.choices = m_spec.rules ? ChoicesByRules(*m_spec.rules, *properties) : m_spec.choices;
        if (encode.choices.subtitles == TSubtitleUse::Beside) {
            if (const QString refused = PrepareSubtitles(); !refused.isEmpty()) {
                m_error = refused;
                m_run = { TRunOutcome::Kind::Exited, 1 };
                m_phase = Phase::Encoding;
                Finish();
                return;
            }
            encode.subtitleOutput = m_subtitleTemporary;
        }
    }
    m_plan = PlanEncode(encode, properties);
    if (m_spec.memoryBytes > 0)
        m_plan.memoryBytes = m_spec.memoryBytes;
    m_phase = Phase::Encoding;
    if (!m_plan.refusal.isEmpty()) {
        // Refused before the encoder starts: nothing was written.
        m_error = m_plan.refusal;
        m_run = { TRunOutcome::Kind::Exited, 1 };
        Finish();
        return;
    }
    RunStep(0);
}

void TConversionJob::RunStep(int index)
{
    const TEncodeStep &step = m_plan.steps.at(index);
    ++m_runs;
    m_step = index;
    // A side step writes a small file of its own: the bar waits for the encode.
    if (!step.sideStep) {
        m_progress->BeginPart(step.part, step.parts, m_inputKB);
        // A part of the input: its header says the whole input's length.
        if (m_plan.edit.start > 0 || m_plan.edit.end >= 0)
            m_progress->SetPartLength(m_plan.properties ? m_plan.properties->duration : -1);
    }
    m_progress->SetPartLabel(step.label);
    m_encoder = std::make_unique<TAsyncRun>();
    connect(m_encoder.get(), &TAsyncRun::Line, this, &TConversionJob::TakeLine);
    connect(m_encoder.get(), &TAsyncRun::Finished, this, &TConversionJob::OnEncoderFinished);
    WatchProgress(true);
    if (m_plan.memoryBytes > 0)
        m_memoryTimer->start(kMemoryLookMs);
    if (!m_encoder->Start(QString(), step.args)) {
        // Reported like any other end, once the caller has seen the job start.
        Later([this, outcome = m_encoder->Outcome()] {
            if (m_phase == Phase::Encoding)
                OnEncoderFinished(outcome);
        });
    }
}

void TConversionJob::TakeLine(const QString &line)
{
    const TEncoderLine parsed = ParseEncoderLine(line, m_inputArgument);
    switch (parsed.kind) {
    case TEncoderLine::Kind::Error:
        m_error = parsed.error;
        m_lastEncoderLine = line;
        if (parsed.writeFailed) {
            m_writeError = parsed.error;
            m_diskFull = m_diskFull || parsed.diskFull;
        }
        break;
    case TEncoderLine::Kind::SizeWithoutUnit:
    case TEncoderLine::Kind::Other:
        if (!line.trimmed().isEmpty())
            m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::Progress:
        break;
    }
    if (m_plan.steps.value(m_step).sideStep)
        return;
    if (m_progress->Take(line, parsed, m_clock.nsecsElapsed() / 1e9))
        emit ProgressChanged();
    WatchProgress(false);
}

// The stall timer runs from a step's start and starts over whenever the encoder has converted
// more: a later time, or a larger output.
void TConversionJob::WatchProgress(bool restart)
{
    const double seconds = m_progress->ConvertedSeconds().value_or(-1);
    const int bar = m_progress->BarValue();
    if (!restart && seconds <= m_markSeconds && bar <= m_markBar)
        return;
    m_markSeconds = seconds;
    m_markBar = bar;
    if (m_spec.stallMs > 0)
        m_stallTimer->start(m_spec.stallMs);
}

// An encoder over the plan's memory is killed at once: it would take the desktop with it.
void TConversionJob::WatchMemory()
{
    if (m_stopped || !m_encoder || !m_encoder->IsRunning())
        return;
    const std::optional<qint64> held = ResidentBytes(m_encoder->Pid());
    if (!held || *held <= m_plan.memoryBytes)
        return;
    m_overMemory = true;
    m_memoryTimer->stop();
    m_stallTimer->stop();
    m_encoder->Signal(SIGKILL);
}

// No progress for stallMs: the encoder is ended (terminated, then killed) and the job fails.
void TConversionJob::OnStall()
{
    if (m_stopped || !m_encoder || !m_encoder->IsRunning())
        return;
    m_stalled = true;
    m_encoder->Signal(SIGTERM);
    m_stopStep = 2;
    m_stopTimer->start(kTerminateMs);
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
        m_reader->Kill();
        return;
    }
    if (m_phase != Phase::Encoding)
        return;
    m_stopped = true;
    m_stallTimer->stop();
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

TStepResult TConversionJob::StepResult() const
{
    TStepResult result;
    result.step = m_step;
    result.run = m_run;
    result.stopped = m_stopped;
    result.fileBytes = FileBytes(m_temporary);
    result.stalled = m_stalled;
    result.overMemory = m_overMemory;
    result.writeError = m_writeError;
    result.diskFull = m_diskFull;
    return result;
}

void TConversionJob::OnEncoderFinished(const TRunOutcome &run)
{
    m_stopTimer->stop();
    m_stallTimer->stop();
    m_memoryTimer->stop();
    m_run = run;
    // Handlers of the run are still on the stack: the object goes when the event loop returns.
    if (m_encoder)
        m_encoder.release()->deleteLater();
    TStepResult result = StepResult();
    // Subtitles written whole are cut to the part before the video is made.
    const TEncodeStep &step = m_plan.steps.at(m_step);
    if (!step.cutsCues.isEmpty() && !m_stopped && run.kind == TRunOutcome::Kind::Exited
        && run.code == 0)
        result.writeError
            = CutCueFile(step.cutsCues, step.cuesAreAss, m_plan.edit.start, m_plan.edit.end);
    Follow(NextStep(m_plan, result));
}

void TConversionJob::OnCheckFinished(const TRunOutcome &run)
{
    m_checkTimer->stop();
    if (m_checker)
        m_checker.release()->deleteLater();
    TStepResult result = StepResult();
    result.fileOpens = run.kind == TRunOutcome::Kind::Exited && run.code == 0;
    if (*result.fileOpens) {
        result.fileSeconds = ParseProbedDuration(m_checkLines);
        m_partialSeconds = result.fileSeconds;
        if (!m_partialSeconds)
            m_partialSeconds = m_progress->ConvertedSeconds();
    }
    m_checkLines.clear();
    Follow(NextStep(m_plan, result));
}

void TConversionJob::Follow(const TNextStep &next)
{
    switch (next.kind) {
    case TNextStep::Kind::Run:
        RunStep(next.step);
        return;
    case TNextStep::Kind::Retry:
        // The encoder makes its file itself and never writes over one.
        unlink(QFile::encodeName(m_temporary).constData());
        m_plan = PlanTry(m_plan, next.videoKbps);
        RunStep(0);
        return;
    case TNextStep::Kind::Check:
        m_phase = Phase::Checking;
        m_checker = std::make_unique<TAsyncRun>();
        connect(m_checker.get(), &TAsyncRun::Line, this, [this](const QString &line) {
            if (m_checkLines.size() < kMaxCheckLines)
                m_checkLines.append(line);
        });
        connect(m_checker.get(), &TAsyncRun::Finished, this, &TConversionJob::OnCheckFinished);
        if (m_checker->Start(QString(), m_plan.checkArgs)) {
            m_checkTimer->start(kProbeMs);
            return;
        }
        // A prober that cannot start tells nothing: a stopped file is not kept on no word, a
        // finished one keeps the encoder's.
        m_checker.reset();
        {
            TStepResult unread = StepResult();
            unread.fileOpens = !m_stopped;
            Follow(NextStep(m_plan, unread));
        }
        return;
    case TNextStep::Kind::End:
        if (!next.error.isEmpty()) {
            m_error = next.error;
            m_run = { TRunOutcome::Kind::Exited, 1 };
        }
        if (!next.keepFile)
            DropTemporary();
        m_damage = next.damage;
        break;
    }
    Finish();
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
    end.partialOutput = end.partialKept ? PartialOutputPath(m_spec.output) : QString();
    end.partialSeconds = end.partialKept && m_partialSeconds ? *m_partialSeconds : -1;

    m_report.error
        = !placeError.isEmpty() && (m_stopped || cleanExit) ? placeError : JobOutcomeText(end);
    m_report.stopped = m_stopped;
    m_report.quiet = m_quiet;
    m_report.partialKept = end.partialKept;
    m_report.partialOutput = end.partialOutput;
    m_report.output = m_spec.output;
    if (placed && !m_stopped && placeError.isEmpty() && !m_subtitleTemporary.isEmpty()) {
        if (PlaceSubtitles(&placeError))
            m_report.subtitles = SubtitleFileFor(m_spec.output);
        else if (m_report.error.isEmpty())
            m_report.error = placeError;
    }
    DropSubtitles();
    m_report.encoderRuns = m_runs;
    m_report.note = m_report.error.isEmpty() ? m_plan.note : QString();
    m_report.damage = m_report.error.isEmpty() && !m_stopped ? m_damage : QString();
    m_phase = Phase::Idle;
    emit Finished(m_report);
}

void TConversionJob::Abandon()
{
    ++m_generation;
    m_stopTimer->stop();
    m_stallTimer->stop();
    m_memoryTimer->stop();
    m_checkTimer->stop();
    // Their destructors kill and reap a child that still runs.
    m_encoder.reset();
    m_checker.reset();
    m_reader->Clear();
    DropTemporary();
    DropSubtitles();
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
    // A stopped job's file is cut: it never takes the place of the output, whole or earlier.
    const QString target = m_stopped ? PartialOutputPath(m_spec.output) : m_spec.output;
    bool placed = false;
    if (access(from.constData(), F_OK) == 0) {
        placed = rename(from.constData(), QFile::encodeName(target).constData()) == 0;
        if (!placed)
            *error
                = QStringLiteral("Impossible de remplacer %1 : %2").arg(target, ErrnoText(errno));
    }
    DropTemporary();
    return placed;
}

void TConversionJob::DropTemporary()
{
    if (m_temporary.isEmpty())
        return;
    unlink(QFile::encodeName(m_temporary).constData());
    ForgetTemporaryOutput(m_spec.toolFolder, m_temporary);
    m_temporary.clear();
}

// The subtitles beside the output get a temporary file of their own beside it, journalled like
// the video's.
QString TConversionJob::PrepareSubtitles()
{
    const QString target = SubtitleFileFor(m_spec.output);
    const QString temporary = TemporaryOutputPath(target, RandomTag());
    const QByteArray path = QFile::encodeName(temporary);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("Impossible de créer %1 : %2").arg(target, ErrnoText(errno));
    close(fd);
    m_subtitleTemporary = temporary;
    RecordTemporaryOutput(m_spec.toolFolder, temporary);
    unlink(path.constData());
    return QString();
}

// After the video: the subtitles take their place beside it in one step.
bool TConversionJob::PlaceSubtitles(QString *error)
{
    const QString target = SubtitleFileFor(m_spec.output);
    const QByteArray from = QFile::encodeName(m_subtitleTemporary);
    if (access(from.constData(), F_OK) != 0) {
        *error = QStringLiteral("Les sous-titres n'ont pas pu être écrits à côté de la vidéo.");
        return false;
    }
    if (rename(from.constData(), QFile::encodeName(target).constData()) != 0) {
        *error = QStringLiteral("Impossible de remplacer %1 : %2").arg(target, ErrnoText(errno));
        return false;
    }
    return true;
}

void TConversionJob::DropSubtitles()
{
    if (m_subtitleTemporary.isEmpty())
        return;
    unlink(QFile::encodeName(m_subtitleTemporary).constData());
    ForgetTemporaryOutput(m_spec.toolFolder, m_subtitleTemporary);
    m_subtitleTemporary.clear();
}

void TConversionJob::DropPassLog()
{
    if (m_passLog.isEmpty())
        return;
    const QFileInfo log(m_passLog);
    QDir folder = log.dir();
    // The encoders add their own endings: "-0.log", "-0.log.mbtree", and ".temp" while writing.
    for (const QString &name :
         folder.entryList({ log.fileName() + QStringLiteral("-*") }, QDir::Files | QDir::Hidden))
        folder.remove(name);
    m_passLog.clear();
}
