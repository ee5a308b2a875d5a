#pragma once

#include "UVideoChoices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;
class QTimer;
class TAsyncRun;

// The looks at the video the dialog asks for, run beside the event loop with the real encoder
// (UVideoPeek.h gives their arguments). Each bounds its child in time, kills a child still
// running when stopped, replaced or destroyed, and says nothing of a request it ended.

// One picture at a time: the last request wins.
// The most memory a peek's encoder may hold: a few pictures' worth of any real video, within
// half the machine's. It is killed past it, as for its time.
qint64 MostPeekMemory();

class TPictureTaker : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimitMs = 10000;

    explicit TPictureTaker(QObject *parent = nullptr);
    // Kills an encoder still running and removes the picture it made.
    ~TPictureTaker() override;

    // Takes the picture at seconds into folder (a private folder: the tool session's, or a
    // QTemporaryDir the caller owns), under a name of its own; any earlier request under way is
    // ended first. Taken or Failed come once it has ended, never before Take returns.
    void Take(const QString &convertExe, const QString &input, double seconds, int maxWidth,
              int maxHeight, const QString &folder, int videoStream = -1, int limitMs = kLimitMs);
    // Ends the request under way, and removes the last picture taken.
    void Stop();
    bool IsTaking() const { return m_taking; }
    // The most memory the encoder may hold (MostPeekMemory unless set).
    void SetMostMemory(qint64 bytes) { m_mostMemory = bytes; }
    // The encoder's process id while it runs, else 0.
    qint64 Pid() const;

signals:
    // The picture is a PNG file at pngPath; it stays until the next Take or Stop, or the taker's
    // end, so it is read in the handler (or before any of those).
    void Taken(double seconds, const QString &pngPath);
    // No picture: the encoder failed, could not start, was killed for its time, or found no
    // picture there (at or past the video's end).
    void Failed(double seconds);

private:
    void OnFinished();
    void Fail();
    void RemovePicture();

    std::unique_ptr<TAsyncRun> m_run;
    QTimer *m_limit;
    QTimer *m_memory; // the encoder's memory, looked at while it runs
    qint64 m_mostMemory = MostPeekMemory();
    QString m_path; // the picture under way, or the last taken
    double m_seconds = 0;
    bool m_taking = false;
    bool m_killed = false;
};

// The black bars over a part: the probes (BarsProbeTimes) one after the other, all bounded by
// one limit in time.
class TBarsFinder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimitMs = 20000;

    explicit TBarsFinder(QObject *parent = nullptr);
    ~TBarsFinder() override;

    // Looks for the bars of the part start..end (end below 0: to duration) of a picture of
    // width x height as the encoder turns it (TurnedPictureSize), ending a search under way.
    // Found comes once, when the search has ended, never before Find returns.
    void Find(const QString &convertExe, const QString &input, double start, double end,
              double duration, int width, int height, int videoStream = -1, int limitMs = kLimitMs);
    // Ends the search under way; nothing is said of it.
    void Stop();
    bool IsFinding() const { return m_finding; }
    void SetMostMemory(qint64 bytes) { m_mostMemory = bytes; }
    // The encoder's process id while a probe runs, else 0.
    qint64 Pid() const;

signals:
    // The crop that removes the bars (BarsFound); none when there are none, or when a probe
    // failed or the search ran out of time.
    void Found(const std::optional<TCrop> &crop);

private:
    void StartProbe();
    void OnProbeFinished();
    void Finish(const std::optional<TCrop> &crop);
    QString PrintPath() const;

    QString m_convertExe;
    QString m_input;
    int m_videoStream = -1;
    int m_width = 0;
    int m_height = 0;
    QList<double> m_times;
    int m_probe = 0;
    QList<TCrop> m_crops;
    std::unique_ptr<QTemporaryDir> m_folder; // the probes' print files
    std::unique_ptr<TAsyncRun> m_run;
    QTimer *m_limit;
    QTimer *m_memory; // the encoder's memory, looked at while it runs
    qint64 m_mostMemory = MostPeekMemory();
    bool m_finding = false;
    bool m_killed = false;
};
