#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TfrmMain;

// The status for files another start handed over: taken as the input ("Fichier reçu :
// plage.mp4", "Fichiers reçus : 3"), appended to the course ("plage.mp4 sera convertie après la
// vidéo en cours.") or held for its end; an empty part is left out.
QString ReceivedFilesText(const QStringList &taken, const QStringList &appended,
                          const QStringList &held);

// What the running copy does with the files another start hands to it ("Open with" while it
// runs). Idle, they become the window's input (one video, or a batch) and the window comes to
// the front. During a conversion they go after the course, into the folder of the current
// output, named by the batch's rules; one whose output would be a file already there (or one of
// the course's), or any while the course is stopping, waits for the course's end and becomes the
// input then, so that the convert click asks before anything is replaced.
class TOpenWith : public QObject
{
    Q_OBJECT
public:
    // The window's status line: status reads it, say shows a new one.
    TOpenWith(TfrmMain *window, std::function<QString()> status,
              std::function<void(const QString &)> say);

    // Files handed over: existing local files.
    void Receive(const QStringList &files);
    // Another start without files: the window comes to the front.
    void Raise();

private:
    void CourseEnded();

    TfrmMain *m_window;
    std::function<QString()> m_status;
    std::function<void(const QString &)> m_say;
    QStringList m_held; // for the course's end
};
