#pragma once

#include "UInputProperties.h"
#include "UVideoChoices.h"
#include "ui_UVideo.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

class TBarsFinder;
class TPartPicture;

// "Réglages de la vidéo": the part of the video to keep (its start and end, each with the
// picture there), its sound track, its subtitles and its black bars. It shows the choices it is
// opened with and gives the ones the user made; it stores nothing, since the choices belong to
// the video. For a batch it shows the first video, and only its sound and subtitles count (the
// window takes them as rules by language).
class TfrmVideo : public QDialog, private Ui::TfrmVideo
{
    Q_OBJECT
public:
    explicit TfrmVideo(QWidget *parent = nullptr);
    ~TfrmVideo() override;

    // Shows the choices current for input, its properties as the prober read them; its pictures
    // and bars are looked at with convertExe. batch: the first of several videos.
    void Open(const TInputProperties &properties, const QString &input, const QString &convertExe,
              const TVideoChoices &current, bool batch);
    // What the controls say now: the part as the fields read (none for a batch), the tracks
    // chosen, the crop found while the box is checked.
    TVideoChoices Choices() const;
    // What is wrong with the part, in French, as the dialog says it; empty when nothing is.
    QString Problem() const { return lblProblem->text(); }
    // The bars are being looked for; OK waits for them.
    bool IsLookingForBars() const;
    // The pictures beside the fields.
    TPartPicture *StartPicture() const { return m_startPicture; }
    TPartPicture *EndPicture() const { return m_endPicture; }

    void done(int result) override;

signals:
    // The bars' search has ended and the dialog says what it found.
    void BarsLooked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillTracks(const TVideoChoices &current);
    void FollowPart();
    void MarkProblem(int field, const QString &problem);
    bool StepField(QLineEdit *field, const QKeyEvent &key);
    void LookForBars();
    void OnBarsFound(const std::optional<TCrop> &crop);
    void UpdateOk();
    void StopPeeks();

    TInputProperties m_properties;
    QString m_input;
    QString m_convertExe;
    bool m_batch = false;
    std::unique_ptr<QTemporaryDir> m_pictures; // the pictures' files while the dialog is open
    TPartPicture *m_startPicture;
    TPartPicture *m_endPicture;
    TBarsFinder *m_bars;
    QTimer m_barsDelay; // the part stands still before the bars are looked for in it
    std::optional<TCrop> m_crop;
    // The part the crop was found in (start, end as the fields read).
    std::optional<std::pair<double, double>> m_cropPart;
    std::pair<double, double> m_searchPart; // the part the bars are being looked for in
};

// Opens dialog on a video (see TfrmVideo::Open) and waits for the user: the choices made on OK,
// none when the user cancelled.
std::optional<TVideoChoices> AskVideoChoices(TfrmVideo &dialog, const TInputProperties &properties,
                                             const QString &input, const QString &convertExe,
                                             const TVideoChoices &current, bool batch);
