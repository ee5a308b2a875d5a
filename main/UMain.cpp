#include "UMain.h"

#include "DTools.h"
#include "SettingsStore.h"
#include "Skin.h"
#include "UApplication.h"
#include "UDrop.h"
#include "UFormats.h"
#include "UJobRules.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "UProcess.h"
#include "UScreen.h"
#include "UToolFiles.h"
#include "UWindowServices.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <limits>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

TfrmMain *frmMain = nullptr;
QString JobError;

namespace {
const int kRunningImage = 6;
const int kIdleImage = 0;
const QString kPlayerTitle = QStringLiteral("FFplay");
// How long the preview looks for the player's window.
const int kPlayerSearchMs = 10000;
// The latest progress is on screen within this time; painting more often shows nothing more.
const int kPaintIntervalMs = 50;
// The bar's steps when it shows the share of the input's length already converted.
const int kShareSteps = 1000;
const QString kInputFilter
    = QStringLiteral("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)|"
                     "*.vob;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.wmv|Tous les fichiers|*.*");

bool ProcessIsRunning(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool DirectoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The same file whatever the spelling of its path: same device and inode, or the same path.
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (stat(QFile::encodeName(a).constData(), &sa) == 0
        && stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

int BarValue(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}
} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent)
    , Job(JobError)
    , odInput(new QFileDialog(this))
    , sdOutput(new QFileDialog(this))
    , TimerShow(new QTimer(this))
    , TimerInit(new QTimer(this))
{
    setupUi(this);
    setAcceptDrops(true);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(606, 311);
    setFont(FormFont());
    // The path captions size themselves to their text, as labels that are not fixed-size do.
    for (QLabel *label : { sLabelFX1, sLabelFX2 })
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // Only the window's own buttons: the file dialogs' tool buttons are children too.
    for (QToolButton *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        SetButtonImage(button, ButtonImage(button));

    odInput->setObjectName(QStringLiteral("odInput"));
    odInput->setWindowTitle(QStringLiteral("Sélection de la vidéo à convertir"));
    // The desktop's own dialogs serve where the platform has them (portals, KDE, GTK).
    odInput->setOptions(QFileDialog::HideNameFilterDetails);
    odInput->setAcceptMode(QFileDialog::AcceptOpen);
    odInput->setFileMode(QFileDialog::AnyFile); // a missing file is reported by the job
    odInput->setNameFilters(QtNameFilters(kInputFilter));
    sdOutput->setObjectName(QStringLiteral("sdOutput"));
    sdOutput->setWindowTitle(QStringLiteral("Enregistrer la vidéo sous"));
    sdOutput->setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    sdOutput->setFileMode(QFileDialog::AnyFile);
    ExecuteDialog = [](QFileDialog &dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(25);
    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setInterval(1000);

    connect(edtInput, &QLineEdit::textChanged, this, Guarded(this, &TfrmMain::edtChange));
    connect(edtOutput, &QLineEdit::textChanged, this, Guarded(this, &TfrmMain::edtChange));
    connect(btnInput, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnInputClick));
    connect(btnOutput, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnOutputClick));
    connect(btnConvert, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnConvertClick));
    connect(btnShow, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnShowClick));
    connect(btnOptions, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnOptionsClick));
    connect(btnAbout, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnAboutClick));
    connect(btnQuit, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnQuitClick));
    connect(TimerShow, &QTimer::timeout, this, Guarded(this, &TfrmMain::TimerShowTimer));
    connect(TimerInit, &QTimer::timeout, this, Guarded(this, &TfrmMain::TimerInitTimer));

    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    sdOutputInitialDir = InitialDirOf(DefaultOutputFolder(QCoreApplication::applicationDirPath()));
    RunGuarded([this] {
        TSettingsStore store;
        sdOutputInitialDir = InitialDirOf(
            store.ReadString(QStringLiteral("PATH"), QStringLiteral("OUT"), sdOutputInitialDir));
    });
    sdOutput->setDirectory(sdOutputInitialDir);
    RunGuarded([this] {
        const QString temp = GetTempDir();
        PlayExe = temp + QLatin1String("KWPlay.exe");
        ConvertExe = temp + QLatin1String("KWConvert.exe");
        PthreadDll = temp + QLatin1String("pthreadGC2.dll");
    });
    // What a killed copy of the program left: its encoder's temporary output.
    if (!ConvertExe.isEmpty())
        RemoveLeftoverOutputs(FolderPart(ConvertExe));
    // Players and encoders left over from an earlier run.
    if (!PlayExe.isEmpty())
        KillProcessByName(PlayExe);
    if (!ConvertExe.isEmpty())
        KillProcessByName(ConvertExe);
    UpdateButtons();
    DeleteToolFiles();
    lbStatus->setText(QStringLiteral("Prêt."));
}

void TfrmMain::AbandonRun()
{
    Job.Stop(true);
    Job.Abort();
    DeleteToolFiles();
}

void TfrmMain::DeleteToolFiles()
{
    for (const QString &path : { PlayExe, ConvertExe, PthreadDll })
        if (!path.isEmpty())
            DeleteToolFile(path);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    CentreOnScreen(this);
}

void TfrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    FormCloseQuery();
    event->accept(); // closing is always allowed, also during a conversion
    FormClose();
}

void TfrmMain::FormActivate()
{
    TimerInit->start();
}

void TfrmMain::TimerInitTimer()
{
    TimerInit->stop();
    Links.HideSplash();
}

void TfrmMain::FormCloseQuery()
{
    Job.Stop(true);
    KillProcessByName(PlayExe);
    KillProcessByName(ConvertExe);
}

void TfrmMain::FormClose()
{
    RunGuarded([this] {
        TSettingsStore store;
        store.WriteString(QStringLiteral("PATH"), QStringLiteral("OUT"), sdOutputInitialDir);
    });
    DeleteToolFiles();
}

void TfrmMain::edtChange()
{
    UpdateButtons();
}

void TfrmMain::UpdateButtons()
{
    const QString output = edtOutput->text();
    btnConvert->setEnabled(!edtInput->text().isEmpty() && !output.isEmpty());
    btnShow->setEnabled(!output.isEmpty() && QFileInfo::exists(output));
}

void TfrmMain::EnableControls(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *> {
             edtInput, btnInput, edtOutput, btnOutput, btnShow, btnAbout, btnOptions })
        control->setEnabled(enabled);
}

void TfrmMain::btnInputClick()
{
    odInput->selectNameFilter(odInput->nameFilters().value(0));
    odInput->selectFile(edtInput->text());
    const QString chosen = ExecuteDialog(*odInput);
    if (chosen.isEmpty())
        return;
    ChooseInput(chosen);
}

void TfrmMain::ChooseInput(const QString &path)
{
    edtInput->setText(path);
    edtOutput->setText(ProposeOutputPath(sdOutputInitialDir, path,
                                         FormatExtension(Links.ConversionSettings().Format)));
}

// One local file, dropped while no job runs, is taken as the video to convert; anything else is
// refused and the cursor says so.
void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!Job.IsActive() && !DroppedInput(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!Job.IsActive() && !DroppedInput(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    const QString path = DroppedInput(event->mimeData()->urls());
    if (Job.IsActive() || path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ChooseInput(path);
}

void TfrmMain::btnOutputClick()
{
    // The dialog offers the files of the format the job will write.
    const TOutputFormat format = Links.ConversionSettings().Format;
    sdOutput->setNameFilters(QtNameFilters(FormatSaveFilter(format)));
    sdOutput->setDefaultSuffix(FormatDefaultSuffix(format));
    sdOutput->setDirectory(sdOutputInitialDir);
    sdOutput->selectFile(edtOutput->text());
    const QString chosen = ExecuteDialog(*sdOutput);
    if (!chosen.isEmpty())
        edtOutput->setText(chosen);
}

void TfrmMain::btnQuitClick()
{
    close();
}

void TfrmMain::btnOptionsClick()
{
    Links.OpenOptions();
}

void TfrmMain::btnAboutClick()
{
    Links.OpenAbout();
}

void TfrmMain::btnShowClick()
{
    ExtractTool(QStringLiteral("KWPlay"), PlayExe); // this player loads no threading library
    const QSize outer = frameGeometry().size();
    QProcess player;
    player.setProgram(PlayExe);
    player.setArguments({ QStringLiteral("-window_title"), kPlayerTitle, QStringLiteral("-x"),
                          QString::number(outer.width()), QStringLiteral("-y"),
                          QString::number(outer.height()),
                          EncoderPathArgument(edtOutput->text()) });
    // Its banner and status lines are for nobody: the player runs on its own.
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    // The window services speak X11: where there is an X display (also XWayland), the player's
    // window must be an X11 one to be found and placed.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("x11"));
        player.setProcessEnvironment(environment);
    }
    TimerShow->start();
    m_playerSearch.start();
    // Started on its own and never waited for; a player that does not start shows no window.
    qint64 pid = 0;
    m_playerPid = player.startDetached(&pid) ? pid : 0;
}

void TfrmMain::TimerShowTimer()
{
    const TWindowHandle player = FindWindowByTitle(kPlayerTitle);
    if (!player) {
        // Not shown yet: look again at the next tick, unless the player has ended or never
        // showed a window in time (a later window of that title is someone else's).
        if (!ProcessIsRunning(m_playerPid) || m_playerSearch.elapsed() > kPlayerSearchMs)
            TimerShow->stop();
        return;
    }
    // Where this window sits when centred (the same screen area, the same frame), so that the
    // player covers it.
    const QPoint corner = CentredCorner(CentringArea(this), frameGeometry().size());
    MoveWindowTo(player, corner.x(), corner.y());
    SetWindowTitle(player, BaseNameWithoutExtension(edtOutput->text()));
    TimerShow->stop();
}

void TfrmMain::SetConvertFace(bool running)
{
    btnConvert->setText(running ? QStringLiteral("Arrêter la conversion")
                                : QStringLiteral("Convertir maintenant"));
    SetButtonImage(btnConvert, running ? kRunningImage : kIdleImage);
}

void TfrmMain::btnConvertClick()
{
    if (Job.IsActive()) { // a stop request, inside the job's pumping
        Job.Stop();
        return;
    }
    // A relative path means the folder the user would expect: the dialogs' folders.
    const QString input = ResolveUserPath(edtInput->text(), odInput->directory().absolutePath());
    const QString output = ResolveUserPath(edtOutput->text(), sdOutputInitialDir);
    if (!FileExists(input)) {
        ShowErrorBox(this, QStringLiteral("Absence fichier à convertir : ") + input);
        return;
    }
    if (output.endsWith(QLatin1Char('/')) || QFileInfo(output).isDir()) {
        ShowErrorBox(this, QStringLiteral("La destination est un dossier : ") + output);
        return;
    }
    const QString folder = FolderPart(output);
    if (!DirectoryExists(folder)) {
        ShowErrorBox(this, QStringLiteral("Absence répertoire de destination : ") + folder);
        return;
    }
    if (SameFile(input, output)) { // the input is never the file that the job replaces
        ShowErrorBox(this,
                     QStringLiteral("La vidéo à convertir ne peut pas être remplacée : ") + output);
        return;
    }
    // Settings the encoder cannot take are said here, in French, not by the encoder.
    const TConversionSettings settings = Links.ConversionSettings();
    if (const QString problem = SettingsProblem(settings); !problem.isEmpty()) {
        ShowErrorBox(this, problem);
        return;
    }
    // The job works on the paths as resolved, and the window shows them so.
    edtInput->setText(input);
    edtOutput->setText(output);

    Job.Begin(EncoderPathArgument(input), ConvertExe);
    SetConvertFace(true);
    lbStatus->setText(QStringLiteral("Initialisation..."));
    lbStatus->repaint();
    EnableControls(false);
    TRunOutcome outcome;
    try {
        ExtractTool(QStringLiteral("KWConvert"), ConvertExe);
        const QString refused = Job.PrepareOutput(output, FolderPart(ConvertExe));
        if (!refused.isEmpty()) {
            Job.Abort();
            ShowErrorBox(this, refused);
            ProgressBar->setValue(0);
            lbStatus->setText(QStringLiteral("Prêt."));
            RestoreIdle();
            return;
        }
        BeginProgress(BarValue(GetFileSizeKB(input)));
        ProgressBar->setMaximum(m_progress.maximum);
        ProgressBar->setValue(0);

        const QStringList args = BuildEncoderArgs(ConvertExe, input, Job.EncoderOutput(), settings);
        lbStatus->setText(QStringLiteral("Conversion..."));
        lbStatus->repaint();
        TRunHooks hooks;
        hooks.started = [this](pid_t pid) { Job.EncoderStarted(pid); };
        hooks.idle = [this] { KeepAlive(); };
        outcome = RunCaptured(
            QString(), args, nullptr,
            [this](QStringList *, const QString &line) { OnEncoderLine(line); }, hooks);
    } catch (...) {
        // A failure of the system: its own box shows it, and the window goes back to idle.
        Job.Abort();
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
        RestoreIdle();
        throw;
    }
    Job.End(outcome);
    ReportJob();
}

// The end of every job: its outcome, then the idle window.
void TfrmMain::ReportJob()
{
    m_launcher.Finish();
    if (!Job.IsQuiet() && !Job.WasStopped() && !isActiveWindow())
        NotifyInBackground();
    if (!JobError.isEmpty()) {
        if (!Job.IsQuiet()) // a job ended by closing the window shows nothing: the program ends
            ShowErrorBox(this, JobError);
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
    } else {
        lbStatus->setText(QStringLiteral("Terminé."));
        ProgressBar->setValue(ProgressBar->maximum());
    }
    RestoreIdle();
}

// The user is in another window: the desktop says how the job ended, and offers to play its
// result.
void TfrmMain::NotifyInBackground()
{
    if (!JobError.isEmpty()) {
        NotifyJobEnd(QStringLiteral("Échec de la conversion"), JobError, false, {});
        return;
    }
    QPointer<TfrmMain> window(this);
    NotifyJobEnd(QStringLiteral("Conversion terminée"), FileNamePart(edtOutput->text()), true,
                 [window] {
                     if (window && !window->Job.IsActive())
                         RunGuarded([&] { window->btnShowClick(); });
                 });
}

void TfrmMain::RestoreIdle()
{
    EnableControls(true);
    UpdateButtons();
    SetConvertFace(false);
    btnConvert->setEnabled(false);
}

void TfrmMain::OnEncoderLine(const QString &line)
{
    const TEncoderLine parsed = Job.TakeLine(line);
    if (!m_duration) // the input's header comes before any progress
        m_duration = ParseDurationLine(line);
    if (parsed.kind != TEncoderLine::Kind::Progress)
        return;
    // The size estimate: the output against the input, the maximum growing when the output
    // outgrows it.
    if (parsed.value > m_progress.sizeMaximum)
        m_progress.sizeMaximum
            = BarValue(std::min<qint64>(parsed.value, std::numeric_limits<int>::max() - 10) + 10);
    // By time when the encoder says how far it is in an input of known length.
    const std::optional<double> share = ShareDone(ParseProgressTime(line), m_duration);
    std::optional<double> left;
    if (share) {
        left = m_timeLeft.Update(*share, m_jobClock.nsecsElapsed() / 1e9);
        m_progress.maximum = kShareSteps;
        m_progress.value = int(*share * kShareSteps);
        m_launcher.Update(*share);
    } else {
        m_progress.maximum = m_progress.sizeMaximum;
        m_progress.value = BarValue(parsed.value);
        if (m_progress.maximum > 0)
            m_launcher.Update(double(m_progress.value) / m_progress.maximum);
    }
    m_progress.status = ProgressStatusText(parsed.numberText, m_progress.sizeMaximum, share, left);
    m_progress.changed = true;
    ShowProgress(false);
}

void TfrmMain::BeginProgress(int sizeMaximum)
{
    m_progress = TProgressView();
    m_progress.sizeMaximum = m_progress.maximum = sizeMaximum;
    m_progressShown.invalidate();
    m_duration.reset();
    m_timeLeft.Reset();
    m_jobClock.start();
}

void TfrmMain::ShowProgress(bool now)
{
    if (!m_progress.changed)
        return;
    if (!now && m_progressShown.isValid() && m_progressShown.elapsed() < kPaintIntervalMs)
        return;
    ProgressBar->setMaximum(m_progress.maximum);
    ProgressBar->setValue(m_progress.value);
    lbStatus->setText(m_progress.status);
    m_progress.changed = false;
    m_progressShown.start();
}

// Called by the runner while the encoder runs, at least every few tens of milliseconds: the
// latest progress, then the window's pending events (paint, moves, clicks, closing).
void TfrmMain::KeepAlive()
{
    ShowProgress(false);
    QCoreApplication::processEvents();
}
