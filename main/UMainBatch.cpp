// The main window's batch: the input field that holds several videos, and the convert click's
// question before they go to the queue, one after another into one folder. The rules are
// UBatchRules'; the course is the queue's.
#include "UMain.h"

#include "UApplication.h"
#include "UBatchRules.h"
#include "UConversionSettings.h"
#include "UFormats.h"
#include "UJobChecks.h"
#include "UJobProgress.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "UVideoChoices.h"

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
    m_batchPlayed.clear();
    // The field names the videos; it cannot be edited into a path (typing leaves the batch).
    edtInput->setReadOnly(true);
    edtInput->setText(BatchInputText(paths));
    ForgetChoicesOfOtherInput(); // the same text may name other videos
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
    m_batchPlayed.clear();
    edtInput->setReadOnly(false);
}

// A key that would write in the input field while it holds a batch starts a new single path.
void TfrmMain::BatchKeyPress(const QKeyEvent *key)
{
    if (HoldsBatch() && !IsBusy()) {
        const bool writes = (!key->text().isEmpty() && key->text().front().isPrint())
            || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
        if (writes && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            LeaveBatch();
            edtInput->clear();
            edtOutput->clear(); // a folder is no single video's output
        }
    }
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
    // Subtitles kept beside a video replace the file of their name: it counts as the video's.
    if (m_rules.subtitles == TSubtitleUse::Beside)
        for (TBatchItem &item : items)
            item.outputExists
                = item.outputExists || QFileInfo::exists(SubtitleFileFor(item.output));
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

    // The first video's reading, done, still serves the video settings after the course.
    m_readDelay->stop();
    if (InputReader.IsReading())
        InputReader.Clear();
    ShowEstimate();
    m_batchPlayed.clear();
    StartCourse(settings, [&](const TJobSpec &base) {
        Queue.StartBatch(items, sizes, folder, base);
        return QString();
    });
}
