#include "UPeekRun.h"

#include "UAsyncRun.h"
#include "UMemory.h"
#include "UVideoPeek.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>

namespace {

// The most of a print file read: twelve pictures' answers are a few kilobytes.
constexpr qint64 kMostPrintBytes = 1024 * 1024;

bool IsPng(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// A name no other taker of this process or another copy uses in a shared folder.
QString PictureName()
{
    static std::atomic<quint64> taken { 0 };
    return QStringLiteral("peek-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(++taken);
}

// A peek decodes a few pictures: an encoder holding more than this (or than half the machine's
// memory) is a damaged input growing without end.
constexpr qint64 kMostPeekBytes = qint64(4) << 30;
constexpr int kMemoryLookMs = 250;

// Looks at the memory of the child pid gives while it runs, and kills it through kill when it
// holds more than *most.
QTimer *MemoryWatch(QObject *owner, std::function<qint64()> pid, std::function<void()> kill,
                    const qint64 *most)
{
    auto *timer = new QTimer(owner);
    QObject::connect(
        timer, &QTimer::timeout, owner, [pid = std::move(pid), kill = std::move(kill), most] {
            const qint64 child = pid();
            if (child <= 0)
                return;
            if (const std::optional<qint64> held = ResidentBytes(child); held && *held > *most)
                kill();
        });
    return timer;
}

bool EndedWell(const TRunOutcome &outcome)
{
    return outcome.kind == TRunOutcome::Kind::Exited && outcome.code == 0;
}

} // namespace

qint64 MostPeekMemory()
{
    const qint64 machine = PhysicalMemoryBytes();
    return machine > 0 ? std::min(kMostPeekBytes, machine / 2) : kMostPeekBytes;
}

TPictureTaker::TPictureTaker(QObject *parent)
    : QObject(parent)
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    const auto kill = [this] {
        m_killed = true;
        if (m_run)
            m_run->Signal(SIGKILL);
    };
    connect(m_limit, &QTimer::timeout, this, kill);
    m_memory = MemoryWatch(
        this, [this] { return Pid(); }, kill, &m_mostMemory);
}

TPictureTaker::~TPictureTaker()
{
    m_run.reset(); // killed and reaped before its file goes
    RemovePicture();
}

qint64 TPictureTaker::Pid() const
{
    return m_run ? qint64(m_run->Pid()) : 0;
}

void TPictureTaker::RemovePicture()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

void TPictureTaker::Stop()
{
    m_limit->stop();
    m_memory->stop();
    m_run.reset(); // its destructor kills and reaps an encoder that still runs
    RemovePicture();
    m_taking = false;
    m_killed = false;
}

void TPictureTaker::Take(const QString &convertExe, const QString &input, double seconds,
                         int maxWidth, int maxHeight, const QString &folder, int videoStream,
                         int limitMs)
{
    Stop();
    m_seconds = seconds;
    m_path = QDir(folder).filePath(PictureName());
    m_taking = true;
    m_run = std::make_unique<TAsyncRun>();
    connect(m_run.get(), &TAsyncRun::Finished, this, &TPictureTaker::OnFinished);
    const QStringList args
        = PictureAtArgs(convertExe, input, seconds, maxWidth, maxHeight, m_path, videoStream);
    if (!m_run->Start(QString(), args)) {
        // Said after the caller has returned, as a request that ends.
        QTimer::singleShot(0, this, [this, run = m_run.get()] {
            if (m_run.get() == run)
                Fail();
        });
        return;
    }
    m_limit->start(limitMs);
    m_memory->start(kMemoryLookMs);
}

void TPictureTaker::OnFinished()
{
    m_limit->stop();
    m_memory->stop();
    const TRunOutcome outcome = m_run->Outcome();
    // The run's handlers are still on the stack: it goes when the event loop returns.
    m_run.release()->deleteLater();
    // The encoder ends well without writing anything when there is no picture at that time.
    if (m_killed || !EndedWell(outcome) || !IsPng(m_path)) {
        Fail();
        return;
    }
    m_taking = false;
    emit Taken(m_seconds, m_path);
}

void TPictureTaker::Fail()
{
    m_limit->stop();
    m_memory->stop();
    m_run.reset();
    RemovePicture(); // a killed encoder may leave half a file
    m_taking = false;
    m_killed = false;
    emit Failed(m_seconds);
}

TBarsFinder::TBarsFinder(QObject *parent)
    : QObject(parent)
    , m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    const auto kill = [this] {
        m_killed = true;
        if (m_run)
            m_run->Signal(SIGKILL);
    };
    connect(m_limit, &QTimer::timeout, this, kill);
    m_memory = MemoryWatch(
        this, [this] { return Pid(); }, kill, &m_mostMemory);
}

// The encoder is killed and reaped before its folder goes.
TBarsFinder::~TBarsFinder()
{
    m_run.reset();
}

qint64 TBarsFinder::Pid() const
{
    return m_run ? qint64(m_run->Pid()) : 0;
}

void TBarsFinder::Stop()
{
    m_limit->stop();
    m_memory->stop();
    m_run.reset();
    m_folder.reset();
    m_times.clear();
    m_crops.clear();
    m_probe = 0;
    m_finding = false;
    m_killed = false;
}

void TBarsFinder::Find(const QString &convertExe, const QString &input, double start, double end,
                       double duration, int width, int height, int videoStream, int limitMs)
{
    Stop();
    m_convertExe = convertExe;
    m_input = input;
    m_videoStream = videoStream;
    m_width = width;
    m_height = height;
    m_times = BarsProbeTimes(start, end, duration);
    m_finding = true;
    m_folder = std::make_unique<QTemporaryDir>();
    if (m_times.isEmpty() || width <= 0 || height <= 0 || !m_folder->isValid()) {
        m_times.clear();
        // Said after the caller has returned, as a search that ends.
        QTimer::singleShot(0, this, [this, folder = m_folder.get()] {
            if (m_finding && m_folder.get() == folder)
                Finish(std::nullopt);
        });
        return;
    }
    m_limit->start(limitMs);
    m_memory->start(kMemoryLookMs);
    StartProbe();
}

QString TBarsFinder::PrintPath() const
{
    return m_folder->filePath(QStringLiteral("bars-%1.txt").arg(m_probe));
}

void TBarsFinder::StartProbe()
{
    m_run = std::make_unique<TAsyncRun>();
    connect(m_run.get(), &TAsyncRun::Finished, this, &TBarsFinder::OnProbeFinished);
    const QStringList args
        = BarsProbeArgs(m_convertExe, m_input, m_times.at(m_probe), PrintPath(), m_videoStream);
    if (!m_run->Start(QString(), args)) {
        QTimer::singleShot(0, this, [this, run = m_run.get()] {
            if (m_run.get() == run)
                Finish(std::nullopt);
        });
    }
}

void TBarsFinder::OnProbeFinished()
{
    const TRunOutcome outcome = m_run->Outcome();
    m_run.release()->deleteLater();
    // A probe that failed leaves its part of the picture unlooked at: a crop from the others
    // could cut into it.
    if (m_killed || !EndedWell(outcome)) {
        Finish(std::nullopt);
        return;
    }
    QFile print(PrintPath());
    if (print.open(QIODevice::ReadOnly)) {
        // A probe that saw only black pictures, or none (past the end), tells nothing.
        if (const std::optional<TCrop> crop = ParseCropPrint(print.read(kMostPrintBytes)))
            m_crops << *crop;
    }
    if (++m_probe < m_times.size()) {
        StartProbe();
        return;
    }
    Finish(BarsFound(m_crops, m_width, m_height));
}

void TBarsFinder::Finish(const std::optional<TCrop> &crop)
{
    Stop();
    emit Found(crop);
}
