#pragma once

#include "UBatchRules.h"
#include "UProgress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The course of a batch, one video after another: which video is next, how each ended, and what
// the bar, the status and the launcher show for the whole. No process and no widget: the window
// starts a job for Current() and reports its end here.
//
// Each video weighs its input's size in the whole (at least one byte), so that a long video
// moves the bar and the time left as much as it takes: phone videos of one batch have much the
// same rate, and their sizes are known before any is read.
class TBatchRun
{
public:
    // How each video of the batch ended.
    enum class VideoEnd { NotRun, Converted, Failed };

    // The bar's steps for the whole batch.
    static constexpr int kBarSteps = 1000;

    // A new batch of items (their input sizes in bytes alongside, same order); everything of the
    // last one is forgotten.
    void Begin(const QList<TBatchItem> &items, const QList<qint64> &inputBytes);

    int Count() const { return int(m_items.size()); }
    // The video under way, from 0; Count() once every video has ended.
    int Index() const { return m_index; }
    bool AtEnd() const { return m_index >= Count(); }
    const TBatchItem &Current() const { return m_items.at(m_index); }
    const QList<TBatchItem> &Items() const { return m_items; }
    // NotRun for the video under way and those after it.
    VideoEnd End(int index) const { return m_ends.value(index, VideoEnd::NotRun); }

    // The current video ended: converted, or failed for reason (French, as the job says it).
    // The next one becomes current.
    void Converted();
    void Failed(const QString &reason);

    // The current video is videoShare done (0..1) after elapsedSeconds of the whole batch: the
    // bar, the share and the time left over the whole follow.
    void TakeShare(double videoShare, double elapsedSeconds);
    int BarValue() const { return int(m_share * kBarSteps); }
    double Share() const { return m_share; }
    std::optional<double> TimeLeft() const { return m_timeLeft; }
    // "Vidéo 2/3 · plage.mp4 · " then partLabel, the video's share and the batch's time left
    // ("passe 1/2 · 45 % · reste 1:20"); when the video's length is unknown (its progress goes by
    // size, no share), its own sizeStatus as the job shows it.
    QString StatusText(const QString &partLabel, std::optional<double> videoShare,
                       const QString &sizeStatus) const;

    int ConvertedCount() const { return m_converted; }
    int FailedCount() const { return int(m_failures.size()); }
    // The last video converted, empty before one: the preview plays it.
    QString LastOutput() const { return m_lastOutput; }
    // The notification's text: "3 vidéos converties", "2 vidéos converties, 1 en échec".
    QString EndText() const { return BatchEndText(m_converted, FailedCount()); }
    // The box after a batch with failures: the end text, then one "name : reason" line per
    // failure (the reason's first line). Empty when none failed.
    QString FailureText() const;

private:
    QList<TBatchItem> m_items;
    QList<qint64> m_weights;
    QList<VideoEnd> m_ends;
    qint64 m_total = 0;
    qint64 m_before = 0; // the weight of the videos ended
    int m_index = 0;
    int m_converted = 0;
    QStringList m_failures;
    QString m_lastOutput;
    double m_share = 0;
    std::optional<double> m_timeLeft;
    TTimeLeftEstimator m_estimator;
    void Next();
};
