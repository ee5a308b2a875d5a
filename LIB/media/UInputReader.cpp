/*
 * Runs the prober on one input and keeps its parsed answer beside the identity of the file it came
 * from. Read forgets the former state, notes the identity, then starts the run and its time limit;
 * output lines gather in m_answer until OnFinished parses them and emits Changed. ReadingHolds
 * later takes the identity afresh and compares it, so a kept reading can be told from a stale one.
 */
#include "UInputReader.h"

#include "UAsyncRun.h"

#include <QFile>
#include <QTimer>

#include <csignal>

#include <sys/stat.h>

std::optional<TFileIdentity> FileIdentityOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || stat(QFile::encodeName(path).constData(), &st) != 0
        || !S_ISREG(st.st_mode))
        return std::nullopt;
    TFileIdentity identity;
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    identity.size = qint64(st.st_size);
    identity.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time moves even when a tool sets the modification time back. 2 s and 5 ns give
    // 2000000005.
    identity.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return identity;
}

bool ReadingHolds(const TInputReading &reading, const QString &path)
{
    if (reading.input != path)
        return false;
    const std::optional<TFileIdentity> now = FileIdentityOf(path);
    return now && *now == reading.identity;
}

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
    m_identity.reset();
    m_answer.clear();
    m_tooLong = false;
    m_outcome = TRunOutcome();
    m_properties.reset();
}

void TInputReader::Kill()
{
    if (m_prober)
        m_prober->Signal(SIGKILL);
}

void TInputReader::Read(const QString &probeExe, const QString &input, int timeoutMs)
{
    Clear();
    m_input = input;
    if (input.isEmpty() || probeExe.isEmpty()) {
        emit Changed();
        return;
    }
    // A write during the probe alters the file's identity, so ReadingHolds then refuses the
    // reading.
    m_identity = FileIdentityOf(input);
    m_prober = std::make_unique<TAsyncRun>();
    connect(m_prober.get(), &TAsyncRun::Line, this, [this](const QString &line) {
        // The flag stays set until Clear, so OnFinished parses nothing even after exit code 0.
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
            // After a Clear in between, m_prober is null and OnFinished would dereference it.
            if (m_prober.get() == prober)
                OnFinished();
        });
        return;
    }
    m_timer->start(timeoutMs);
}

void TInputReader::OnFinished()
{
    m_timer->stop();
    m_outcome = m_prober->Outcome();
    // Handlers of the run are still on the stack: the object goes when the event loop returns.
    m_prober.release()->deleteLater();
    if (m_outcome.kind == TRunOutcome::Kind::Exited && m_outcome.code == 0 && !m_tooLong)
        m_properties = ParseProbedInput(m_answer);
    m_answer.clear();
    // Comes last, with m_prober already null: a slot sees IsReading false and may call Read again.
    emit Changed();
}

std::optional<TInputReading> TInputReader::Reading() const
{
    // Without an identity there is no reading, even when Properties has a value.
    if (!m_properties || !m_identity || IsReading())
        return std::nullopt;
    return TInputReading { m_input, *m_identity, *m_properties };
}
