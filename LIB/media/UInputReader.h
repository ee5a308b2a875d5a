#pragma once

#include "DTools.h"
#include "UInputProperties.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;
class TAsyncRun;

// Which file a path names and how it was when it was read: the same device, inode, size and
// change time tell that a reading still holds.
struct TFileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const TFileIdentity &, const TFileIdentity &) = default;
};
// None when the path names no file that can be read.
std::optional<TFileIdentity> FileIdentityOf(const QString &path);

// What the prober read of an input, and of which file.
struct TInputReading
{
    QString input;
    TFileIdentity identity; // taken before the prober opened it
    TInputProperties properties;
};
// Whether reading still tells what path holds: the same path, and the file unchanged since.
bool ReadingHolds(const TInputReading &reading, const QString &path);

// Reads what an input holds with the prober, beside the event loop: for the size the window
// tells before a job, and for the job's plan. A new Read forgets the one before it.
class TInputReader : public QObject
{
    Q_OBJECT
public:
    // How long the prober may read before it is killed and nothing is known, unless told.
    static constexpr int kReadMs = 10000;
    // A prober's answer is small; one that goes on and on is no answer.
    static constexpr qsizetype kMaxAnswerBytes = 8 * 1024 * 1024;

    explicit TInputReader(QObject *parent = nullptr);
    ~TInputReader() override;

    // Starts reading input with probeExe; an empty input or prober only forgets. Changed comes
    // once the properties are known, or are known not to be, never before Read returns.
    void Read(const QString &probeExe, const QString &input, int timeoutMs = kReadMs);
    // Kills a read in progress and forgets what was read; Changed does not come for it.
    void Clear();
    // Ends a read in progress: its prober is killed, and Changed comes once it has been reaped,
    // with nothing known.
    void Kill();
    // The input whose properties these are, and the properties; none while reading or when the
    // prober could not read it.
    QString Input() const { return m_input; }
    const std::optional<TInputProperties> &Properties() const { return m_properties; }
    bool IsReading() const { return m_prober != nullptr; }
    // How the last read's prober ended (NotStarted: it could not be started).
    TRunOutcome Outcome() const { return m_outcome; }
    // The last read, when it told the input's properties.
    std::optional<TInputReading> Reading() const;

signals:
    void Changed();

private:
    void OnFinished();

    std::unique_ptr<TAsyncRun> m_prober;
    QTimer *m_timer;
    QString m_input;
    std::optional<TFileIdentity> m_identity;
    QByteArray m_answer;
    bool m_tooLong = false;
    TRunOutcome m_outcome;
    std::optional<TInputProperties> m_properties;
};
