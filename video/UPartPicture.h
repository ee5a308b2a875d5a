#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QLabel;
class TPictureTaker;

// The picture a time field points at, on its label: taken by the encoder beside the window once
// the time has stood still a moment, a neutral face while it is taken or when there is none. A
// newer time replaces a picture under way; an older picture arriving late is not shown.
class TPartPicture : public QObject
{
    Q_OBJECT
public:
    // The time stands still this long before its picture is asked for.
    static constexpr int kStillMs = 250;

    TPartPicture(QLabel *label, QObject *parent);
    ~TPartPicture() override;

    // The video the pictures come from (its picture stream videoStream, below 0: the encoder's
    // choice), taken with convertExe into folder (private, the caller's); forgets any picture
    // shown or under way.
    void SetVideo(const QString &convertExe, const QString &input, int videoStream,
                  const QString &folder);
    // The picture at seconds is wanted; none: the field says no time, the neutral face shows.
    void Want(std::optional<double> seconds);
    // Ends a picture under way.
    void Stop();
    // The time of the picture on the label, none while it shows the neutral face.
    std::optional<double> ShownTime() const { return m_shown; }

signals:
    // A picture, or the neutral face after a failure, is on the label.
    void Shown();

private:
    void Take();
    void ShowNeutral();
    void OnTaken(double seconds, const QString &pngPath);

    QLabel *m_label;
    TPictureTaker *m_taker;
    QTimer m_still;
    QString m_convertExe;
    QString m_input;
    int m_videoStream = -1;
    QString m_folder;
    std::optional<double> m_wanted;
    std::optional<double> m_shown;
};
