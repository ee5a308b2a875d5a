#pragma once

#include "UInputProperties.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;
class TAsyncRun;

// Reads what an input holds before any job, so that the window can tell the size a conversion
// will give. The prober runs beside the window; a new Read forgets the one before it.
class TInputReader : public QObject
{
    Q_OBJECT
public:
    // How long the prober may read before it is killed and nothing is known.
    static constexpr int kReadMs = 10000;

    explicit TInputReader(QObject *parent = nullptr);
    ~TInputReader() override;

    // Starts reading input with probeExe; an empty input only forgets. Changed comes when the
    // properties are known, or are known not to be.
    void Read(const QString &probeExe, const QString &input);
    // Kills a read in progress and forgets what was read.
    void Clear();
    // The input whose properties these are, and the properties; none while reading or when the
    // prober could not read it.
    QString Input() const { return m_input; }
    const std::optional<TInputProperties> &Properties() const { return m_properties; }
    bool IsReading() const { return m_prober != nullptr; }

signals:
    void Changed();

private:
    void OnFinished();

    std::unique_ptr<TAsyncRun> m_prober;
    QTimer *m_timer;
    QString m_input;
    QByteArray m_answer;
    bool m_tooLong = false;
    std::optional<TInputProperties> m_properties;
};
