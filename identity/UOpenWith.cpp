#include "UOpenWith.h"

#include "UBatchRules.h"
#include "UFormats.h"
#include "UMain.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Name(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString Clean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString ReceivedFilesText(const QStringList &taken, const QStringList &appended,
                          const QStringList &held)
{
    QStringList parts;
    if (taken.size() == 1)
        parts << QStringLiteral("Fichier reçu : %1").arg(Name(taken.front()));
    else if (!taken.isEmpty())
        parts << QStringLiteral("Fichiers reçus : %1").arg(taken.size());
    if (appended.size() == 1)
        parts << QStringLiteral("%1 sera convertie après la vidéo en cours.")
                     .arg(Name(appended.front()));
    else if (!appended.isEmpty())
        parts << QStringLiteral("%1 vidéos seront converties après la vidéo en cours.")
                     .arg(appended.size());
    if (held.size() == 1)
        parts << QStringLiteral("%1 sera proposée à la fin de la conversion.")
                     .arg(Name(held.front()));
    else if (!held.isEmpty())
        parts << QStringLiteral("%1 vidéos seront proposées à la fin de la conversion.")
                     .arg(held.size());
    return parts.join(QLatin1Char(' '));
}

TOpenWith::TOpenWith(TfrmMain *window, std::function<QString()> status,
                     std::function<void(const QString &)> say)
    : QObject(window)
    , m_window(window)
    , m_status(std::move(status))
    , m_say(std::move(say))
{
    connect(window, &TfrmMain::JobReported, this, &TOpenWith::CourseEnded);
}

void TOpenWith::Raise()
{
    m_window->show();
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void TOpenWith::Receive(const QStringList &files)
{
    if (files.isEmpty())
        return;
    Raise();
    if (!m_window->IsBusy()) {
        m_window->ChooseInputs(files);
        m_say(ReceivedFilesText(files, {}, {}));
        return;
    }
    QStringList appended;
    QStringList held;
    const TConversionQueue &queue = m_window->Queue;
    if (queue.IsActive() && m_window->Converting() && !queue.Batch().AtEnd()) {
        const QString folder = QFileInfo(queue.Batch().Current().output).absolutePath();
        // The course runs with the settings the window gave it; they cannot change meanwhile.
        const QString extension = FormatExtension(m_window->Links.ConversionSettings().Format);
        QStringList courseOutputs;
        for (const TBatchItem &item : queue.Batch().Items())
            courseOutputs << Clean(item.output);
        const QList<TBatchItem> items
            = PlanBatchOutputs(files, folder, extension, [&](const QString &path) {
                  return QFileInfo::exists(path) || courseOutputs.contains(Clean(path));
              });
        for (const TBatchItem &item : items) {
            if (item.outputExists || !m_window->Queue.Append(item, QFileInfo(item.input).size()))
                held << item.input;
            else
                appended << item.input;
        }
    } else {
        held = files;
    }
    m_held += held;
    m_say(ReceivedFilesText({}, appended, held));
}

void TOpenWith::CourseEnded()
{
    if (m_held.isEmpty() || m_window->IsBusy())
        return;
    const QStringList files = m_held;
    m_held.clear();
    m_window->ChooseInputs(files);
    // How the course ended stays in view.
    m_say(m_status() + QLatin1Char(' ') + ReceivedFilesText(files, {}, {}));
}
