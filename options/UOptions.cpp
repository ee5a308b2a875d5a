#include "UOptions.h"

#include "SettingsStore.h"
#include "Skin.h"
#include "UApplication.h"
#include "UScreen.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>

#include <initializer_list>
#include <optional>
#include <utility>

TfrmOptions *frmOptions = nullptr;

namespace {

const QString kSection = QStringLiteral("SETTINGS");

// Selects the item spelt exactly as text, or else the item of the setting's design default: a
// list left without a choice would hand the encoder an empty setting.
void SelectText(QComboBox *list, const QString &text, const QString &designDefault)
{
    int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = list->findText(designDefault, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index);
}

// The check box's state from the stored number: 1 checks it, 0 does not; anything else is
// nonsense and gives the default, which OK then writes back.
bool ExactSizeFromStored(int stored, bool designDefault)
{
    return stored == 0 || stored == 1 ? stored == 1 : designDefault;
}

// The size box takes whole numbers of Mo in plain digits, no more than the largest size: a key
// that would make anything else is refused. A text left that is no size ("0", empty) becomes,
// once the box is left or Enter pressed, the last size the box was left with.
class TMaxSizeValidator : public QIntValidator
{
public:
    TMaxSizeValidator(const int *lastValid, QObject *parent)
        : QIntValidator(kMinMaxSizeMo, kMaxMaxSizeMo, parent)
        , m_lastValid(lastValid)
    {
        // No sign, no group separator: what the store takes back.
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(plain);
    }

    State validate(QString &input, int &pos) const override
    {
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        // Some Qt versions let a number above the top through as unfinished.
        if (input.size() > 5 || input.toInt() > kMaxMaxSizeMo)
            return Invalid;
        return QIntValidator::validate(input, pos);
    }

    void fixup(QString &input) const override { input = QString::number(*m_lastValid); }

private:
    const int *m_lastValid;
};

} // namespace

TOutputFormat DefaultFormatFor(bool settingsStored)
{
    return settingsStored ? TConversionSettings().Format : TOutputFormat::MP4;
}

TfrmOptions::TfrmOptions(QWidget *parent)
    // A title bar with the close button only, and a size the user cannot change. Given here, not
    // set after setupUi(): that would carry the skin's style down every control again.
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setupUi(this);
    setFixedSize(480, 266);
    setFont(FormFont());
    // The lists show their selected item against the right edge.
    for (QComboBox *list : { cbxFrameRate, cbxSoundRate, cbxBitRate, cbxMaxSize }) {
        for (int i = 0; i < list->count(); ++i)
            list->setItemData(i, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    cbxMaxSize->lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbxMaxSize->setValidator(new TMaxSizeValidator(&m_lastMaxSize, cbxMaxSize));
    // Completing "1" to "10" as it is typed would store a size the user did not ask for.
    cbxMaxSize->setCompleter(nullptr);
    // A screen reader says each number's unit after its name.
    const std::pair<QWidget *, QLabel *> units[]
        = { { cbxFrameRate, lbFrameRateUnit }, { cbxBitRate, lbBitRateUnit },
            { cbxSoundRate, lbSoundRateUnit }, { spWidth, lbWidthUnit },
            { spHeight, lbHeightUnit },        { cbxMaxSize, lbMaxSizeUnit } };
    for (const auto &[field, unit] : units)
        field->setAccessibleDescription(unit->text());
    for (TQualityLevel level : AllQualityLevels())
        cbxQuality->addItem(QualityLabel(level), int(level));
    // A size is kept once the user leaves the box with it or picks it from the list; the texts
    // on the way there ("5" of "50", "" after a deletion) are not.
    const auto keep = [this] {
        if (const std::optional<int> mo = MaxSizeFromText(cbxMaxSize->currentText()))
            m_lastMaxSize = *mo;
    };
    connect(cbxMaxSize->lineEdit(), &QLineEdit::editingFinished, this, keep);
    connect(cbxMaxSize, &QComboBox::activated, this, keep);
    // Each radio, since a change between two modes toggles only those two.
    for (QRadioButton *mode : { rbBitRate, rbMaxSize, rbQuality })
        connect(mode, &QRadioButton::toggled, this, &TfrmOptions::FollowRateMode);
    ShowRateMode(TConversionSettings().RateMode);
    SelectQuality(TConversionSettings().Quality);
    for (TOutputFormat format : AllOutputFormats())
        cbxFormat->addItem(FormatLabel(format), int(format));
    SelectFormat(TConversionSettings().Format);
    connect(btnOk, &QPushButton::clicked, this, Guarded(this, &TfrmOptions::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, Guarded(this, &TfrmOptions::btnCancelClick));
    connect(btnDefault, &QPushButton::clicked, this, Guarded(this, &TfrmOptions::btnDefaultClick));
    FormCreate();
    m_formatShown = ConversionSettings().Format;
}

void TfrmOptions::FormCreate()
{
    // Start-up goes on after a store error: the box shows it, and the controls from the failing
    // value on keep their design values.
    RunGuarded([this] { LoadSettings(); });
}

void TfrmOptions::LoadSettings()
{
    const TSettingsStore store;
    const TConversionSettings defaults;
    const bool settingsStored = store.HasValues(kSection);
    SelectText(cbxFrameRate,
               store.ReadString(kSection, QStringLiteral("FrameRate"), defaults.FrameRate),
               defaults.FrameRate);
    SelectText(cbxSoundRate,
               store.ReadString(kSection, QStringLiteral("SoundRate"), defaults.SoundRate),
               defaults.SoundRate);
    SelectText(cbxBitRate, store.ReadString(kSection, QStringLiteral("BitRate"), defaults.BitRate),
               defaults.BitRate);
    spWidth->setValue(store.ReadInteger(kSection, QStringLiteral("Width"), defaults.Width));
    spHeight->setValue(store.ReadInteger(kSection, QStringLiteral("Height"), defaults.Height));
    // A text that names no format gives FLV, which OK then writes back.
    SelectFormat(
        FormatFromStoreText(store.ReadString(kSection, QStringLiteral("Format"),
                                             FormatStoreText(DefaultFormatFor(settingsStored))))
            .format);
    chkExactSize->setChecked(ExactSizeFromStored(
        store.ReadInteger(kSection, QStringLiteral("ExactSize"), defaults.ExactSize ? 1 : 0),
        defaults.ExactSize));
    // Texts that name no mode, size or level give the defaults, which OK then writes back. A new
    // user gets the constant quality; a store without a mode keeps the bit rate it had.
    const TRateMode defaultMode = DefaultRateModeFor(settingsStored);
    ShowRateMode(RateModeFromStoreText(store.ReadString(kSection, QStringLiteral("RateMode"),
                                                        RateModeStoreText(defaultMode)))
                     .value_or(defaultMode));
    ShowMaxSize(MaxSizeFromText(store.ReadString(kSection, QStringLiteral("MaxSizeMB"),
                                                 QString::number(defaults.MaxSizeMB)))
                    .value_or(defaults.MaxSizeMB));
    SelectQuality(QualityFromStoreText(store.ReadString(kSection, QStringLiteral("Quality"),
                                                        QualityStoreText(defaults.Quality)))
                      .value_or(defaults.Quality));
}

void TfrmOptions::SaveSettings()
{
    const TConversionSettings settings = ConversionSettings();
    TSettingsStore store;
    store.WriteString(kSection, QStringLiteral("FrameRate"), settings.FrameRate);
    store.WriteString(kSection, QStringLiteral("SoundRate"), settings.SoundRate);
    store.WriteString(kSection, QStringLiteral("BitRate"), settings.BitRate);
    store.WriteInteger(kSection, QStringLiteral("Width"), settings.Width);
    store.WriteInteger(kSection, QStringLiteral("Height"), settings.Height);
    store.WriteString(kSection, QStringLiteral("Format"), FormatStoreText(settings.Format));
    store.WriteInteger(kSection, QStringLiteral("ExactSize"), settings.ExactSize ? 1 : 0);
    store.WriteString(kSection, QStringLiteral("RateMode"), RateModeStoreText(settings.RateMode));
    store.WriteString(kSection, QStringLiteral("MaxSizeMB"), QString::number(settings.MaxSizeMB));
    store.WriteString(kSection, QStringLiteral("Quality"), QualityStoreText(settings.Quality));
}

TConversionSettings TfrmOptions::ConversionSettings() const
{
    TConversionSettings settings;
    settings.FrameRate = cbxFrameRate->currentText();
    settings.SoundRate = cbxSoundRate->currentText();
    settings.BitRate = cbxBitRate->currentText();
    // The spin edits hold whole numbers only, so rounding them (halves to even) keeps them.
    settings.Width = spWidth->value();
    settings.Height = spHeight->value();
    settings.Format = TOutputFormat(cbxFormat->currentData().toInt());
    settings.ExactSize = chkExactSize->isChecked();
    settings.RateMode = rbMaxSize->isChecked() ? TRateMode::Size
        : rbQuality->isChecked()               ? TRateMode::Quality
                                               : TRateMode::BitRate;
    settings.MaxSizeMB = MaxSize();
    settings.Quality = TQualityLevel(cbxQuality->currentData().toInt());
    return settings;
}

void TfrmOptions::btnOkClick()
{
    // The size that is stored is the one the box shows.
    ShowMaxSize(MaxSize());
    SaveSettings();
    accept();
}

void TfrmOptions::btnCancelClick()
{
    // A store error is shown, and the dialog closes all the same: Annuler always gets out.
    RunGuarded([this] { LoadSettings(); });
    reject();
}

void TfrmOptions::btnDefaultClick()
{
    const TConversionSettings defaults;
    SelectText(cbxFrameRate, defaults.FrameRate, defaults.FrameRate);
    SelectText(cbxSoundRate, defaults.SoundRate, defaults.SoundRate);
    SelectText(cbxBitRate, defaults.BitRate, defaults.BitRate);
    spWidth->setValue(defaults.Width);
    spHeight->setValue(defaults.Height);
    chkExactSize->setChecked(defaults.ExactSize);
    SelectFormat(DefaultFormatFor(false)); // what a new user gets
    ShowRateMode(DefaultRateModeFor(false));
    ShowMaxSize(defaults.MaxSizeMB);
    SelectQuality(defaults.Quality);
}

void TfrmOptions::SelectFormat(TOutputFormat format)
{
    cbxFormat->setCurrentIndex(cbxFormat->findData(int(format)));
}

void TfrmOptions::SelectQuality(TQualityLevel level)
{
    cbxQuality->setCurrentIndex(cbxQuality->findData(int(level)));
}

void TfrmOptions::ShowRateMode(TRateMode mode)
{
    switch (mode) {
    case TRateMode::Size:
        rbMaxSize->setChecked(true);
        break;
    case TRateMode::Quality:
        rbQuality->setChecked(true);
        break;
    case TRateMode::BitRate:
        rbBitRate->setChecked(true);
        break;
    }
    FollowRateMode();
}

void TfrmOptions::FollowRateMode()
{
    // Only the list of the chosen mode can be changed, its unit greyed with it.
    for (QWidget *w : std::initializer_list<QWidget *> { cbxBitRate, lbBitRateUnit })
        w->setEnabled(rbBitRate->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *> { cbxMaxSize, lbMaxSizeUnit })
        w->setEnabled(rbMaxSize->isChecked());
    cbxQuality->setEnabled(rbQuality->isChecked());
}

void TfrmOptions::ShowMaxSize(int mo)
{
    m_lastMaxSize = mo;
    const QString text = QString::number(mo);
    // A size of the list selects its item; another one is shown as typed.
    cbxMaxSize->setCurrentIndex(
        cbxMaxSize->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    cbxMaxSize->setEditText(text);
}

int TfrmOptions::MaxSize() const
{
    return MaxSizeFromText(cbxMaxSize->currentText()).value_or(m_lastMaxSize);
}

void TfrmOptions::AskAvailableFormats()
{
    if (m_encodersAsked || !EncoderListing)
        return;
    m_encodersAsked = true; // once per run, also when the answer was a failure
    // The answer may come while the dialog shows, after it closed, or never.
    bool asked = false;
    RunGuarded([&] {
        EncoderListing([dialog = QPointer<TfrmOptions>(this)](const QString &listing) {
            if (!dialog)
                return;
            dialog->m_encodersAnswered = true;
            dialog->OfferAvailableFormats(listing);
        });
        asked = true;
    });
    if (!asked) // the question failed and its box was shown: no answer will come
        m_encodersAnswered = true;
}

void TfrmOptions::OfferAvailableFormats(const QString &listing)
{
    auto *model = qobject_cast<QStandardItemModel *>(cbxFormat->model());
    for (int i = 0; model && i < cbxFormat->count(); ++i) {
        const TOutputFormat format = TOutputFormat(cbxFormat->itemData(i).toInt());
        const QString missing = MissingEncoder(format, listing);
        QStandardItem *item = model->item(i);
        item->setEnabled(missing.isEmpty());
        // An available format says where its files play; a missing one, what it lacks.
        item->setToolTip(missing.isEmpty()
                             ? FormatHint(format)
                             : QStringLiteral("Encodeur absent du programme de conversion : ")
                                 + missing);
    }
}

void TfrmOptions::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        CentreOnScreen(this);
        AskAvailableFormats();
        m_formatShown = ConversionSettings().Format;
    }
    QDialog::showEvent(event);
}

void TfrmOptions::done(int result)
{
    QDialog::done(result);
    const TOutputFormat now = ConversionSettings().Format;
    if (now != m_formatShown && FormatChanged) {
        const TOutputFormat before = m_formatShown;
        m_formatShown = now;
        FormatChanged(before, now);
    }
}

void TfrmOptions::keyPressEvent(QKeyEvent *event)
{
    // There is no default button: Enter presses the focused button, and nothing in a field.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->click();
            return;
        }
    }
    // Esc, like the title-bar button, hides the dialog and keeps the edits for this run.
    QDialog::keyPressEvent(event);
}
