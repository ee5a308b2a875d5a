/*
 * Runs the dialog that sets a video's part, tracks and crop. Open loads the current choices into
 * the controls, FollowPart reacts to each later change of the time fields, and Choices reads the
 * controls back. The search for bars runs beside this: a delay, then TBarsFinder, then
 * OnBarsFound, which stores the crop together with the part it was found in. A crop counts just
 * while that part equals the one in the fields, and OK stays disabled while a search is pending.
 * Closing stops the background work before the picture folder is removed.
 */
#include "UVideo.h"

#include "Skin.h"
#include "UPartPicture.h"
#include "UPartTimes.h"
#include "UPeekRun.h"
#include "UTimeField.h"
#include "UVideoPeek.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// The field at fault stands out, and a screen reader says why with it.
const QString kProblemStyle = QStringLiteral("border: 1px solid #b3261e;");

TTimeKey TimeKeyOf(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Up:
        return TTimeKey::Up;
    case Qt::Key_Down:
        return TTimeKey::Down;
    case Qt::Key_PageUp:
        return TTimeKey::PageUp;
    case Qt::Key_PageDown:
        return TTimeKey::PageDown;
    default:
        return TTimeKey::None;
    }
}

} // namespace

TfrmVideo::TfrmVideo(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint)
{
    setupUi(this);
    setFont(FormFont());
    // These helpers are children of the dialog, so Qt deletes them with it and the plain pointers
    // own nothing.
    m_startPicture = new TPartPicture(imgStart, this);
    m_endPicture = new TPartPicture(imgEnd, this);
    m_bars = new TBarsFinder(this);
    buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    lblProblem->setStyleSheet(QStringLiteral("color: #b3261e;"));
    const QString keys = QStringLiteral(
        "Flèche haut ou bas : une seconde de plus ou de moins ; avec Maj : une image ; Page "
        "haut ou bas : dix secondes.");
    edtStart->setToolTip(QStringLiteral("Vide : le début de la vidéo.\n") + keys);
    edtEnd->setToolTip(QStringLiteral("Vide : la fin de la vidéo.\n") + keys);
    // textChanged also fires when code sets the text, so StepField gets its pictures and checks
    // refreshed without calling FollowPart.
    for (QLineEdit *field : { edtStart, edtEnd }) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &TfrmVideo::FollowPart);
    }
    m_barsDelay.setSingleShot(true);
    m_barsDelay.setInterval(TPartPicture::kStillMs);
    connect(&m_barsDelay, &QTimer::timeout, this, &TfrmVideo::LookForBars);
    connect(chkCrop, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked) {
            LookForBars();
        } else {
            // m_crop and m_cropPart are kept, so checking the box again with the same part shows
            // the earlier result without a new search.
            m_barsDelay.stop();
            m_bars->Stop();
            lblCrop->clear();
        }
        // LookForBars returns early when the part is wrong or its bars are known, without touching
        // the button, so it is refreshed here.
        UpdateOk();
    });
    connect(m_bars, &TBarsFinder::Found, this, &TfrmVideo::OnBarsFound);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfrmVideo::~TfrmVideo()
{
    // The members, the picture folder among them, are destroyed before the QObject children, so
    // the helpers must have stopped by then.
    StopPeeks();
}

void TfrmVideo::Open(const TInputProperties &properties, const QString &input,
                     const QString &convertExe, const TVideoChoices &current, bool batch)
{
    StopPeeks();
    m_properties = properties;
    m_input = input;
    m_convertExe = convertExe;
    m_batch = batch;
    // A private folder of our own: the pictures are the user's video.
    m_pictures = std::make_unique<QTemporaryDir>();
    // If the folder could not be made, the empty path keeps TPartPicture from taking pictures; the
    // rest of the dialog still works.
    const QString folder = m_pictures->isValid() ? m_pictures->path() : QString();
    for (TPartPicture *picture : { m_startPicture, m_endPicture })
        picture->SetVideo(convertExe, input, properties.videoStream, folder);

    edtEnd->setPlaceholderText(properties.duration > 0 ? TimeText(properties.duration)
                                                       : QStringLiteral("fin"));
    FillTracks(current);
    // The bars found for these choices stand while their part does.
    m_crop = current.crop;
    // Cleared first, so that a part left from the previous video cannot vouch for this one's crop.
    m_cropPart.reset();
    if (current.crop)
        m_cropPart = std::pair(current.start, current.end);
    {
        // The toggled signal would start LookForBars while the fields still hold the previous
        // video's times.
        const QSignalBlocker quiet(chkCrop);
        chkCrop->setChecked(!batch && current.crop.has_value());
    }
    lblCrop->setText(chkCrop->isChecked() ? BarsText(m_crop) : QString());

    for (QWidget *part : std::initializer_list<QWidget *> { lblStart, edtStart, lblEnd, edtEnd,
                                                            imgStart, imgEnd, chkCrop, lblCrop })
        part->setEnabled(!batch);
    lblBatch->setVisible(batch);
    {
        // Unblocked, the first setText would run FollowPart on the new start with the old end.
        // Both fields are filled quietly, then FollowPart runs once.
        const QSignalBlocker quietStart(edtStart), quietEnd(edtEnd);
        // A start of 0 and an end below 0 stand for the video's own limits and show as empty
        // fields.
        edtStart->setText(!batch && current.start > 0 ? TimeText(current.start) : QString());
        edtEnd->setText(!batch && current.end >= 0 ? TimeText(current.end) : QString());
    }
    FollowPart();
    (batch ? static_cast<QWidget *>(cbxAudio) : edtStart)->setFocus();
}

void TfrmVideo::FillTracks(const TVideoChoices &current)
{
    cbxAudio->clear();
    int selected = 0;
    // SoundEntries proposes an entry through selected; the loop replaces it only when the current
    // choices name an entry that is in the list.
    const QList<TSoundEntry> sounds = SoundEntries(m_properties, &selected);
    for (const TSoundEntry &entry : sounds) {
        cbxAudio->addItem(entry.text);
        // The entry without sound matches on noSound alone. A track needs a stream of 0 or more,
        // so a negative soundStream leaves the proposal standing.
        if (entry.noSound ? current.noSound
                          : !current.noSound && current.soundStream >= 0
                    && entry.stream == current.soundStream)
            selected = int(cbxAudio->count()) - 1;
    }
    cbxAudio->setCurrentIndex(selected);
    // Without a sound track there is nothing to choose: "Sans son" is what it gets anyway.
    cbxAudio->setEnabled(!m_properties.soundTrackList.isEmpty());

    cbxSubtitles->clear();
    int chosen = 0;
    const QList<TSubtitleEntry> subtitles = SubtitleEntries(m_properties);
    for (const TSubtitleEntry &entry : subtitles) {
        // Here count is read before the entry is added, so it is already the entry's index; the
        // sound loop reads it afterwards and subtracts one. With no match the first entry stays
        // chosen.
        if (entry.use != TSubtitleUse::None && entry.use == current.subtitles
            && entry.stream == current.subtitleStream)
            chosen = int(cbxSubtitles->count());
        cbxSubtitles->addItem(entry.text);
    }
    cbxSubtitles->setCurrentIndex(chosen);
    cbxSubtitles->setEnabled(subtitles.size() > 1);
}

TVideoChoices TfrmVideo::Choices() const
{
    TVideoChoices choices;
    if (!m_batch) {
        const TCutFields cut
            = ReadCutFields(edtStart->text(), edtEnd->text(), m_properties.duration);
        // Fields that cannot be read leave start and end at the defaults of TVideoChoices.
        if (cut.problem.isEmpty()) {
            choices.start = cut.start;
            choices.end = cut.end;
        }
        // An empty m_cropPart equals no pair, and a crop found for another part fails the
        // comparison, so neither gets out.
        if (chkCrop->isChecked() && m_cropPart == std::pair(choices.start, choices.end))
            choices.crop = m_crop;
    }
    if (!m_properties.soundTrackList.isEmpty()) {
        const QList<TSoundEntry> sounds = SoundEntries(m_properties);
        // value() gives a default entry when the index is -1, where at() would be out of range.
        const TSoundEntry entry = sounds.value(cbxAudio->currentIndex());
        choices.noSound = entry.noSound;
        choices.soundStream = entry.stream;
    }
    const TSubtitleEntry subtitle
        = SubtitleEntries(m_properties).value(cbxSubtitles->currentIndex());
    choices.subtitles = subtitle.use;
    choices.subtitleStream = subtitle.use == TSubtitleUse::None ? -1 : subtitle.stream;
    return choices;
}

bool TfrmVideo::IsLookingForBars() const
{
    // A search has two phases, the delay and the run itself; leaving out the first would enable OK
    // for a moment between an edit and its search.
    return m_barsDelay.isActive() || m_bars->IsFinding();
}

// The fields changed: what is wrong with them, the pictures at their times, the bars of the new
// part.
void TfrmVideo::FollowPart()
{
    const TCutFields cut = m_batch
        ? TCutFields()
        : ReadCutFields(edtStart->text(), edtEnd->text(), m_properties.duration);
    MarkProblem(cut.field, cut.problem);
    if (m_batch) {
        m_startPicture->Want(std::nullopt);
        m_endPicture->Want(std::nullopt);
    } else {
        // A field shows the picture at its time whenever the video has one there, even while
        // the part is wrong (an end before the start): the picture helps to mend it.
        const double duration = m_properties.duration;
        const std::optional<double> start = edtStart->text().trimmed().isEmpty()
            ? std::optional<double>(0.0)
            : TimeFromText(edtStart->text());
        const std::optional<double> end = TimeFromText(edtEnd->text());
        // A duration of 0 or less means the length is unknown, and then no time is ruled out. A
        // start equal to the duration has no picture after it.
        const bool startThere = start && (duration <= 0 || *start < duration);
        // An end may pass the duration by half a millisecond: with 60 seconds, 60.0004 still has
        // its picture and 60.001 does not.
        const bool endThere = edtEnd->text().trimmed().isEmpty()
            || (end && (duration <= 0 || *end <= duration + 0.0005));
        m_startPicture->Want(startThere ? start : std::nullopt);
        m_endPicture->Want(endThere
                               ? EndPictureTime(end.value_or(-1), duration, m_properties.frameRate)
                               : std::nullopt);
    }
    // While the fields are wrong there is no part to search, so a search under way is left alone;
    // OnBarsFound compares its part with the fields later.
    if (chkCrop->isChecked() && cut.problem.isEmpty()) {
        m_bars->Stop();
        // If bars were found for 10 to 20 and the end goes to 21 and quickly back to 20, the
        // stored result is shown again and the pending search dropped.
        if (m_cropPart == std::pair(cut.start, cut.end)) {
            m_barsDelay.stop();
            lblCrop->setText(BarsText(m_crop));
        } else {
            lblCrop->setText(QStringLiteral("Recherche des bandes noires…"));
            m_barsDelay.start();
        }
    }
    // Comes last because it reads the problem label and the state of the delay, both set above.
    UpdateOk();
}

void TfrmVideo::MarkProblem(int field, const QString &problem)
{
    lblProblem->setText(problem);
    lblProblem->setVisible(!problem.isEmpty());
    for (int i = 0; i < 2; ++i) {
        QLineEdit *edit = i == 0 ? edtStart : edtEnd;
        // Field 0 is the start and 1 the end. The one not at fault is reset too, which clears the
        // mark of an earlier problem.
        const bool atFault = i == field && !problem.isEmpty();
        edit->setStyleSheet(atFault ? kProblemStyle : QString());
        edit->setAccessibleDescription(atFault ? problem : QString());
    }
}

void TfrmVideo::UpdateOk()
{
    const bool lookedFor = !chkCrop->isChecked() || !IsLookingForBars();
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(Problem().isEmpty() && lookedFor);
}

bool TfrmVideo::eventFilter(QObject *watched, QEvent *event)
{
    // The casts rely on the tests before them, so the order of the conditions matters. A handled
    // key goes no further and does not reach the line edit.
    if ((watched == edtStart || watched == edtEnd) && event->type() == QEvent::KeyPress
        && StepField(static_cast<QLineEdit *>(watched), *static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// A step key moves the field's time; an empty field starts from the start or the end it stands
// for, a field that reads no time is left to the user to mend.
bool TfrmVideo::StepField(QLineEdit *field, const QKeyEvent &key)
{
    const TTimeKey timeKey = TimeKeyOf(key);
    if (timeKey == TTimeKey::None || !field->isEnabled())
        return false;
    const bool empty = field->text().trimmed().isEmpty();
    std::optional<double> now = TimeFromText(field->text());
    // With the length unknown an empty end field also starts from 0.
    if (empty)
        now = field == edtStart || m_properties.duration <= 0 ? 0 : m_properties.duration;
    // The key is still consumed, though the text stays as it is.
    if (!now)
        return true;
    const bool byPicture = key.modifiers() & Qt::ShiftModifier;
    if (const std::optional<double> next
        = KeyedTime(*now, timeKey, byPicture, m_properties.frameRate, m_properties.duration))
        field->setText(TimeText(*next));
    return true;
}

void TfrmVideo::LookForBars()
{
    // The check box calls this directly, so a delay still running must end or it would start a
    // second search.
    m_barsDelay.stop();
    const TCutFields cut = ReadCutFields(edtStart->text(), edtEnd->text(), m_properties.duration);
    if (!chkCrop->isChecked() || !cut.problem.isEmpty())
        return;
    if (m_cropPart == std::pair(cut.start, cut.end)) {
        lblCrop->setText(BarsText(m_crop));
        return;
    }
    // The bars are looked for in the picture as shown, turned upright.
    const QSize shown = TurnedPictureSize(m_properties);
    lblCrop->setText(QStringLiteral("Recherche des bandes noires…"));
    // Found carries the crop but not its part, so the part is noted here for OnBarsFound to pair
    // with the result.
    m_searchPart = std::pair(cut.start, cut.end);
    m_bars->Find(m_convertExe, m_input, cut.start, cut.end, m_properties.duration, shown.width(),
                 shown.height(), m_properties.videoStream);
    UpdateOk();
}

void TfrmVideo::OnBarsFound(const std::optional<TCrop> &crop)
{
    // A result of no bars is stored with its part as well, so that part is not searched again.
    m_crop = crop;
    m_cropPart = m_searchPart;
    // The part may have changed while they were looked for: the new one is looked at next.
    if (const TCutFields cut
        = ReadCutFields(edtStart->text(), edtEnd->text(), m_properties.duration);
        cut.problem.isEmpty() && m_cropPart == std::pair(cut.start, cut.end))
        lblCrop->setText(BarsText(crop));
    // If the fields have moved on, FollowPart has started the delay again and OK stays disabled
    // until the next result.
    UpdateOk();
    emit BarsLooked();
}

void TfrmVideo::StopPeeks()
{
    m_barsDelay.stop();
    m_bars->Stop();
    m_startPicture->Stop();
    m_endPicture->Stop();
}

void TfrmVideo::done(int result)
{
    // accept, reject and the close button all end up here. The helpers stop first because their
    // pictures go into the folder that m_pictures removes below.
    StopPeeks();
    QDialog::done(result);
    m_pictures.reset();
}

std::optional<TVideoChoices> AskVideoChoices(TfrmVideo &dialog, const TInputProperties &properties,
                                             const QString &input, const QString &convertExe,
                                             const TVideoChoices &current, bool batch)
{
    dialog.Open(properties, input, convertExe, current, batch);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Reading after exec works because done clears neither the controls nor the stored crop and
    // properties.
    return dialog.Choices();
}
