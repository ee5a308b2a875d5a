// The invariants the driver checks after every action, and once the program has closed.
#include "Driver.h"
#include "MainUi.h"
#include "OptionsUi.h"

#include "Clip.h"
#include "ProcessTable.h"
#include "SettingsStore.h"
#include "UBatchRules.h"
#include "UBatchRun.h"
#include "UConversionSettings.h"
#include "UFormats.h"
#include "UMain.h"
#include "UOptions.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "Watchdog.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QMutex>
#include <QRegularExpression>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_messagesLock;
QStringList g_badMessages;
QStringList g_allMessages;

const QString kRunningFace = QStringLiteral("Arrêter la conversion");
const QString kIdleFace = QStringLiteral("Convertir maintenant");
const char *const kToolFiles[] = { "KWConvert.exe", "KWPlay.exe", "pthreadGC2.dll", "KWProbe.exe" };

QString Pids(const std::vector<pid_t> &pids)
{
    QStringList list;
    for (pid_t pid : pids)
        list << QString::number(pid);
    return list.join(QLatin1Char(','));
}

// The options dialog asks the encoder for its encoders beside the window, once, whenever the
// dialog first shows: that run is no job's. Children named name, that question left out.
std::vector<pid_t> JobChildrenNamed(const std::vector<ProcessEntry> &table, const QString &name)
{
    std::vector<pid_t> pids;
    for (pid_t pid : ChildrenNamed(table, name)) {
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [pid](const ProcessEntry &p) { return p.pid == pid; });
        if (entry->arguments.mid(1) != QStringList { "-hide_banner", "-encoders" })
            pids.push_back(pid);
    }
    return pids;
}

// The file at path, or none when there is no file there.
std::optional<QByteArray> FileBytes(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringList TemporariesIn(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (IsTemporaryOutputName(QFileInfo(path).fileName()))
            found << path;
    }
    return found;
}

struct StoreStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

StoreStamp Stamp(const QString &path)
{
    StoreStamp stamp;
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.exists = true;
        stamp.size = st.st_size;
        stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.inode = st.st_ino;
        stamp.mode = st.st_mode & 07777;
    }
    return stamp;
}

std::optional<StoreStamp> g_unreadableStamp;

// How long what path holds lasts, from its first packet to the end of its last, as the real
// prober reads them; below 0 when it reads none.
double PacketSeconds(const QString &path)
{
    double first = 0, end = -1;
    const QString packets = ProbeStreams(path, QStringLiteral("packet=pts_time,duration_time"));
    for (const QString &line : packets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        double pts = 0, duration = 0;
        bool timed = false;
        for (const QString &field : line.trimmed().split(QLatin1Char('|'))) {
            if (field.startsWith(QLatin1String("pts_time=")))
                pts = field.mid(9).toDouble(&timed);
            else if (field.startsWith(QLatin1String("duration_time=")))
                duration = std::max(0.0, field.mid(14).toDouble());
        }
        if (!timed)
            continue;
        first = end < 0 ? pts : std::min(first, pts);
        end = std::max(end, pts + duration);
    }
    return end < 0 ? -1 : end - first;
}

// The inputs' lengths, read once: they never change.
double InputSeconds(const QString &path)
{
    static QMap<QString, double> known;
    if (!known.contains(path))
        known[path] = PacketSeconds(path);
    return known[path];
}

QString ProgramKeyPath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + TSettingsStore::ProgramKey();
}

// The store of the world against its rules; empty when it keeps them.
QString StoreRuleProblem(const TWorld &world, const std::optional<TSavedSettings> &saved)
{
    switch (world.storeState) {
    case TStoreState::Garbage: {
        const std::optional<QByteArray> now = world.StoreBytes();
        if (!now || *now != world.storeOriginal)
            return QStringLiteral("a store that could not be read was changed");
        return {};
    }
    case TStoreState::Unreadable: {
        const StoreStamp now = Stamp(world.storePath);
        if (!g_unreadableStamp)
            g_unreadableStamp = now;
        if (!now.exists || now.size != g_unreadableStamp->size
            || now.mtimeNs != g_unreadableStamp->mtimeNs || now.inode != g_unreadableStamp->inode
            || now.mode != 0)
            return QStringLiteral("a store that could not be read was changed");
        return {};
    }
    default:
        break;
    }
    const std::optional<QByteArray> now = world.StoreBytes();
    if (!now)
        return QFileInfo::exists(world.storePath)
            ? QStringLiteral("the store can no longer be read")
            : QString();
    return StoreProblem(*now, world.storeOriginal, ProgramKeyPath(), saved);
}

} // namespace

void RecordQtMessage(const QString &text)
{
    static const QRegularExpression bad(
        QStringLiteral("exception|leak|assert|Recursive repaint|event loop is already running|"
                       "different thread|deleted while|Cannot create children|"
                       "QObject::~QObject|dangling|double free"),
        QRegularExpression::CaseInsensitiveOption);
    QMutexLocker lock(&g_messagesLock);
    g_allMessages << text;
    if (bad.match(text).hasMatch())
        g_badMessages << text;
}

void TDriver::Fail(const QString &kind, const QString &text, const QString &picturePath)
{
    std::printf("FAULT %s: %s\n", kind.toUtf8().constData(), text.toUtf8().constData());
    if (!picturePath.isEmpty() && frmMain) {
        QWidget *shown = QApplication::activeModalWidget();
        frmMain->grab().save(picturePath);
        if (shown)
            shown->grab().save(
                QString(picturePath).replace(QStringLiteral(".png"), QStringLiteral("-top.png")));
        std::printf("PICTURE %s\n", picturePath.toUtf8().constData());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

QString TDriver::PicturePath() const
{
    return QFileInfo(m_world.root).absolutePath() + QStringLiteral("/failure.png");
}

// A box counts until it is gone: the handler that showed it goes on only once its exec() has
// returned, which is after the box has been hidden.
bool TDriver::AnyBoxOpen() const
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(widget))
            return true;
    return false;
}

void TDriver::CheckAll(const QString &when)
{
    m_watchdog->EnterOwnWork();
    CheckBoxes();
    CheckProcesses(when);
    CheckInputs(when);
    CheckFace(when);
    CheckStore(when);
    CheckOptions(when);
    CheckTemporaries(when);
    CheckToolFiles(when);
    CheckResponsiveness();
    m_watchdog->LeaveOwnWork();
}

void TDriver::CheckBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible() || m_boxesSeen.contains(QPointer<QMessageBox>(box)))
            continue;
        m_boxesSeen << QPointer<QMessageBox>(box);
        ++m_report->boxes;
        const QString text = box->text();
        m_boxTexts << text;
        FollowCloseQuestion(box);
        Log(QStringLiteral("  box \"%1\": %2")
                .arg(box->windowTitle(), QString(text).replace('\n', " | ")));
        const QString problem
            = BoxTextProblem(text, { m_world.root, m_world.clips, m_world.outDir });
        if (!problem.isEmpty())
            Fail(QStringLiteral("box-text"), problem + QStringLiteral(" (box: ") + text + ')',
                 PicturePath());
        // A stopped encoder is the user's doing; one killed by nobody here is someone else's.
        // Another copy's start or close must leave this copy's tools where its job finds them.
        if (text.contains(QStringLiteral("Impossible de lancer le programme")) && !m_interfered)
            Fail(QStringLiteral("tools-removed"),
                 QStringLiteral("the job could not start a tool (%1 second copies, %2 tool "
                                "sessions started)")
                     .arg(m_report->secondCopies)
                     .arg(m_report->toolSessions),
                 PicturePath());
        if (text.contains(QStringLiteral("a été arrêté")) && !m_interfered)
            Fail(QStringLiteral("encoder-killed"),
                 QStringLiteral("the job's encoder was killed by someone else (%1 second copy "
                                "started)")
                     .arg(m_report->secondCopies),
                 PicturePath());
    }
    QMutexLocker lock(&g_messagesLock);
    if (!g_badMessages.isEmpty()) {
        const QString message = g_badMessages.first();
        lock.unlock();
        Fail(QStringLiteral("qt-message"), message, PicturePath());
    }
}

void TDriver::CheckProcesses(const QString &when)
{
    // Asked before the table is read: a child that ended since is still in it, unreaped, until
    // the event loop turns.
    const bool active = frmMain && frmMain->Queue.Job().IsActive();
    // A batch runs several jobs at once, each with its encoder or its prober.
    const std::size_t running = frmMain ? std::size_t(frmMain->Queue.RunningJobs().size()) : 0;
    const bool reading = frmMain && frmMain->InputReader.IsReading();
    const std::vector<ProcessEntry> table = ScanProcesses();
    const std::vector<pid_t> encoders = JobChildrenNamed(table, QStringLiteral("KWConvert.exe"));
    const std::vector<pid_t> children = ChildrenNamed(table, QStringLiteral("KWConvert.exe"));
    if (children.size() > encoders.size() + 1)
        Fail(QStringLiteral("encoders"),
             QStringLiteral(
                 "%1: the encoder is asked for its encoders more than once at a time (%2)")
                 .arg(when, Pids(children)),
             PicturePath());
    if (encoders.size() > std::max<std::size_t>(running, 1))
        Fail(QStringLiteral("encoders"),
             QStringLiteral("%1: %2 encoders run at once (%3), more than the jobs under way")
                 .arg(when)
                 .arg(encoders.size())
                 .arg(Pids(encoders)),
             PicturePath());
    if (!active && !encoders.empty())
        Fail(QStringLiteral("encoders"),
             QStringLiteral("%1: an encoder runs (%2) while no job is active")
                 .arg(when, Pids(encoders)),
             PicturePath());
    const std::vector<pid_t> all
        = NamedWithArgument(table, QStringLiteral("KWConvert.exe"), m_world.root);
    if (all.size() > children.size())
        Fail(QStringLiteral("encoders"),
             QStringLiteral("%1: an encoder of this world runs outside the job (%2)")
                 .arg(when, Pids(all)),
             PicturePath());
    // A prober runs for the job, and one for the window while it reads the chosen input.
    const std::vector<pid_t> probers = ChildrenNamed(table, QStringLiteral("KWProbe.exe"));
    if (!active && !reading && !probers.empty())
        Fail(QStringLiteral("prober"),
             QStringLiteral("%1: a prober runs (%2) while no job is active and no input is read")
                 .arg(when, Pids(probers)),
             PicturePath());
    if (probers.size() > std::max<std::size_t>(running, active) + std::size_t(reading))
        Fail(QStringLiteral("prober"),
             QStringLiteral("%1: %2 probers run (%3), more than the job and the input's reading")
                 .arg(when)
                 .arg(probers.size())
                 .arg(Pids(probers)),
             PicturePath());
    for (const ProcessEntry &zombie : ZombieChildren(table)) {
        bool ours = false;
        for (const Copy &copy : m_copies)
            ours = ours || copy.pid == zombie.pid;
        // The runner reaps the encoder and the probers right after their end, within the job,
        // the input's reading or the options dialog's question.
        const bool asking = frmOptions && frmOptions->AwaitsEncoderListing();
        if (ours || active || reading || asking)
            continue;
        Fail(QStringLiteral("zombie"),
             QStringLiteral("%1: child %2 (%3) ended and was not reaped")
                 .arg(when)
                 .arg(zombie.pid)
                 .arg(zombie.exeName),
             PicturePath());
    }
}

// A job under way has its encoder and prober written out in this copy's folder: no other copy's
// start or close takes them away.
void TDriver::CheckToolFiles(const QString &when)
{
    if (!frmMain || !frmMain->Queue.Job().IsActive() || m_interfered)
        return;
    for (const QString &path : { frmMain->Tools.ConvertExe, frmMain->Tools.ProbeExe })
        if (!path.isEmpty() && !QFileInfo::exists(path))
            Fail(QStringLiteral("tools-removed"),
                 QStringLiteral("%1: %2 is gone while the job runs (%3 second copies, %4 tool "
                                "sessions started)")
                     .arg(when, path)
                     .arg(m_report->secondCopies)
                     .arg(m_report->toolSessions),
                 PicturePath());
}

void TDriver::CheckInputs(const QString &when)
{
    for (auto it = m_world.inputDigests.begin(); it != m_world.inputDigests.end(); ++it) {
        if (m_report->givenUp.contains(it.key()))
            continue;
        if (FileDigest(it.key()) != it.value())
            Fail(QStringLiteral("input-changed"),
                 QStringLiteral("%1: the input %2 is no longer what it was").arg(when, it.key()),
                 PicturePath());
    }
}

void TDriver::CheckFace(const QString &when)
{
    if (!frmMain || AnyBoxOpen())
        return; // a job's report box comes before the window goes back to idle
    const bool active = frmMain->Queue.Job().IsActive();
    if (!active && frmMain->IsBusy())
        return; // the job ended and the window is closing
    const QString face = MainUi(*frmMain).btnConvert->text();
    auto fail = [&](const QString &what) {
        Fail(QStringLiteral("face"),
             QStringLiteral("%1 (job %2): %3").arg(when, active ? "active" : "idle", what),
             PicturePath());
    };
    if (face != (active ? kRunningFace : kIdleFace))
        fail(QStringLiteral("the convert button reads \"%1\"").arg(face));
    const QList<QWidget *> locked
        = { MainUi(*frmMain).edtInput,  MainUi(*frmMain).btnInput, MainUi(*frmMain).edtOutput,
            MainUi(*frmMain).btnOutput, MainUi(*frmMain).btnAbout, MainUi(*frmMain).btnOptions };
    for (QWidget *control : locked)
        if (control->isEnabled() == active)
            fail(QStringLiteral("%1 is %2")
                     .arg(control->objectName(), active ? "enabled" : "disabled"));
    if (active) {
        if (MainUi(*frmMain).btnShow->isEnabled())
            fail(QStringLiteral("btnShow is enabled"));
        // Asked once is enough: a stopped course (also by the closing) takes no second stop.
        // Its jobs end one by one: the one the queue leads with may have ended well before it.
        const bool stopped = frmMain->Queue.IsStopping() || frmMain->Queue.Job().WasStopped();
        if (MainUi(*frmMain).btnConvert->isEnabled() == stopped)
            fail(QStringLiteral("the stop button is %1 (%2)")
                     .arg(stopped ? "enabled" : "disabled",
                          stopped ? "stop under way" : "not stopped"));
        if (stopped && MainUi(*frmMain).lbStatus->text() != QStringLiteral("Arrêt en cours…"))
            fail(QStringLiteral("the status reads \"%1\" during a stop")
                     .arg(MainUi(*frmMain).lbStatus->text()));
        return;
    }
    const bool filled = !MainUi(*frmMain).edtInput->text().isEmpty()
        && !MainUi(*frmMain).edtOutput->text().isEmpty();
    const bool expected = filled && !m_afterJob;
    if (MainUi(*frmMain).btnConvert->isEnabled() != expected)
        fail(QStringLiteral("the convert button is %1 (paths %2, %3)")
                 .arg(MainUi(*frmMain).btnConvert->isEnabled() ? "enabled" : "disabled",
                      filled ? "filled" : "not both filled",
                      m_afterJob ? "no edit since the last job" : "edited since the last job"));
}

void TDriver::CheckStore(const QString &when)
{
    const QString problem = StoreRuleProblem(m_world, m_report->saved);
    if (!problem.isEmpty())
        Fail(QStringLiteral("store"), when + QStringLiteral(": ") + problem, PicturePath());
}

void TDriver::CheckOptions(const QString &when)
{
    if (!frmOptions)
        return;
    const TOptionsUi options = OptionsUi(*frmOptions);
    TRateChoice choice;
    choice.bitRateChecked = options.rbBitRate->isChecked();
    choice.maxSizeChecked = options.rbMaxSize->isChecked();
    choice.bitRateListEnabled = options.cbxBitRate->isEnabled();
    choice.sizeListEnabled = options.cbxMaxSize->isEnabled();
    choice.qualityChecked = options.rbQuality->isChecked();
    choice.qualityListEnabled = options.cbxQuality->isEnabled();
    choice.sizeText = options.cbxMaxSize->currentText();
    // Only while the dialog is up: the user may be typing in the box when it closes.
    choice.sizeBoxLeft = frmOptions->isVisible() && !options.cbxMaxSize->hasFocus();
    if (const QString problem = RateChoiceProblem(choice); !problem.isEmpty())
        Fail(QStringLiteral("options"), when + QStringLiteral(": ") + problem, PicturePath());
}

void TDriver::CheckTemporaries(const QString &when)
{
    if (frmMain && frmMain->Queue.Job().IsActive())
        return;
    const QStringList left = TemporariesIn(m_world.root);
    if (!left.isEmpty())
        Fail(QStringLiteral("temporary"),
             QStringLiteral("%1: no job runs and its temporary file is still there: %2")
                 .arg(when, left.join(QStringLiteral(", "))),
             PicturePath());
}

void TDriver::CheckResponsiveness()
{
    for (const TLateAnswer &late : m_watchdog->TakeLate()) {
        if (late.asleepShare < 0.8) {
            Log(QStringLiteral("  late answer: %1 ms, ready to run (machine busy)")
                    .arg(late.waitedMs));
            continue;
        }
        Fail(QStringLiteral("unresponsive"),
             QStringLiteral("the window did not answer for %1 ms during action %2, asleep in "
                            "system call %3 (%4 % of the time)")
                 .arg(late.waitedMs)
                 .arg(late.action)
                 .arg(late.syscall)
                 .arg(int(late.asleepShare * 100)),
             PicturePath());
    }
}

TDriver::Prediction TDriver::Predict()
{
    Prediction prediction;
    if (frmMain->HoldsBatch())
        return PredictBatch();
    const QString input = ResolveUserPath(MainUi(*frmMain).edtInput->text(),
                                          frmMain->odInput->directory().absolutePath());
    const QString output
        = ResolveUserPath(MainUi(*frmMain).edtOutput->text(), frmMain->sdOutputInitialDir);
    prediction.input = input;
    prediction.output = output;
    prediction.earlierBytes = FileBytes(output);
    prediction.diskFull = m_diskFilled;
    const QFileInfo out(output);
    // The user chose to write over one of the world's inputs (not the one converted).
    for (auto it = m_world.inputDigests.begin(); it != m_world.inputDigests.end(); ++it)
        if (QFileInfo(it.key()) == out && QFileInfo(it.key()) != QFileInfo(input))
            m_report->givenUp << it.key();
    bool goodInput = false;
    for (const QString &key : m_world.goodClips)
        goodInput = goodInput || QFileInfo(m_world.paths[key]) == QFileInfo(input);
    const TConversionSettings settings
        = frmOptions ? frmOptions->ConversionSettings() : TConversionSettings();
    prediction.format = FormatStoreText(settings.Format);
    const bool plainSize = settings.Width >= 16 && settings.Width <= 1920 && settings.Height >= 16
        && settings.Height <= 1920;
    // A maximum size of the list's range holds every good clip at a watchable rate; a smaller
    // one may be refused for the long clip, a far larger one asks the encoder for a rate it
    // may not take.
    const bool plainRate = settings.RateMode == TRateMode::BitRate
        || (settings.MaxSizeMB >= 8 && settings.MaxSizeMB <= 100);
    const QString folder = FolderPart(output);
    prediction.endsWell = goodInput && plainSize && plainRate && !output.endsWith(QLatin1Char('/'))
        && !out.isDir() && QFileInfo(folder).isDir()
        && access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0
        && !m_world.inputDigests.contains(out.absoluteFilePath()) && out != QFileInfo(input);
    Log(QStringLiteral("  convert \"%1\" -> \"%2\" (%3 %4x%5 %6, %7): %8%9")
            .arg(input, output, prediction.format)
            .arg(settings.Width)
            .arg(settings.Height)
            .arg(settings.RateMode == TRateMode::Size
                     ? QStringLiteral("under %1 Mo").arg(settings.MaxSizeMB)
                     : settings.BitRate + QStringLiteral(" kbit/s"))
            .arg(prediction.earlierBytes ? QStringLiteral("a file of %1 bytes there")
                                               .arg(prediction.earlierBytes->size())
                                         : QStringLiteral("no file there"),
                 prediction.endsWell ? "should end well" : "may fail",
                 prediction.diskFull && OnTheDisk(output) ? ", on a full disk" : ""));
    return prediction;
}

void TDriver::CheckJobEnd(const Prediction &prediction, const QString &errorText)
{
    const QString status = MainUi(*frmMain).lbStatus->text();
    // "Terminé.", or with the file's size after it.
    const bool endedWell = status.startsWith(QStringLiteral("Terminé."));
    if (endedWell)
        ++m_report->jobsEndedWell;
    if (prediction.batch) {
        CheckBatchEnd(prediction, status);
        return;
    }
    if (prediction.diskFull && OnTheDisk(prediction.output)) {
        CheckDiskFullEnd(prediction, errorText, QStringLiteral("after the job's report"));
        return;
    }
    if (m_interfered)
        return;
    const QString boxes = m_boxTexts.isEmpty() ? QString() : m_boxTexts.last();
    if (prediction.endsWell && (!endedWell || QFileInfo(prediction.output).size() <= 0))
        Fail(QStringLiteral("outcome"),
             QStringLiteral("a conversion that nothing disturbed ended with \"%1\" (last box: "
                            "%2), output %3")
                 .arg(status, boxes, prediction.output),
             PicturePath());
}

// The rule of every job's end (a success, a failure, a stop, a close, a refusal): the output
// path holds the earlier file byte for byte, or a file the real prober reads to its end when the
// job ended well or kept its partial video. Nothing is left beside it, and no tool runs on.
void TDriver::CheckOutputAfterJob(const Prediction &prediction, const QString &errorText,
                                  const QString &when)
{
    ++m_report->outputsChecked;
    TOutputAfterJob end;
    end.before = prediction.earlierBytes;
    end.after = FileBytes(prediction.output);
    end.errorText = errorText;
    end.folderRemoved = prediction.folderRemoved;
    bool probed = false;
    const QString problem = OutputAfterJobProblem(end, [&] {
        probed = true;
        return ProbeReadProblem(prediction.output);
    });
    m_report->outputsProbed += probed;
    Log(QStringLiteral("  output %1: %2%3")
            .arg(prediction.output,
                 !end.after ? QStringLiteral("no file")
                     : end.after == end.before
                     ? QStringLiteral("the earlier file")
                     : QStringLiteral("a new file of %1 bytes").arg(end.after->size()),
                 probed ? QStringLiteral(", probed") : QString()));
    if (!problem.isEmpty())
        Fail(QStringLiteral("output-after-job"),
             QStringLiteral("%1 (%2 -> %3, %4; report \"%5\"): %6")
                 .arg(when, prediction.input, prediction.output, prediction.format,
                      QString(errorText).replace('\n', " | "), problem),
             PicturePath());
    const QDir folder = QFileInfo(prediction.output).dir();
    const QStringList beside = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : beside)
        if (IsTemporaryOutputName(name))
            Fail(QStringLiteral("temporary"),
                 QStringLiteral("%1: a temporary file is left beside the output: %2")
                     .arg(when, folder.filePath(name)),
                 PicturePath());
    const std::vector<ProcessEntry> table = ScanProcesses();
    for (const char *tool : { "KWConvert.exe", "KWProbe.exe" })
        if (const std::vector<pid_t> left = JobChildrenNamed(table, QLatin1String(tool));
            !left.empty())
            Fail(
                QStringLiteral("tools-after-job"),
                QStringLiteral("%1: %2 still runs (%3)").arg(when, QLatin1String(tool), Pids(left)),
                PicturePath());
}

// A batch: where each video would go, what is there now, and whether nothing should fail.
TDriver::Prediction TDriver::PredictBatch()
{
    Prediction prediction;
    prediction.batch = true;
    const QString folder
        = ResolveUserPath(MainUi(*frmMain).edtOutput->text(), frmMain->sdOutputInitialDir);
    prediction.output = folder;
    const TConversionSettings settings
        = frmOptions ? frmOptions->ConversionSettings() : TConversionSettings();
    prediction.format = FormatStoreText(settings.Format);
    prediction.diskFull = m_diskFilled;
    const QList<TBatchItem> items
        = PlanBatchOutputs(frmMain->BatchInputs(), folder, FormatExtension(settings.Format),
                           [](const QString &path) { return QFileInfo::exists(path); });
    bool goodInputs = true, nothingThere = true, noInputOverwritten = true;
    for (const TBatchItem &item : items) {
        prediction.batchInputs << item.input;
        prediction.batchOutputs << item.output;
        prediction.batchEarlier << FileBytes(item.output);
        bool good = false;
        for (const QString &key : m_world.goodClips)
            good = good || QFileInfo(m_world.paths[key]) == QFileInfo(item.input);
        goodInputs = goodInputs && good;
        nothingThere = nothingThere && !item.outputExists;
        noInputOverwritten = noInputOverwritten
            && !m_world.inputDigests.contains(QFileInfo(item.output).absoluteFilePath());
    }
    prediction.batchCount = int(items.size());
    const bool plainSize = settings.Width >= 16 && settings.Width <= 1920 && settings.Height >= 16
        && settings.Height <= 1920;
    const bool plainRate = settings.RateMode == TRateMode::BitRate
        || (settings.MaxSizeMB >= 8 && settings.MaxSizeMB <= 100);
    prediction.endsWell = goodInputs && nothingThere && noInputOverwritten && plainSize && plainRate
        && QFileInfo(folder).isDir()
        && access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
    Log(QStringLiteral("  batch of %1 into \"%2\" (%3): %4")
            .arg(items.size())
            .arg(folder, prediction.format, prediction.endsWell ? "should end well" : "may fail"));
    return prediction;
}

// The rule of a batch's end, for each of its videos: a video converted holds a file the prober
// reads to its end; one that failed, was skipped or never ran holds the earlier file byte for
// byte; the one a stop ended follows the stop's report. Nothing is left beside them, no tool
// runs on.
void TDriver::CheckBatchAfterJob(const Prediction &prediction, const QString &errorText,
                                 const QString &when)
{
    const bool ran = errorText != QLatin1String("refused");
    const TBatchRun &batch = frmMain->Queue.Batch();
    for (qsizetype i = 0; i < prediction.batchOutputs.size(); ++i) {
        const QString output = prediction.batchOutputs[i];
        QString videoReport = QStringLiteral("not run");
        qsizetype at = -1; // not in the batch run: skipped (Non), or no batch ran
        for (qsizetype j = 0; ran && j < batch.Items().size(); ++j)
            if (batch.Items()[j].output == output)
                at = j;
        if (at >= 0) {
            const TBatchRun::VideoEnd end = batch.End(int(at));
            if (end == TBatchRun::VideoEnd::Converted)
                videoReport.clear();
            else if (end == TBatchRun::VideoEnd::Failed)
                videoReport = QStringLiteral("failed");
            else if (batch.Runs(int(at)) && frmMain->Queue.Job().WasStopped())
                videoReport = errorText; // the stop's report, for each video under way
        }
        Prediction video = prediction;
        video.batch = false;
        video.input = prediction.batchInputs.value(i);
        video.output = output;
        video.earlierBytes = prediction.batchEarlier.value(i);
        const QString videoWhen = when + QStringLiteral(", video %1 of the batch").arg(i + 1);
        CheckOutputAfterJob(video, videoReport.isEmpty() ? QString() : videoReport, videoWhen);
        // A video the batch counts as converted on a full disk is whole.
        if (videoReport.isEmpty() && video.diskFull && OnTheDisk(output))
            CheckDiskFullEnd(video, QString(), videoWhen);
    }
}

// A batch's status names what it did; one that nothing disturbed converted every video.
void TDriver::CheckBatchEnd(const Prediction &prediction, const QString &status)
{
    const TBatchRun &batch = frmMain->Queue.Batch();
    if (status.startsWith(QStringLiteral("Terminé."))
        && status != QStringLiteral("Terminé. %1.").arg(batch.EndText()))
        Fail(QStringLiteral("batch"),
             QStringLiteral("the batch's status reads \"%1\" for %2").arg(status, batch.EndText()),
             PicturePath());
    if (batch.ConvertedCount() + batch.FailedCount() > batch.Count())
        Fail(QStringLiteral("batch"), QStringLiteral("more videos ended than the batch holds"));
    // On a full disk a video may fail: each video's end has its rule (CheckBatchAfterJob).
    if (m_interfered || !prediction.endsWell
        || (prediction.diskFull && OnTheDisk(prediction.output + QLatin1Char('/'))))
        return;
    if (status != QStringLiteral("Terminé. %1.").arg(BatchEndText(prediction.batchCount, 0)))
        Fail(QStringLiteral("outcome"),
             QStringLiteral("a batch of %1 good clips that nothing disturbed ended with \"%2\" "
                            "(last box: %3)")
                 .arg(prediction.batchCount)
                 .arg(status, m_boxTexts.isEmpty() ? QString() : m_boxTexts.last()),
             PicturePath());
}

// The rule of a full disk (DiskFullEndProblem): a job that ended well left a whole file, one that
// only the disk made fail says so.
void TDriver::CheckDiskFullEnd(const Prediction &prediction, const QString &errorText,
                               const QString &when)
{
    ++m_report->diskJobs;
    TDiskFullEnd end;
    end.errorText = errorText;
    end.stopped = frmMain->Queue.Job().WasStopped();
    end.onlyTheDisk = prediction.endsWell && !m_interfered && !prediction.folderRemoved;
    end.outputFolder = QFileInfo(prediction.output).path();
    if (errorText.isEmpty()) {
        end.inputSeconds = InputSeconds(prediction.input);
        end.outputSeconds = PacketSeconds(prediction.output);
    }
    Log(QStringLiteral("  on a full disk: %1%2")
            .arg(errorText.isEmpty() ? QStringLiteral("ended well")
                                     : QStringLiteral("failed (%1)")
                                           .arg(end.stopped           ? "stopped"
                                                    : end.onlyTheDisk ? "only the disk"
                                                                      : "also disturbed otherwise"),
                 errorText.isEmpty() ? QStringLiteral(", %1 s of %2 s")
                                           .arg(end.outputSeconds, 0, 'f', 2)
                                           .arg(end.inputSeconds, 0, 'f', 2)
                                     : QString()));
    if (const QString problem = DiskFullEndProblem(end); !problem.isEmpty())
        Fail(QStringLiteral("disk-full"),
             QStringLiteral("%1 (%2 -> %3, %4): %5")
                 .arg(when, prediction.input, prediction.output, prediction.format, problem),
             PicturePath());
}

void TDriver::CheckAfterClose(const TWorld &world, TRunReport &report)
{
    const QString when = QStringLiteral("after the program closed");
    std::vector<ProcessEntry> table = ScanProcesses();
    for (int i = 0; i < 100; ++i) { // a killed player takes a moment to go
        table = ScanProcesses();
        if (NamedWithArgument(table, QStringLiteral("KWPlay.exe"), world.root).empty())
            break;
        usleep(20000);
    }
    if (!ChildrenNamed(table, QStringLiteral("KWConvert.exe")).empty()
        || !NamedWithArgument(table, QStringLiteral("KWConvert.exe"), world.root).empty())
        Fail(QStringLiteral("encoders"), when + QStringLiteral(": an encoder still runs"));
    if (!NamedWithArgument(table, QStringLiteral("KWPlay.exe"), world.root).empty())
        Fail(QStringLiteral("player"), when + QStringLiteral(": a player still runs"));
    if (!ChildrenNamed(table, QStringLiteral("KWProbe.exe")).empty()
        || !NamedWithArgument(table, QStringLiteral("KWProbe.exe"), world.root).empty())
        Fail(QStringLiteral("prober"), when + QStringLiteral(": a prober still runs"));
    for (const ProcessEntry &zombie : ZombieChildren(table))
        Fail(QStringLiteral("zombie"),
             QStringLiteral("%1: child %2 (%3) was not reaped")
                 .arg(when)
                 .arg(zombie.pid)
                 .arg(zombie.exeName));
    for (const char *tool : kToolFiles) {
        const QString path = world.runtime + QLatin1Char('/') + QLatin1String(tool);
        if (QFileInfo::exists(path))
            Fail(QStringLiteral("tool-files"), when + QStringLiteral(": ") + path + " is left");
    }
    // This process's copies (the window's and the tool sessions') closed: their folders went.
    const QString ours = QStringLiteral("copy-%1-*").arg(getpid());
    for (const QString &left : QDir(world.runtime).entryList({ ours }, QDir::AllEntries))
        Fail(QStringLiteral("tool-files"),
             when + QStringLiteral(": the tool folder ") + left + QStringLiteral(" is left"));
    if (const QStringList left = TemporariesIn(world.root); !left.isEmpty())
        Fail(QStringLiteral("temporary"), when + QStringLiteral(": ") + left.join(", "));
    for (auto it = world.inputDigests.begin(); it != world.inputDigests.end(); ++it)
        if (!report.givenUp.contains(it.key()) && FileDigest(it.key()) != it.value())
            Fail(QStringLiteral("input-changed"), when + QStringLiteral(": ") + it.key());
    if (const QString problem = StoreRuleProblem(world, report.saved); !problem.isEmpty())
        Fail(QStringLiteral("store"), when + QStringLiteral(": ") + problem);
    if (world.storeState == TStoreState::Unreadable) {
        // Readable again for its owner: the bytes too must be the ones the world wrote.
        chmod(QFile::encodeName(world.storePath).constData(), 0600);
        if (world.StoreBytes() != world.storeOriginal)
            Fail(QStringLiteral("store"), when + QStringLiteral(": the unreadable store changed"));
    }
    QMutexLocker lock(&g_messagesLock);
    if (!g_badMessages.isEmpty())
        Fail(QStringLiteral("qt-message"), g_badMessages.first());
    report.qtWarnings = g_allMessages;
}
