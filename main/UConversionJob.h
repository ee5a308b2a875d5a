#pragma once

#include "DTools.h"
#include "UJobRules.h"

#include <QString>

#include <sys/types.h>

// The state of one conversion, from the convert click to its report, in one place.
//
// How a conversion runs: btnConvertClick checks the paths, calls Begin and PrepareOutput, then
// blocks in RunCaptured until the encoder has ended. The runner hands every line to
// OnEncoderLine and, while the encoder is quiet (and at least every few tens of milliseconds
// during a flood of lines), lets the window process its pending events. So, inside the job,
// these handlers may run: a convert click (which is then a stop: Stop), the window's closing
// (Stop with quiet set: no box, the program ends), the timers (splash, preview). Everything
// else is disabled while the job is active. When RunCaptured returns, End places the output and
// gives the outcome; when it raises, Abort cleans up. Either way the window goes back to idle.
//
// The encoder writes a temporary file beside the output (see UOutputFile.h): an earlier output
// is replaced only by a job that ends well, or by what a job stopped by the user had written.
class TConversionJob
{
public:
    // errorText is where the job keeps its error text (the program's JobError).
    explicit TConversionJob(QString &errorText);
    ~TConversionJob();

    // From Begin to End: the window shows its running face and a convert click is a stop.
    bool IsActive() const { return m_active; }
    // The encoder runs and nobody asked it to stop.
    bool IsConverting() const { return m_active && !m_stopped; }
    // The user stopped the job (kept after its end, until the next one begins).
    bool WasStopped() const { return m_stopped; }
    // The job's end is shown to nobody: the window is closing.
    bool IsQuiet() const { return m_quiet; }

    // A new job: inputArgument is the input as handed to the encoder, convertExe its program.
    void Begin(const QString &inputArgument, const QString &convertExe);
    // Chooses the temporary file beside output and records it in toolFolder's journal. Returns
    // the French text of what prevents writing there, empty when the encoder may start.
    QString PrepareOutput(const QString &output, const QString &toolFolder);
    // Where the encoder writes: the temporary file.
    QString EncoderOutput() const { return m_temporary; }

    // The runner's word that the encoder runs with this process id.
    void EncoderStarted(pid_t pid) { m_encoderPid = pid; }
    // The user's stop (or the window's closing, quietly): ends this job's own encoder; the job
    // ends when the runner returns.
    void Stop(bool quiet = false);

    // Reads one encoder line, keeping its error text and the last line worth showing.
    TEncoderLine TakeLine(const QString &line);

    // Places or removes the encoder's file and returns the job's outcome text (empty when it
    // ended well); the job is no longer active.
    QString End(const TRunOutcome &run);
    // The job ends without a result (a failure of the system): the temporary file goes.
    void Abort();

private:
    QString PlaceOutput();
    void DropTemporary();

    QString &m_error;
    QString m_inputArgument;
    QString m_convertExe;
    QString m_lastEncoderLine;
    QString m_output;
    QString m_temporary;
    QString m_toolFolder;
    pid_t m_encoderPid = 0;
    bool m_active = false;
    bool m_stopped = false;
    bool m_quiet = false;
};
