#include "UMain.h"

#include "DTools.h"
#include "SettingsStore.h"
#include "Skin.h"
#include "UAbout.h"
#include "UApplication.h"
#include "UJobRules.h"
#include "UOptions.h"
#include "UPathRules.h"
#include "UProcess.h"
#include "USplash.h"
#include "UToolFiles.h"
#include "UWindowServices.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

TfrmMain *frmMain = nullptr;
QString JobError;

namespace {
const int kRunningImage = 6;
const int kIdleImage = 0;
const QString kPlayerTitle = QStringLiteral("FFplay");
const QString kInputFilter
    = QStringLiteral("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)|"
                     "*.vob;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.wmv|Tous les fichiers|*.*");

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
    , odInput(new QFileDialog(this))
    , sdOutput(new QFileDialog(this))
    , TimerShow(new QTimer(this))
    , TimerInit(new QTimer(this))
{
    setupUi(this);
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
    odInput->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    odInput->setAcceptMode(QFileDialog::AcceptOpen);
    odInput->setFileMode(QFileDialog::AnyFile); // a missing file is reported by the job
    odInput->setNameFilters(QtNameFilters(kInputFilter));
    sdOutput->setObjectName(QStringLiteral("sdOutput"));
    sdOutput->setWindowTitle(QStringLiteral("Enregistrer la vidéo sous"));
    sdOutput->setOptions(QFileDialog::DontUseNativeDialog);
    sdOutput->setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    sdOutput->setFileMode(QFileDialog::AnyFile);
    ExecuteDialog = [](QFileDialog &dialog) {
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(25);
    TimerInit->setObjectName(QStringLiteral("TimerInit"));
    TimerInit->setInterval(1000);

    connect(edtInput, &QLineEdit::textChanged, this, &TfrmMain::edtChange);
    connect(edtOutput, &QLineEdit::textChanged, this, &TfrmMain::edtChange);
    connect(btnInput, &QToolButton::clicked, this, &TfrmMain::btnInputClick);
    connect(btnOutput, &QToolButton::clicked, this, &TfrmMain::btnOutputClick);
    connect(btnConvert, &QToolButton::clicked, this, &TfrmMain::btnConvertClick);
    connect(btnShow, &QToolButton::clicked, this, &TfrmMain::btnShowClick);
    connect(btnOptions, &QToolButton::clicked, this, &TfrmMain::btnOptionsClick);
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(btnQuit, &QToolButton::clicked, this, &TfrmMain::btnQuitClick);
    connect(TimerShow, &QTimer::timeout, this, &TfrmMain::TimerShowTimer);
    connect(TimerInit, &QTimer::timeout, this, &TfrmMain::TimerInitTimer);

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
    // Players and encoders left over from an earlier run.
    if (!PlayExe.isEmpty())
        KillProcessByName(PlayExe);
    if (!ConvertExe.isEmpty())
        KillProcessByName(ConvertExe);
    UpdateButtons();
    DeleteToolFiles();
    lbStatus->setText(QStringLiteral("Prêt."));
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
    if (const QScreen *screen = this->screen()) {
        const QRect frame = frameGeometry();
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - frame.width()) / 2,
             area.y() + (area.height() - frame.height()) / 2);
    }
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
    if (frmSplash)
        frmSplash->hide(); // hidden, not freed: it holds the skin for the whole run
}

void TfrmMain::FormCloseQuery()
{
    m_closing = true;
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
    edtInput->setText(chosen);
    edtOutput->setText(ProposeOutputPath(sdOutputInitialDir, chosen));
}

void TfrmMain::btnOutputClick()
{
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
    frmOptions->exec();
}

void TfrmMain::btnAboutClick()
{
    frmAbout->exec();
}

void TfrmMain::btnShowClick()
{
    ExtractTool(QStringLiteral("KWPlay"), PlayExe); // this player loads no threading library
    const QSize outer = frameGeometry().size();
    const QStringList args = { QStringLiteral("-window_title"),
                               kPlayerTitle,
                               QStringLiteral("-x"),
                               QString::number(outer.width()),
                               QStringLiteral("-y"),
                               QString::number(outer.height()),
                               EncoderPathArgument(edtOutput->text()) };
    TimerShow->start();
    // Started on its own and never watched: a player that does not start shows no window.
    QProcess::startDetached(PlayExe, args);
}

void TfrmMain::TimerShowTimer()
{
    const TWindowHandle player = FindWindowByTitle(kPlayerTitle);
    if (!player)
        return; // not shown yet: look again at the next tick
    const QSize screen = PrimaryScreenSize();
    const QSize outer = frameGeometry().size();
    // Where this window sits when centred, so the player covers it.
    MoveWindowTo(player, (screen.width() - outer.width()) / 2,
                 (screen.height() - outer.height()) / 2);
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
    if (ButtonImage(btnConvert) == kRunningImage) { // a stop request, inside the job's pumping
        KillProcessByName(ConvertExe);
        Converting = false;
        return;
    }
    const QString input = edtInput->text();
    const QString output = edtOutput->text();
    if (!FileExists(input)) {
        ShowErrorBox(this, QStringLiteral("Absence fichier à convertir : ") + input);
        return;
    }
    const QString folder = FolderPart(output);
    if (!DirectoryExists(folder)) {
        ShowErrorBox(this, QStringLiteral("Absence répertoire de destination : ") + folder);
        return;
    }
    if (SameFile(input, output)) { // the old output is deleted below: never the input itself
        ShowErrorBox(this,
                     QStringLiteral("La vidéo à convertir ne peut pas être remplacée : ") + output);
        return;
    }

    SetConvertFace(true);
    lbStatus->setText(QStringLiteral("Initialisation..."));
    lbStatus->repaint();
    EnableControls(false);
    try {
        QFile::remove(output);
        ExtractTool(QStringLiteral("KWConvert"), ConvertExe);
        ProgressBar->setMaximum(BarValue(GetFileSizeKB(input)));
    } catch (...) {
        // A failure of the system: its own box shows it, and the window goes back to idle.
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
        RestoreIdle();
        throw;
    }
    ProgressBar->setValue(0);

    const TConversionSettings settings = frmOptions->ConversionSettings();
    m_encoderInput = EncoderPathArgument(input);
    const QStringList args = BuildEncoderArgs(ConvertExe, input, output, settings);
    lbStatus->setText(QStringLiteral("Conversion..."));
    lbStatus->repaint();

    JobError.clear();
    m_lastEncoderLine.clear();
    Converting = true;
    const TRunOutcome outcome
        = RunCaptured(QString(), args, nullptr,
                      [this](QStringList *, const QString &line) { OnEncoderLine(line); });

    if (!Converting) {
        if (JobError.isEmpty())
            JobError = QStringLiteral("Arrêt par utilisateur");
    } else if (outcome.kind == TRunOutcome::Kind::Exited && outcome.code == 0) {
        JobError.clear(); // error lines of a run that ended well were only warnings
        if (!FileExists(output)) // e.g. its folder was removed while the encoder wrote
            JobError
                = QStringLiteral("La conversion a échoué : fichier de sortie absent : ") + output;
    } else if (JobError.isEmpty()) {
        if (outcome.kind == TRunOutcome::Kind::NotStarted)
            JobError = QStringLiteral("Impossible de lancer le programme de conversion %1")
                           .arg(ConvertExe);
        else if (outcome.kind == TRunOutcome::Kind::Signaled)
            JobError = QStringLiteral("La conversion a échoué : le programme de conversion a été "
                                      "arrêté.");
        else
            JobError = QStringLiteral("La conversion a échoué (code %1).").arg(outcome.code);
        if (!m_lastEncoderLine.isEmpty())
            JobError += QLatin1Char('\n') + m_lastEncoderLine;
    }
    ReportJob();
}

// The end of every job: its outcome, then the idle window.
void TfrmMain::ReportJob()
{
    if (!JobError.isEmpty()) {
        if (!m_closing) // a job ended by closing the window shows nothing: the program ends
            ShowErrorBox(this, JobError);
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
    } else {
        lbStatus->setText(QStringLiteral("Terminé."));
        ProgressBar->setValue(ProgressBar->maximum());
    }
    RestoreIdle();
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
    const TEncoderLine parsed = ParseEncoderLine(line, m_encoderInput);
    switch (parsed.kind) {
    case TEncoderLine::Kind::Progress:
        if (parsed.value > ProgressBar->maximum())
            ProgressBar->setMaximum(
                BarValue(std::min<qint64>(parsed.value, std::numeric_limits<int>::max()) + 10));
        lbStatus->setText(
            QStringLiteral("%1 / %2Kb").arg(parsed.numberText).arg(ProgressBar->maximum()));
        ProgressBar->setValue(BarValue(parsed.value));
        break;
    case TEncoderLine::Kind::Error:
        JobError = parsed.error;
        m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::SizeWithoutUnit:
    case TEncoderLine::Kind::Other:
        if (!line.trimmed().isEmpty())
            m_lastEncoderLine = line;
        break;
    }
    repaint();
    QCoreApplication::processEvents();
}
