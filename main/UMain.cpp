#include "UMain.h"

#include "DTools.h"
#include "SettingsStore.h"
#include "Skin.h"
#include "UApplication.h"
#include "UBatchRules.h"
#include "UConversionSettings.h"
#include "UDrop.h"
#include "UFormats.h"
#include "UJobChecks.h"
#include "UJobProgress.h"
#include "UMemory.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "URatePlan.h"
#include "USampleEstimate.h"
#include "UScreen.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QStorageInfo>

#include <algorithm>

TfrmMain *frmMain = nullptr;
QString JobError;

namespace {
const int kRunningImage = 6;
const int kIdleImage = 0;
} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    // The flags are given here, not set after setupUi(): setting them on a window that has its
    // controls makes Qt carry the skin's style down the whole tree again.
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , Preview(this)
    , odInput(this,
              [start = QDir::currentPath()](QFileDialog &dialog) {
                  dialog.setObjectName(QStringLiteral("odInput"));
                  dialog.setWindowTitle(QStringLiteral("Sélection de la vidéo à convertir"));
                  // The desktop's own dialogs serve where the platform has them.
                  dialog.setOptions(QFileDialog::HideNameFilterDetails);
                  dialog.setAcceptMode(QFileDialog::AcceptOpen);
                  // Several files make a batch.
                  dialog.setFileMode(QFileDialog::ExistingFiles);
                  dialog.setNameFilters(QtNameFilters(InputDialogFilter()));
                  // Where a dialog made at start would have opened, whatever other dialogs did
                  // since.
                  dialog.setDirectory(start);
              })
    , sdOutput(this,
               [this](QFileDialog &dialog) {
                   dialog.setObjectName(QStringLiteral("sdOutput"));
                   dialog.setWindowTitle(QStringLiteral("Enregistrer la vidéo sous"));
                   dialog.setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
                   dialog.setFileMode(QFileDialog::AnyFile);
                   dialog.setDirectory(sdOutputInitialDir);
               })
    , odFolder(this,
               [this](QFileDialog &dialog) {
                   dialog.setObjectName(QStringLiteral("odFolder"));
                   dialog.setWindowTitle(QStringLiteral("Dossier des vidéos converties"));
                   dialog.setFileMode(QFileDialog::Directory);
                   dialog.setOption(QFileDialog::ShowDirsOnly);
                   dialog.setDirectory(sdOutputInitialDir);
               })
    , TimerInit(new QTimer(this))
    , m_readDelay(new QTimer(this))
{
    setupUi(this);
    setAcceptDrops(true);
    setFixedSize(606, 311);
    setFont(FormFont());
    // The path captions size themselves to their text, as labels that are not fixed-size do.
    for (QLabel *label : { sLabelFX1, sLabelFX2 })
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    // Only the window's own picture buttons: the file dialogs' tool buttons are children too,
    // and the small text button has no picture.
    for (QToolButton *button : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (button->property("imageIndex").isValid())
            SetButtonImage(button, ButtonImage(button));

    ExecuteDialog = [](QFileDialog &dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    edtInput->installEventFilter(this);
    btnConvert->installEventFilter(this);

    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setInterval(1000);

    connect(edtInput, &QLineEdit::textChanged, this, Guarded(this, &TfrmMain::edtChange));
    connect(edtOutput, &QLineEdit::textChanged, this, Guarded(this, &TfrmMain::edtChange));
    connect(btnInput, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnInputClick));
    connect(btnVideo, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnVideoClick));
    connect(btnOutput, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnOutputClick));
    connect(btnConvert, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnConvertClick));
    connect(btnShow, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnShowClick));
    connect(btnOptions, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnOptionsClick));
    connect(btnAbout, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnAboutClick));
    connect(btnQuit, &QToolButton::clicked, this, Guarded(this, &TfrmMain::btnQuitClick));
    connect(TimerInit, &QTimer::timeout, this, Guarded(this, &TfrmMain::TimerInitTimer));
    connect(&Queue, &TConversionQueue::ProgressChanged, this, &TfrmMain::ShowProgress);
    connect(&Queue, &TConversionQueue::Stopping, this, &TfrmMain::OnJobStopping);
    connect(&Queue, &TConversionQueue::VideoFinished, this,
            [](const TJobReport &report) { JobError = report.error; });
    connect(&Queue, &TConversionQueue::Finished, this,
            [this](const TCourseEnd &end) { RunGuarded([&] { OnCourseFinished(end); }); });
    m_readDelay->setSingleShot(true);
    m_readDelay->setInterval(kReadDelayMs);
    connect(edtInput, &QLineEdit::textChanged, m_readDelay, qOverload<>(&QTimer::start));
    connect(m_readDelay, &QTimer::timeout, this, &TfrmMain::ReadInput);
    connect(&InputReader, &TInputReader::Changed, this, &TfrmMain::ShowEstimate);
    connect(&InputReader, &TInputReader::Changed, this, &TfrmMain::UpdateVideoButton);
    // The choices belong to the video they were made for.
    connect(edtInput, &QLineEdit::textChanged, this, &TfrmMain::ForgetChoicesOfOtherInput);
    connect(&Sampler, &TSampleRunner::Estimated, this,
            [this](qint64 bytes) { lbEstimate->setText(SampleEstimateText(bytes)); });
    connect(&Sampler, &TSampleRunner::Failed, this, [this] { lbEstimate->clear(); });
    // A sample's size is of the input it read: another input clears it at once.
    connect(edtInput, &QLineEdit::textChanged, this, [this] {
        if (!Sampler.Request().IsEmpty()) {
            Sampler.Stop();
            lbEstimate->clear();
        }
    });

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
    RunGuarded([this] { Tools.Locate(); });
    // What a killed copy of the program left: its encoder's temporary output, and players and
    // encoders still running.
    Tools.ClearLeftovers();
    UpdateButtons();
    Tools.DeleteToolFiles();
    lbStatus->setText(QStringLiteral("Prêt."));
}

void TfrmMain::AbandonRun()
{
    Sampler.Stop();
    Queue.Abandon();
    Tools.DeleteToolFiles();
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
    // A conversion under way is not lost on a whim: the user is asked first (once; the question
    // stays the only one while it is open).
    if (Queue.IsActive() && !m_closing) {
        if (m_askingClose) {
            event->ignore();
            return;
        }
        m_askingClose = true;
        const QMessageBox::StandardButton answer = AskQuestion(
            this, QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?"),
            QMessageBox::Yes | QMessageBox::No);
        m_askingClose = false;
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // The job is stopped first (its encoder finishes its file, within a bounded time) and the
    // window closes once it has ended.
    if (Queue.IsActive()) {
        m_closing = true;
        EnableControls(false);
        btnConvert->setEnabled(false);
        Queue.Stop(true);
        event->ignore();
        return;
    }
    FormCloseQuery();
    event->accept();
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
    Tools.StopStrays();
}

void TfrmMain::FormClose()
{
    Sampler.Stop(); // its encoder is one of the tool files about to go
    RunGuarded([this] {
        TSettingsStore store;
        store.WriteString(QStringLiteral("PATH"), QStringLiteral("OUT"), sdOutputInitialDir);
    });
    Tools.DeleteToolFiles();
}

void TfrmMain::edtChange()
{
    // What the save dialog confirmed holds for its path only.
    if (!m_replaceConfirmed.isEmpty() && QDir::cleanPath(edtOutput->text()) != m_replaceConfirmed)
        m_replaceConfirmed.clear();
    UpdateButtons();
}

void TfrmMain::UpdateButtons()
{
    btnConvert->setEnabled(!edtInput->text().isEmpty() && !edtOutput->text().isEmpty());
    const QString shown = ShownOutput();
    btnShow->setEnabled(!shown.isEmpty() && QFileInfo::exists(shown));
    UpdateVideoButton();
}

QString TfrmMain::ShownOutput() const
{
    return HoldsBatch() ? m_batchPlayed : edtOutput->text();
}

void TfrmMain::EnableControls(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *> {
             edtInput, btnInput, edtOutput, btnOutput, btnShow, btnAbout, btnOptions })
        control->setEnabled(enabled);
    if (enabled)
        UpdateVideoButton();
    else
        btnVideo->setEnabled(false);
}

void TfrmMain::btnInputClick()
{
    odInput->selectNameFilter(odInput->nameFilters().value(0));
    odInput->selectFile(HoldsBatch() ? QString() : edtInput->text());
    ChooseInputs(ExecuteDialog(*odInput));
}

void TfrmMain::ShowStatus(const QString &text)
{
    lbStatus->setText(text);
}

QString TfrmMain::StatusText() const
{
    return lbStatus->text();
}

void TfrmMain::ChooseInput(const QString &path)
{
    LeaveBatch();
    edtInput->setText(path);
    ForgetChoicesOfOtherInput(); // the same text may name another batch's first video
    edtOutput->setText(ProposeOutputPath(sdOutputInitialDir, path,
                                         FormatExtension(Links.ConversionSettings().Format)));
}

QString TfrmMain::ChosenVideo()
{
    // As the convert click resolves it: the choices must reach the job of this very path.
    return ResolveUserPath(HoldsBatch() ? m_batchInputs.front() : edtInput->text(),
                           odInput.Made() ? odInput->directory().absolutePath()
                                          : QDir::currentPath());
}

QString TfrmMain::ChoicesKey()
{
    if (!HoldsBatch())
        return ChosenVideo();
    QStringList videos;
    for (const QString &path : m_batchInputs)
        videos << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return videos.join(QLatin1Char('\n'));
}

bool TfrmMain::ReadsChosenVideo()
{
    const std::optional<TInputProperties> &properties = InputReader.Properties();
    return properties && properties->hasVideo && !properties->stillPicture
        && !edtInput->text().isEmpty() && QDir::cleanPath(InputReader.Input()) == ChosenVideo();
}

void TfrmMain::ForgetChoicesOfOtherInput()
{
    if (m_choicesFor.isEmpty() || ChoicesKey() == m_choicesFor)
        return;
    m_choices = TVideoChoices();
    m_rules = TTrackRules();
    m_choicesFor.clear();
}

void TfrmMain::UpdateVideoButton()
{
    btnVideo->setEnabled(!IsBusy() && ReadsChosenVideo());
}

// The video's own settings: for one video its part, tracks and bars; for a batch the first
// video's tracks, kept as rules by language for every video.
void TfrmMain::btnVideoClick()
{
    if (IsBusy() || !ReadsChosenVideo())
        return;
    Tools.ExtractEncoder(); // it takes the pictures and looks for the bars
    TVideoRequest request;
    request.input = InputReader.Input();
    request.properties = *InputReader.Properties();
    request.batch = HoldsBatch();
    request.convertExe = Tools.ConvertExe;
    const bool held = m_choicesFor == ChoicesKey();
    request.choices = !held ? TVideoChoices()
        : request.batch     ? ChoicesByRules(m_rules, request.properties)
                            : m_choices;
    const QString key = ChoicesKey();
    const std::optional<TVideoChoices> chosen = Links.OpenVideoSettings(request);
    // Another input may have come while the dialog was open: the choices were not made for it.
    if (!chosen || ChoicesKey() != key || IsBusy())
        return;
    m_choicesFor = key;
    if (request.batch) {
        m_rules = RulesFrom(*chosen, request.properties);
        m_choices = TVideoChoices();
    } else {
        m_choices = *chosen;
        m_rules = TTrackRules();
    }
    ShowEstimate();
}

void TfrmMain::FormatChanged(TOutputFormat from, TOutputFormat to)
{
    if (HoldsBatch()) // the output names a folder
        return;
    edtOutput->setText(ChangeFormatExtension(edtOutput->text(), from, to));
}

// Local files, dropped while no job runs, are taken as the video or the batch to convert;
// anything else (a folder, a remote or missing file among them) is refused and the cursor says
// so.
void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!IsBusy() && !DroppedInputs(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!IsBusy() && !DroppedInputs(event->mimeData()->urls()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    const QStringList paths = DroppedInputs(event->mimeData()->urls());
    if (IsBusy() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    ChooseInputs(paths);
}

void TfrmMain::btnOutputClick()
{
    if (HoldsBatch()) { // a batch's output is a folder
        odFolder->setDirectory(BatchFolder());
        const QString folder = ExecuteDialog(*odFolder).value(0);
        if (!folder.isEmpty())
            edtOutput->setText(folder);
        return;
    }
    // The dialog offers the files of the format the job will write.
    const TOutputFormat format = Links.ConversionSettings().Format;
    sdOutput->setNameFilters(QtNameFilters(FormatSaveFilter(format)));
    sdOutput->setDefaultSuffix(FormatDefaultSuffix(format));
    sdOutput->setDirectory(sdOutputInitialDir);
    sdOutput->selectFile(edtOutput->text());
    OutputChosen(ExecuteDialog(*sdOutput).value(0));
}

void TfrmMain::OutputChosen(const QString &path)
{
    if (path.isEmpty())
        return;
    edtOutput->setText(path);
    // The save dialog asked before taking a file that is there: the convert click does not ask
    // again for it.
    if (QFileInfo::exists(path))
        m_replaceConfirmed = QDir::cleanPath(path);
}

// One video's output is a file already there: it is replaced only once the user has said so,
// here or in the save dialog for that very path.
bool TfrmMain::MayReplace(const QString &output)
{
    // Subtitles kept beside the video replace the file of their name with it; the save dialog
    // asked for the video only.
    const bool subtitlesThere
        = m_choices.subtitles == TSubtitleUse::Beside && QFileInfo::exists(SubtitleFileFor(output));
    if (!subtitlesThere
        && (!QFileInfo::exists(output) || QDir::cleanPath(output) == m_replaceConfirmed))
        return true;
    return AskQuestion(this, ReplaceQuestion(1), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // The second press of a double click on the convert button is no click: it would stop the
    // job the first one started. Qt tells a double click by the platform's interval and distance.
    if (watched == btnConvert && event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (watched == edtInput && event->type() == QEvent::KeyPress)
        BatchKeyPress(static_cast<const QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::btnQuitClick()
{
    close();
}

void TfrmMain::btnOptionsClick()
{
    Links.OpenOptions();
    ShowEstimate(); // the settings may have changed
}

// The input the field names, read for the estimate of its output's size.
void TfrmMain::ReadInput()
{
    if (IsBusy())
        return;
    // A batch's first video is read for its tracks, which the video settings show; the estimate
    // is of one video only.
    const QString text = HoldsBatch() ? m_batchInputs.front() : edtInput->text();
    const QFileInfo input(
        QDir(odInput.Made() ? odInput->directory().absolutePath() : QDir::currentPath()), text);
    if (text.isEmpty() || !input.isFile()) {
        InputReader.Clear();
        ShowEstimate();
        return;
    }
    // The estimate is a courtesy: a prober that cannot be written out only leaves it unsaid, and
    // the job will say what is wrong.
    try {
        Tools.ExtractProber();
    } catch (...) {
        InputReader.Clear();
        ShowEstimate();
        return;
    }
    InputReader.Read(Tools.ProbeExe, input.absoluteFilePath());
}

// "≈ 23 Mo" once the input is read; nothing while it is not, or when its length is unknown. In
// the constant-quality mode the size follows the picture, so a sample encode tells it.
void TfrmMain::ShowEstimate()
{
    const std::optional<TInputProperties> &properties
        = HoldsBatch() ? std::nullopt : InputReader.Properties();
    const TConversionSettings settings = Links.ConversionSettings();
    if (properties && settings.RateMode == TRateMode::Quality) {
        ShowSampleEstimate(settings, *properties);
        return;
    }
    Sampler.Stop();
    // A cut video is told the size of its part.
    lbEstimate->setText(properties
                            ? EstimateText(PlanRate(settings, ChosenInput(*properties, m_choices)))
                            : QString());
}

// "Estimation…" while the sample runs, so that an empty label is never read as a size that cannot
// be told; "≈ 24 Mo" once it has ended; nothing when it cannot be made. The same input and
// settings keep the sample under way or told.
void TfrmMain::ShowSampleEstimate(const TConversionSettings &settings,
                                  const TInputProperties &properties)
{
    if (IsBusy()) // it would compete with the job's encoder
        return;
    TSampleRequest request;
    // A courtesy, as the reading: an encoder that cannot be written out leaves it unsaid.
    try {
        Tools.ExtractEncoder();
        request = SampleRequest(Tools.ConvertExe, InputReader.Input(), properties, settings,
                                PhysicalMemoryBytes(), m_choices);
    } catch (...) {
        request = TSampleRequest();
    }
    if (request.IsEmpty()) {
        Sampler.Stop();
        lbEstimate->clear();
        return;
    }
    if (request == Sampler.Request())
        return;
    lbEstimate->setText(QStringLiteral("Estimation…"));
    Sampler.Start(request);
}

void TfrmMain::StopSample()
{
    if (!Sampler.IsRunning())
        return;
    Sampler.Stop();
    lbEstimate->clear();
}

qint64 TfrmMain::JobExpectedBytes(const TConversionSettings &settings,
                                  const TInputProperties &properties) const
{
    const qint64 planned = PlanRate(settings, ChosenInput(properties, m_choices)).expectedBytes;
    if (planned > 0 || settings.RateMode != TRateMode::Quality || Sampler.Told() <= 0)
        return planned;
    // A size told for another input or other settings says nothing of this job.
    const TSampleRequest sample = SampleRequest(Tools.ConvertExe, InputReader.Input(), properties,
                                                settings, PhysicalMemoryBytes(), m_choices);
    return !sample.IsEmpty() && sample == Sampler.Request() ? Sampler.Told() : 0;
}

void TfrmMain::btnAboutClick()
{
    Links.OpenAbout();
}

void TfrmMain::btnShowClick()
{
    Play(ShownOutput());
}

void TfrmMain::Play(const QString &path)
{
    Tools.ExtractPlayer();
    Preview.Start(Tools.PlayExe, path);
}

void TfrmMain::SetConvertFace(bool running)
{
    btnConvert->setText(running ? QStringLiteral("Arrêter la conversion")
                                : QStringLiteral("Convertir maintenant"));
    SetButtonImage(btnConvert, running ? kRunningImage : kIdleImage);
}

void TfrmMain::btnConvertClick()
{
    if (Queue.IsActive()) { // the running face: a stop request
        Queue.Stop();
        return;
    }
    if (HoldsBatch()) {
        StartBatch();
        return;
    }
    TJobRequest request;
    request.inputText = edtInput->text();
    request.outputText = edtOutput->text();
    // A relative path means the folder the user would expect: the dialogs' folders.
    request.inputFolder
        = odInput.Made() ? odInput->directory().absolutePath() : QDir::currentPath();
    request.outputFolder = sdOutputInitialDir;
    request.settings = Links.ConversionSettings();
    const TJobCheck check = CheckJob(request);
    if (!check.refusal.isEmpty()) {
        ShowErrorBox(this, check.refusal);
        return;
    }
    // The job works on the paths as resolved, and the window shows them so.
    edtInput->setText(check.input);
    edtOutput->setText(check.output);
    if (!MayReplace(check.output)) {
        lbStatus->setText(QStringLiteral("Rien à convertir : la vidéo existe déjà."));
        return;
    }
    // A folder with too little room is said before the job, with the choice to go on.
    if (const std::optional<TInputProperties> &properties = InputReader.Properties()) {
        const QString folder = QFileInfo(check.output).absolutePath();
        const QStorageInfo disk(folder);
        const QString question
            = LowSpaceQuestion(JobExpectedBytes(request.settings, *properties),
                               disk.isValid() ? disk.bytesAvailable() : -1, folder);
        if (!question.isEmpty()
            && AskQuestion(this, question, QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes) {
            lbStatus->setText(QStringLiteral("Rien à convertir : pas assez de place sur le "
                                             "disque."));
            return;
        }
    }
    // Said for the file there now; the next job's output is another file.
    m_replaceConfirmed.clear();

    // The job reads the input itself; what was read already still tells the size.
    m_readDelay->stop();
    if (InputReader.IsReading())
        InputReader.Clear();
    StartCourse(request.settings, [&](const TJobSpec &base) {
        return Queue.StartVideo(check, base, InputReader.Reading());
    });
}

// The start of every course: the running face, the tools written out, then start; a refusal
// or a failure of the system brings the window back to idle.
void TfrmMain::StartCourse(const TConversionSettings &settings,
                           const std::function<QString(const TJobSpec &)> &start)
{
    StopSample(); // the job's encoder has the machine; the sample is made again after it
    SetConvertFace(true);
    lbStatus->setText(QStringLiteral("Initialisation..."));
    lbStatus->repaint();
    EnableControls(false);
    JobError.clear(); // the error of the job about to start, none yet
    QString refused;
    try {
        Tools.ExtractEncoder();
        Tools.ExtractProber();
        refused = start(BaseSpec(settings));
    } catch (...) {
        // A failure of the system: its own box shows it, and the window goes back to idle.
        Queue.Abandon();
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
        RestoreIdle();
        throw;
    }
    if (!refused.isEmpty()) {
        ShowErrorBox(this, refused);
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
        RestoreIdle();
        ShowEstimate();
    }
}

// What every job of a course runs with: the settings and the tools written out.
TJobSpec TfrmMain::BaseSpec(const TConversionSettings &settings) const
{
    TJobSpec spec;
    spec.settings = settings;
    spec.convertExe = Tools.ConvertExe;
    spec.probeExe = Tools.ProbeExe;
    spec.toolFolder = Tools.Folder();
    // The choices held are those of the input the field names (another input forgot them); a
    // batch's are rules, applied to each video once it is read.
    if (!HoldsBatch())
        spec.choices = m_choices;
    else if (!m_rules.IsEmpty())
        spec.rules = m_rules;
    return spec;
}

void TfrmMain::ShowProgress()
{
    const TCourseShow &shown = Queue.Shown();
    ProgressBar->setMaximum(shown.barMaximum);
    ProgressBar->setValue(shown.barValue);
    if (shown.status)
        lbStatus->setText(*shown.status);
    if (shown.launcher)
        m_launcher.Update(*shown.launcher);
}

void TfrmMain::OnJobStopping()
{
    btnConvert->setEnabled(false); // asked once is enough
    lbStatus->setText(QStringLiteral("Arrêt en cours…"));
}

// The end of every course: its outcome, then the idle window (or its closing, when that was
// asked).
void TfrmMain::OnCourseFinished(const TCourseEnd &end)
{
    m_launcher.Finish();
    const TCourseOutcome outcome
        = CourseOutcome(end, QFileInfo(end.output).size(), isActiveWindow());
    m_batchPlayed = outcome.played;
    if (outcome.notice)
        Notify(*outcome.notice, outcome.played);
    if (outcome.showBox)
        ShowErrorBox(this, outcome.report);
    ProgressBar->setValue(outcome.barFull ? ProgressBar->maximum() : 0);
    lbStatus->setText(outcome.status);
    RestoreIdle();
    // A sample the job stopped is made again.
    if (!m_closing && !Sampler.IsRunning() && Sampler.Request().IsEmpty()
        && Links.ConversionSettings().RateMode == TRateMode::Quality)
        ShowEstimate();
    emit JobReported(outcome.report);
    if (m_closing)
        close();
}

// The user is in another window: the desktop says how the course ended, and may offer to play
// its result: played, this course's output, whatever the fields hold when the action comes.
void TfrmMain::Notify(const TEndNotice &notice, const QString &played)
{
    QPointer<TfrmMain> window(this);
    NotifyDesktop(notice.title, notice.text, notice.offersPlay, [window, played] {
        if (window && !window->IsBusy() && QFileInfo::exists(played))
            RunGuarded([&] { window->Play(played); });
    });
}

void TfrmMain::RestoreIdle()
{
    if (m_closing) // the window is going: it stays as it is
        return;
    EnableControls(true);
    UpdateButtons();
    SetConvertFace(false);
    btnConvert->setEnabled(false);
}
