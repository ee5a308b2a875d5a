#include "UOptions.h"

#include "SettingsStore.h"
#include "Skin.h"
#include "UApplication.h"

#include <QKeyEvent>
#include <QScreen>

TfrmOptions *frmOptions = nullptr;

namespace {

const QString kSection = QStringLiteral("SETTINGS");

// Selects the item spelt exactly as text; nothing is selected when no item is.
void SelectText(QComboBox *list, const QString &text)
{
    list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace

TfrmOptions::TfrmOptions(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // A title bar with the close button only, and a size the user cannot change.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(428, 186);
    setFont(FormFont());
    // The lists show their selected item against the right edge.
    for (QComboBox *list : { cbxFrameRate, cbxSoundRate, cbxBitRate }) {
        for (int i = 0; i < list->count(); ++i)
            list->setItemData(i, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    connect(btnOk, &QPushButton::clicked, this, &TfrmOptions::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmOptions::btnCancelClick);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmOptions::btnDefaultClick);
    FormCreate();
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
    SelectText(cbxFrameRate, store.ReadString(kSection, QStringLiteral("FrameRate"), "30"));
    SelectText(cbxSoundRate, store.ReadString(kSection, QStringLiteral("SoundRate"), "44.1"));
    SelectText(cbxBitRate, store.ReadString(kSection, QStringLiteral("BitRate"), "800"));
    spWidth->setValue(store.ReadInteger(kSection, QStringLiteral("Width"), 900));
    spHeight->setValue(store.ReadInteger(kSection, QStringLiteral("Height"), 500));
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
    return settings;
}

void TfrmOptions::btnOkClick()
{
    SaveSettings();
    accept();
}

void TfrmOptions::btnCancelClick()
{
    // A store error leaves the dialog open: the application shows it.
    LoadSettings();
    reject();
}

void TfrmOptions::btnDefaultClick()
{
    SelectText(cbxFrameRate, QStringLiteral("30"));
    SelectText(cbxSoundRate, QStringLiteral("44.1"));
    SelectText(cbxBitRate, QStringLiteral("800"));
    spWidth->setValue(900);
    spHeight->setValue(500);
}

void TfrmOptions::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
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
