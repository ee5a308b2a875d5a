#pragma once

// The main window with the stand-in encoder in the encoder's place, as the desktop tests drive
// it: a job starts with a convert click and runs beside the window; what the window shows is read
// from timers meanwhile.

#include "BoxWatcher.h"
#include "EncoderWatchdog.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The stand-in's lines for a job over an input of the given length: the header's duration line
// (none when duration is empty; "N/A" as the encoder prints it for an unknown length), then one
// progress line per entry of seconds, "size=" three kB per second converted. The lines
// alternate between FFmpeg 5's form ("kB") and FFmpeg 7's ("KiB ... elapsed=").
QString StandInLines(const QString &duration, const QList<int> &seconds);

// The size a progress line of StandInLines gives for that many seconds converted.
inline int StandInSizeKB(int seconds)
{
    return 3 * seconds;
}

class StandInWindow
{
public:
    // Forgets the stand-in's settings of an earlier test, makes and shows the window, puts the
    // stand-in in place and writes an input of inputBytes. Returns the failure, empty on
    // success.
    QString Start(qint64 inputBytes);
    ~StandInWindow();

    // Runs a job from input to the output named outputName in the test's folder; returns when
    // the job has ended.
    void Convert(const QString &outputName = QStringLiteral("sortie.flv"));

    TfrmMain &Form() { return *m_form; }
    QString Input() const { return m_input; }
    QString Output() const { return m_output; }
    QString Folder() const { return m_dir.path(); }
    BoxWatcher &Boxes() { return m_boxes; }

private:
    PrivateEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_input;
    QString m_output;
    std::unique_ptr<TfrmMain> m_form;
    BoxWatcher m_boxes;
};
