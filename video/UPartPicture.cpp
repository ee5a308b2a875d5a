/*
 * Keeps a label in step with a wanted time in a video. Want records the time and restarts a
 * single-shot timer; when that runs out Take hands the job to TPictureTaker, whose answer comes
 * back through OnTaken. m_wanted is the time asked for and m_shown the time on the label, and
 * comparing the two decides what is fetched, kept or dropped. SetVideo must come before Want,
 * since no picture is taken without an input and a folder.
 */
#include "UPartPicture.h"

#include "UPeekRun.h"

#include <QLabel>
#include <QPixmap>

TPartPicture::TPartPicture(QLabel *label, QObject *parent)
    : QObject(parent)
    , m_label(label)
    , m_taker(new TPictureTaker(this))
{
    m_still.setSingleShot(true);
    m_still.setInterval(kStillMs);
    connect(&m_still, &QTimer::timeout, this, &TPartPicture::Take);
    connect(m_taker, &TPictureTaker::Taken, this, &TPartPicture::OnTaken);
    // The label already shows the neutral face, put there by Want, so a failure is merely
    // announced, and not at all if another time is wanted by now.
    connect(m_taker, &TPictureTaker::Failed, this, [this](double seconds) {
        if (m_wanted && *m_wanted == seconds)
            emit Shown();
    });
    ShowNeutral();
}

TPartPicture::~TPartPicture() = default;

void TPartPicture::SetVideo(const QString &convertExe, const QString &input, int videoStream,
                            const QString &folder)
{
    Stop();
    m_convertExe = convertExe;
    m_input = input;
    m_videoStream = videoStream;
    m_folder = folder;
    // With no time wanted, OnTaken drops a late picture of the previous video.
    m_wanted.reset();
    ShowNeutral();
}

void TPartPicture::Want(std::optional<double> seconds)
{
    // The same time again is ignored while it waits or is shown, but asked for anew after a
    // failure or a Stop.
    if (seconds == m_wanted && (m_still.isActive() || m_shown == seconds))
        return;
    m_wanted = seconds;
    if (m_shown != seconds)
        ShowNeutral();
    if (seconds && m_shown != seconds && !m_input.isEmpty() && !m_folder.isEmpty())
        m_still.start();
    else
        m_still.stop();
}

void TPartPicture::Stop()
{
    m_still.stop();
    m_taker->Stop();
}

void TPartPicture::Take()
{
    if (!m_wanted)
        return;
    m_taker->Take(m_convertExe, m_input, *m_wanted, m_label->width(), m_label->height(), m_folder,
                  m_videoStream);
}

// A quiet card where the picture will be: nothing to read, nothing to mistake for the video.
void TPartPicture::ShowNeutral()
{
    m_shown.reset();
    // A label without area would give a null pixmap, which cannot be filled.
    QPixmap face(m_label->size().expandedTo(QSize(1, 1)));
    face.fill(m_label->palette().color(QPalette::Mid));
    m_label->setPixmap(face);
}

void TPartPicture::OnTaken(double seconds, const QString &pngPath)
{
    QPixmap picture;
    const bool loaded = picture.load(pngPath);
    if (!m_wanted || *m_wanted != seconds)
        return; // a later time is wanted now
    if (loaded) {
        m_label->setPixmap(
            picture.scaled(m_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_shown = seconds;
    }
    emit Shown();
}
