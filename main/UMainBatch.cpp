// The main window's batch: several videos converted one after another into one folder, in the
// window's own fields, bar and status. The rules are TBatchRun's and UBatchRules'; here they
// meet the job and the widgets.
#include "UMain.h"

#include "UApplication.h"
#include "UBatchRules.h"
#include "UConversionSettings.h"
#include "UFormats.h"
#include "UJobChecks.h"
#include "UJobProgress.h"
#include "UOutputFile.h"
#include "UPathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

void TfrmMain::ChooseInputs(const QStringList &chosen)
{
    // The same video twice is one video (a file manager's selection and a drop may repeat it).
    QStringList paths;
    QStringList seen;
    for (const QString &path : chosen) {
        const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!seen.contains(clean)) {
            seen << clean;
            paths << path;
        }
    }
    if (paths.size() == 1) {
        ChooseInput(paths.front());
        return;
    }
    if (paths.isEmpty())
        return;
    m_batchInputs = paths;
    m_lastBatchOutput.clear();
    // The field names the videos; it cannot be edited into a path (typing leaves the batch).
    edtInput->setReadOnly(true);
    edtInput->setText(BatchInputText(paths));
    edtInput->setCursorPosition(0);
    edtOutput->setText(InitialDirOf(sdOutputInitialDir));
    UpdateButtons(); // the same videos chosen again may be converted again
}

// Back to a single input: the field is a path again.
void TfrmMain::LeaveBatch()
{
    if (m_batchInputs.isEmpty())
        return;
    m_batchInputs.clear();
    m_lastBatchOutput.clear();
    edtInput->setReadOnly(false);
}

// A key that would write in the input field while it holds a batch starts a new single path.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtInput && event->type() == QEvent::KeyPress && HoldsBatch() && !IsBusy()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool writes = (!key->text().isEmpty() && key->text().front().isPrint())
            || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        if (writes && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            LeaveBatch();
            edtInput->clear();
            edtOutput->clear(); // a folder is no single video's output
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString TfrmMain::BatchFolder() const
{
    return ResolveUserPath(edtOutput->text(), sdOutputInitialDir);
}

// The convert click on a batch: where each video goes, the one question for files already
// there, then the first video.
void TfrmMain::StartBatch()
{
    const QString folder = BatchFolder();
    if (!QFileInfo(folder).isDir()) {
        ShowErrorBox(this, QStringLiteral("Absence répertoire de destination : ") + folder);
        return;
    }
    const TConversionSettings settings = Links.ConversionSettings();
    if (const QString problem = SettingsProblem(settings); !problem.isEmpty()) {
        ShowErrorBox(this, problem);
        return;
    }
    QList<TBatchItem> items
        = PlanBatchOutputs(m_batchInputs, folder, FormatExtension(settings.Format),
                           [](const QString &path) { return QFileInfo::exists(path); });
    const auto existing = std::count_if(items.begin(), items.end(),
                                        [](const TBatchItem &item) { return item.outputExists; });
    if (existing > 0) {
        const QMessageBox::StandardButton answer
            = AskQuestion(this, ReplaceQuestion(int(existing)),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer != QMessageBox::Yes)
            items.removeIf([](const TBatchItem &item) { return item.outputExists; });
    }
    if (items.isEmpty()) {
        lbStatus->setText(QStringLiteral("Rien à convertir : les vidéos existent déjà."));
        return;
    }
    QList<qint64> sizes;
    for (const TBatchItem &item : items)
        sizes << QFileInfo(item.input).size();

    m_readDelay->stop();
    InputReader.Clear();
    ShowEstimate();
    m_batch.Begin(items, sizes);
    m_batchFolder = folder;
    m_batchSettings = settings;
    m_lastBatchOutput.clear();
    m_batchRunning = true;
    SetConvertFace(true);
    EnableControls(false);
    lbStatus->setText(QStringLiteral("Initialisation..."));
    lbStatus->repaint();
    try {
        Tools.ExtractEncoder();
        Tools.ExtractProber();
    } catch (...) {
        m_batchRunning = false;
        lbStatus->setText(QStringLiteral("Prêt."));
        RestoreIdle();
        throw;
    }
    ProgressBar->setMaximum(TBatchRun::kBarSteps);
    ProgressBar->setValue(0);
    m_batchClock.start();
    StartBatchItem();
}

// The current video's job, or the next one's when it cannot start; the batch's end after the
// last.
void TfrmMain::StartBatchItem()
{
    while (!m_batch.AtEnd()) {
        const TBatchItem &item = m_batch.Current();
        TJobRequest request;
        request.inputText = item.input;
        request.outputText = item.output;
        request.inputFolder = QDir::currentPath();
        request.outputFolder = m_batchFolder;
        request.settings = m_batchSettings;
        const TJobPlan plan = CheckJob(request);
        if (!plan.refusal.isEmpty()) {
            m_batch.Failed(plan.refusal);
            continue;
        }
        const QString refused = Job.Start(JobSpec(plan, m_batchSettings));
        if (!refused.isEmpty()) {
            m_batch.Failed(refused);
            continue;
        }
        lbStatus->setText(m_batch.StatusText(QString(), std::nullopt, QString()));
        ProgressBar->setValue(m_batch.BarValue());
        m_progressShown.invalidate();
        return;
    }
    FinishBatch(false);
}

void TfrmMain::ShowBatchProgress()
{
    const TJobProgress &progress = Job.Progress();
    const std::optional<double> share = progress.Share();
    const double videoShare = share ? *share
        : progress.BarMaximum() > 0 ? double(progress.BarValue()) / progress.BarMaximum()
                                    : 0.0;
    m_batch.TakeShare(videoShare, m_batchClock.elapsed() / 1000.0);
    ProgressBar->setValue(m_batch.BarValue());
    if (!Job.WasStopped() && !progress.StatusText().isEmpty())
        lbStatus->setText(m_batch.StatusText(progress.PartLabel(), share, progress.StatusText()));
    m_launcher.Update(m_batch.Share());
}

// A video's job has ended: the next one, or the batch's end after a stop.
void TfrmMain::OnBatchItemFinished()
{
    m_paint->stop();
    if (Job.WasStopped()) {
        if (Job.PartialKept())
            m_lastBatchOutput = m_batch.Current().output;
        FinishBatch(true);
        return;
    }
    if (JobError.isEmpty()) {
        m_batch.Converted();
        m_lastBatchOutput = m_batch.LastOutput();
    } else {
        m_batch.Failed(JobError);
    }
    StartBatchItem();
}

// The batch's outcome: one box for what went wrong, the status, the desktop's notification.
void TfrmMain::FinishBatch(bool stopped)
{
    m_batchRunning = false;
    m_launcher.Finish();
    const bool quiet = stopped && Job.IsQuiet();
    QString report;
    if (stopped)
        report = JobError + QLatin1Char('\n')
            + (m_batch.FailedCount() > 0 ? m_batch.FailureText() : m_batch.EndText() + '.');
    else
        report = m_batch.FailureText();
    if (!quiet && !stopped && !isActiveWindow())
        NotifyBatchInBackground();
    if (!report.isEmpty() && !quiet)
        ShowErrorBox(this, report);
    if (stopped) {
        ProgressBar->setValue(0);
        lbStatus->setText(QStringLiteral("Prêt."));
    } else {
        ProgressBar->setValue(ProgressBar->maximum());
        lbStatus->setText(QStringLiteral("Terminé. %1.").arg(m_batch.EndText()));
    }
    RestoreIdle();
    emit JobReported(report);
    if (m_closing)
        close();
}

void TfrmMain::NotifyBatchInBackground()
{
    const bool any = m_batch.ConvertedCount() > 0;
    QPointer<TfrmMain> window(this);
    NotifyJobEnd(any ? QStringLiteral("Conversion terminée")
                     : QStringLiteral("Échec de la conversion"),
                 m_batch.EndText(), any, [window] {
                     if (window && !window->IsBusy())
                         RunGuarded([&] { window->btnShowClick(); });
                 });
}
