#pragma once

#include "DTools.h"
#include "UConversionSettings.h"
#include "UEncodePlan.h"
#include "UInputReader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class TAsyncRun;
class TJobProgress;

// What a job needs to run: the paths as checked, the settings, and the tools.
struct TJobSpec
{
    QString input;
    QString output;
    TConversionSettings settings;
    QString convertExe; // written out already
    QString probeExe; // written out already; reads the input, and a stopped job's file
    QString toolFolder; // where the journal of the temporary output goes
    // How long the prober may read the input before it is killed: a file on a slow disk or
    // share is read in this time.
    int inputProbeMs = 20000;
    // How long the encoder may go without converting further (its time or its size) before it
    // is ended and the job fails for it: a damaged input can hold it in place for ever.
    int stallMs = 120000;
    // The most memory the encoder may hold; 0: the plan's bound for the format and the machine.
    qint64 memoryBytes = 0;
    // What the window's reader read already: the job reads the input again only when this
    // names another path or the file has changed since (ReadingHolds).
    std::optional<TInputReading> reading;
    // The user's choices for this video (its part, sound, subtitles, bars), or for a batch's
    // video the rules they stand for, applied once the input is read.
    TVideoChoices choices;
    std::optional<TTrackRules> rules;
};

// How a job ended, as it reports it.
struct TJobReport
{
    QString error; // the outcome text (French); empty when the job ended well
    bool stopped = false; // the user stopped it (the stop button, or the window's closing)
    bool quiet = false; // the end is shown to nobody: the window is closing
    bool partialKept = false; // a stopped job's file was kept, beside the output
    QString partialOutput; // where: PartialOutputPath of the output
    QString output; // the output path the job wrote to
    QString subtitles; // the WebVTT file placed beside it, or empty
    int encoderRuns = 0; // every pass and try counted
    QString note; // when it ended well: what the output left out of the input, or empty
    // When it ended well: the end's text in place of "Terminé." (a source that gave less than it
    // says it holds), or empty.
    QString damage;
};

// One conversion, from its start to its report, running beside the window. The job decides
// nothing: it reads the input, asks PlanEncode for the plan (UEncodePlan.h), runs its steps,
// hands each result to NextStep and does what that says. It owns the children, the timers and
// the temporary file.
//
// The input is read by the prober (TInputReader), unless the job is handed a reading of the same
// unchanged file. An input the prober cannot read ends the job with "Format inconnu !"; a
// prober that takes longer than TJobSpec::inputProbeMs is killed, with the same end.
//
// Start returns as soon as the prober runs; the encoder's lines update the progress
// (ProgressChanged) and the end is reported by Finished, with its report by value. The window
// never waits on it.
//
// The encoder writes a temporary file beside the output (see UOutputFile.h). A job that ends well
// renames it over the output. A stop asks the encoder to finish its file (SIGINT: it writes its
// trailer), then terminates it (SIGTERM) after kAskMs, then kills it (SIGKILL) kTerminateMs
// later; what it wrote takes the output's place only when NextStep says so (the encoder ended on
// its own and the prober opens the file), else it goes and an earlier output stays as it was.
class TConversionJob : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAskMs = 5000;
    static constexpr int kTerminateMs = 3000;
    // How often the encoder's memory is looked at against the plan's bound.
    static constexpr int kMemoryLookMs = 500;
    // How long the prober may take over a stopped job's file before it is killed.
    static constexpr int kProbeMs = 10000;

    explicit TConversionJob(QObject *parent = nullptr);
    ~TConversionJob() override;

    // From Start until Finished: the window shows its running face.
    bool IsActive() const { return m_phase != Phase::Idle; }
    // The input is read or the encoder runs, and nobody asked it to stop.
    bool IsConverting() const
    {
        return (m_phase == Phase::ReadingInput || m_phase == Phase::Encoding) && !m_stopped;
    }
    // The user stopped the job (kept after its end, until the next one starts).
    bool WasStopped() const { return m_stopped; }
    // A stopped job's file took the output's place (kept after the end, until the next start).
    bool PartialKept() const { return m_report.partialKept; }
    // The job's end is shown to nobody: the window is closing.
    bool IsQuiet() const { return m_quiet; }
    // The progress so far (valid from Start on, kept after the end).
    const TJobProgress &Progress() const { return *m_progress; }
    // The plan once the input has been read (kept after the end).
    const TEncodePlan &Plan() const { return m_plan; }
    // Encoder runs of the last job, every pass and try counted.
    int EncoderRuns() const { return m_runs; }
    // The last job's report (kept after the end, until the next one starts).
    const TJobReport &Report() const { return m_report; }

    // Starts a job. Returns the French text of what prevents it (the output's folder cannot be
    // written), and the job is then not active; else empty, and Finished will come, also when the
    // encoder cannot be started.
    QString Start(const TJobSpec &spec);
    // The user's stop (or the window's closing, quietly): asks the encoder to finish, then
    // insists; Finished comes within about kAskMs + kTerminateMs (+ the prober's time).
    void Stop(bool quiet = false);
    // The program ends at once (the display went away): the encoder and the prober are killed,
    // the temporary file goes, nothing is reported. Safe at any time.
    void Abandon();

signals:
    // A new line moved the progress.
    void ProgressChanged();
    // A stop was asked and the encoder has been told.
    void Stopping();
    // The job has ended; Report() holds the same.
    void Finished(const TJobReport &report);

private:
    enum class Phase { Idle, ReadingInput, Encoding, Checking };

    QString PrepareOutput(const QString &output, const QString &toolFolder);
    QString PrepareSubtitles();
    bool PlaceSubtitles(QString *error);
    void Later(std::function<void()> call);
    void OnInputRead();
    void PlanAndRun(const std::optional<TInputProperties> &properties);
    void RunStep(int index);
    void TakeLine(const QString &line);
    void OnStopTimer();
    void OnStall();
    void WatchMemory();
    void WatchProgress(bool restart);
    void OnEncoderFinished(const TRunOutcome &run);
    void OnCheckFinished(const TRunOutcome &run);
    TStepResult StepResult() const;
    void Follow(const TNextStep &next);
    void Finish();
    bool PlaceOutput(QString *error);
    void DropTemporary();
    void DropSubtitles();
    void DropPassLog();

    TJobSpec m_spec;
    TEncodePlan m_plan;
    TJobReport m_report;
    QString m_inputArgument;
    QString m_error; // the French text of the last known error line, or the plan's outcome
    QString m_lastEncoderLine;
    QString m_temporary;
    QString m_subtitleTemporary; // the WebVTT file the steps write, placed with the video
    QString m_passLog;
    std::unique_ptr<TJobProgress> m_progress;
    TInputReader *m_reader;
    std::unique_ptr<TAsyncRun> m_encoder;
    std::unique_ptr<TAsyncRun> m_checker;
    QStringList m_checkLines;
    QString m_probeFailed; // the prober, when it could not be started
    QTimer *m_stopTimer;
    QTimer *m_checkTimer;
    QTimer *m_stallTimer;
    QTimer *m_memoryTimer;
    // How far the encoder had come when the stall timer last started: converted seconds, bar.
    double m_markSeconds = -1;
    int m_markBar = -1;
    QElapsedTimer m_clock;
    TRunOutcome m_run; // how the last encoder run ended
    std::optional<double> m_partialSeconds;
    QString m_damage; // the plan's word on a finished file that lasts clearly too little
    qint64 m_inputKB = 0;
    quint64 m_generation = 0; // a call posted for an earlier job finds another number
    int m_step = 0;
    int m_runs = 0;
    Phase m_phase = Phase::Idle;
    int m_stopStep = 0;
    bool m_stopped = false;
    bool m_stalled = false; // the encoder was ended for making no progress
    bool m_overMemory = false; // the encoder was ended for holding more than the plan's memory
    QString m_writeError; // a write the system refused, in French; empty when none was
    bool m_diskFull = false;
    bool m_quiet = false;
};
