#include "UInputReader.h"

#include "UAsyncRun.h"

#include <QTimer>

#include <csignal>

namespace {

// A prober's answer is small; one that goes on and on is no answer.
constexpr qsizetype kMaxAnswerBytes = 8 * 1024 * 1024;

} // namespace

TInputReader::TInputReader(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_prober)
            m_prober->Signal(SIGKILL);
    });
}

TInputReader::~TInputReader() = default;

void TInputReader::Clear()
{
    m_timer->stop();
    m_prober.reset(); // its destructor kills and reaps a prober that still runs
    m_input.clear();
    m_answer.clear();
    m_tooLong = false;
    m_properties.reset();
}

void TInputReader::Read(const QString &probeExe, const QString &input)
{
    Clear();
    m_input = input;
    if (input.isEmpty() || probeExe.isEmpty()) {
        emit Changed();
        return;
    }
    m_prober = std::make_unique<TAsyncRun>();
    connect(m_prober.get(), &TAsyncRun::Line, this, [this](const QString &line) {
        if (m_answer.size() + line.size() > kMaxAnswerBytes) {
            m_tooLong = true;
            return;
        }
        m_answer += line.toUtf8() + '\n';
    });
    connect(m_prober.get(), &TAsyncRun::Finished, this, &TInputReader::OnFinished);
    if (!m_prober->Start(QString(), ProbeInputArgs(probeExe, input))) {
        // Said after the caller has returned, as a read that ends.
        QTimer::singleShot(0, this, [this, prober = m_prober.get()] {
            if (m_prober.get() == prober)
                OnFinished();
        });
        return;
    }
    m_timer->start(kReadMs);
}

void TInputReader::OnFinished()
{
    m_timer->stop();
    const TRunOutcome run = m_prober->Outcome();
    // Handlers of the run are still on the stack: the object goes when the event loop returns.
    m_prober.release()->deleteLater();
    if (run.kind == TRunOutcome::Kind::Exited && run.code == 0 && !m_tooLong)
        m_properties = ParseProbedInput(m_answer);
    m_answer.clear();
    emit Changed();
}
