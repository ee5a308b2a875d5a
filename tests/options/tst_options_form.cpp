// The dialog's design: controls, places, captions, lists, order, and how it sits on the screen.
#include "OptionsTestSupport.h"
#include "OptionsUi.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

namespace {

struct ControlRow
{
    const char *name;
    const char *parent;
    QRect geometry;
    const char *caption; // title, text or "" for lists and spin edits
    const char *skin;
};

const ControlRow kControls[] = {
    // The groups, the dialog and the buttons under them grew by 56 pixels for the rate choice;
    // the first group, and the dialog, by 12 pixels for the units.
    { "sGroupBox1", "TfrmOptions", { 8, 8, 229, 217 }, "Général", "GROUPBOX" },
    // The lists and their units moved 4 pixels right, and the captions grew as much, so that
    // the longest mode's caption fits beside its mark.
    { "sLabel1", "sGroupBox1", { 8, 29, 105, 13 }, "Fréquence images : ", "LABEL" },
    { "cbxFrameRate", "sGroupBox1", { 116, 24, 57, 21 }, "", "COMBOBOX" },
    { "sLabel4", "sGroupBox1", { 8, 64, 105, 13 }, "Taux son : ", "LABEL" },
    { "cbxSoundRate", "sGroupBox1", { 116, 59, 57, 21 }, "", "COMBOBOX" },
    // Each number's unit sits right of its field, on its row.
    { "lbFrameRateUnit", "sGroupBox1", { 176, 29, 48, 13 }, "images/s", "LABEL" },
    { "lbSoundRateUnit", "sGroupBox1", { 176, 64, 48, 13 }, "kHz", "LABEL" },
    // The video rate comes from a bit rate, a maximum size or a constant quality: each mode's
    // radio button is its list's caption, on the list's row (the bit rate's caption label
    // "Taux images" gave way to its radio button).
    { "rbBitRate", "sGroupBox1", { 8, 100, 105, 21 }, "Débit vidéo", "LABEL" },
    { "cbxBitRate", "sGroupBox1", { 116, 100, 57, 21 }, "", "COMBOBOX" },
    { "lbBitRateUnit", "sGroupBox1", { 176, 105, 48, 13 }, "kbit/s", "LABEL" },
    { "rbMaxSize", "sGroupBox1", { 8, 130, 105, 21 }, "Taille maximale", "LABEL" },
    { "cbxMaxSize", "sGroupBox1", { 116, 130, 57, 21 }, "", "COMBOBOX" },
    { "lbMaxSizeUnit", "sGroupBox1", { 176, 135, 48, 13 }, "Mo", "LABEL" },
    { "rbQuality", "sGroupBox1", { 8, 160, 105, 21 }, "Qualité constante", "LABEL" },
    { "cbxQuality", "sGroupBox1", { 116, 160, 93, 21 }, "", "COMBOBOX" },
    { "sGroupBox2", "TfrmOptions", { 244, 8, 225, 217 }, "Format de sortie", "GROUPBOX" },
    { "sLabel2", "sGroupBox2", { 8, 27, 77, 13 }, "Largeur :", "LABEL" },
    { "spWidth", "sGroupBox2", { 88, 24, 57, 21 }, "", "EDIT" },
    { "sLabel3", "sGroupBox2", { 8, 63, 77, 13 }, "Hauteur :", "LABEL" },
    { "spHeight", "sGroupBox2", { 88, 59, 57, 21 }, "", "EDIT" },
    // The exact size goes with width and height, just under them, as wide as the group allows;
    // the groups, the dialog and the buttons under them grew by 24 pixels for it.
    { "chkExactSize",
      "sGroupBox2",
      { 8, 84, 209, 21 },
      "Taille exacte (l'image est déformée)",
      "LABEL" },
    // The format list takes the group's last row, as wide as the group allows; the group, the
    // dialog and the buttons under it grew by 40 pixels for it.
    { "sLabel6", "sGroupBox2", { 8, 125, 77, 13 }, "Format :", "LABEL" },
    { "cbxFormat", "sGroupBox2", { 88, 120, 129, 21 }, "", "COMBOBOX" },
    { "lbWidthUnit", "sGroupBox2", { 148, 27, 41, 13 }, "pixels", "LABEL" },
    { "lbHeightUnit", "sGroupBox2", { 148, 63, 41, 13 }, "pixels", "LABEL" },
    { "btnDefault", "TfrmOptions", { 236, 232, 75, 30 }, "Défaut", "BUTTON" },
    { "btnOk", "TfrmOptions", { 316, 232, 75, 30 }, "OK", "BUTTON" },
    { "btnCancel", "TfrmOptions", { 396, 232, 75, 30 }, "Annuler", "BUTTON" },
};

QString CaptionOf(const QWidget *w)
{
    if (auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    return QString();
}

TEST_F(OptionsTest, ControlsFollowTheDesign)
{
    TfrmOptions dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.minimumSize(), QSize(480, 266));
    EXPECT_EQ(dialog.maximumSize(), QSize(480, 266));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags
                 & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                    | Qt::WindowContextHelpButtonHint));

    for (const ControlRow &row : kControls) {
        auto *w = dialog.findChild<QWidget *>(row.name);
        ASSERT_NE(w, nullptr) << row.name;
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent) << row.name;
        EXPECT_EQ(w->geometry(), row.geometry) << row.name;
        EXPECT_EQ(CaptionOf(w), QString::fromUtf8(row.caption)) << row.name;
        EXPECT_EQ(w->property("skinSection").toString(), row.skin) << row.name;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Captions end against their fields; units start against theirs.
            const bool unit = QString::fromLatin1(row.name).endsWith(QLatin1String("Unit"));
            EXPECT_TRUE(label->alignment() & (unit ? Qt::AlignLeft : Qt::AlignRight)) << row.name;
        }
        if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            EXPECT_TRUE(spin->alignment() & Qt::AlignRight) << row.name;
            EXPECT_EQ(spin->minimum(), INT_MIN);
            EXPECT_EQ(spin->maximum(), INT_MAX);
            EXPECT_EQ(spin->singleStep(), 10);
        }
        if (auto *list = qobject_cast<QComboBox *>(w)) {
            // Any whole size can be typed; the other lists only offer their items.
            EXPECT_EQ(list->isEditable(), list == OptionsUi(dialog).cbxMaxSize) << row.name;
            if (list == OptionsUi(dialog).cbxFormat || list == OptionsUi(dialog).cbxQuality)
                continue; // their labels read from the left
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_EQ(list->itemData(i, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                          Qt::AlignRight);
            }
        }
    }
}

TEST_F(OptionsTest, ListsHoldExactlyTheirItems)
{
    TfrmOptions dialog;
    const std::pair<QComboBox *, QStringList> lists[] = {
        { OptionsUi(dialog).cbxFrameRate,
          { "10", "15", "20", "23.97", "24", "25", "29.97", "30" } },
        { OptionsUi(dialog).cbxBitRate,
          { "100", "150", "200", "250", "300", "350", "400",  "500",  "550",  "600",
            "650", "700", "750", "800", "850", "900", "1150", "1500", "1900", "2376" } },
        { OptionsUi(dialog).cbxSoundRate,
          { "32", "44.1", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256",
            "320", "384" } },
        { OptionsUi(dialog).cbxFormat,
          { "FLV (Flash Video)", "MP4 (H.264 + AAC)", "WebM (VP9 + Opus)", "WebM (AV1 + Opus)" } },
        { OptionsUi(dialog).cbxMaxSize, { "8", "10", "16", "25", "50", "100" } },
        { OptionsUi(dialog).cbxQuality, { "Standard", "Haute", "Très haute" } },
    };
    for (const auto &[list, items] : lists) {
        QStringList got;
        for (int i = 0; i < list->count(); ++i)
            got << list->itemText(i);
        EXPECT_EQ(got, items) << qPrintable(list->objectName());
    }
}

TEST_F(OptionsTest, TabOrderFollowsTheDesign)
{
    TfrmOptions dialog;
    // Down the first group row by row, each mode's radio button before its list, then the
    // second group and the buttons.
    const TOptionsUi ui = OptionsUi(dialog);
    const QList<QWidget *> expected
        = { ui.cbxFrameRate, ui.cbxSoundRate, ui.rbBitRate,  ui.cbxBitRate, ui.rbMaxSize,
            ui.cbxMaxSize,   ui.rbQuality,    ui.cbxQuality, ui.spWidth,    ui.spHeight,
            ui.chkExactSize, ui.cbxFormat,    ui.btnOk,      ui.btnCancel,  ui.btnDefault };
    QList<QWidget *> chain;
    QWidget *w = OptionsUi(dialog).cbxFrameRate;
    do {
        if (expected.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != OptionsUi(dialog).cbxFrameRate);
    EXPECT_EQ(chain, expected);
}

TEST_F(OptionsTest, ShowsCentredOnTheScreen)
{
    TfrmOptions dialog;
    dialog.show();
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 1);
}

struct TypedRow
{
    const char *typed;
    int value;
};

// Only whole numbers go in; an empty text or a lone minus counts as 0.
TEST_F(OptionsTest, SpinEditReadsTypedText)
{
    const TypedRow rows[]
        = { { "", 0 },    { "-", 0 },    { "-100", -100 },          { "12.5", 125 }, { "1,5", 15 },
            { "abc", 0 }, { "--7", -7 }, { "2147483647", INT_MAX }, { "7e", 7 } };
    TfrmOptions dialog;
    dialog.show();
    for (const TypedRow &row : rows) {
        OptionsUi(dialog).spWidth->setValue(900);
        OptionsUi(dialog).spWidth->selectAll();
        QTest::keyClick(OptionsUi(dialog).spWidth, Qt::Key_Delete);
        QTest::keyClicks(OptionsUi(dialog).spWidth, row.typed);
        EXPECT_EQ(OptionsUi(dialog).spWidth->value(), row.value) << row.typed;
        EXPECT_EQ(dialog.ConversionSettings().Width, row.value) << row.typed;
    }
}

TEST_F(OptionsTest, NegativeWidthIsStored)
{
    TfrmOptions dialog;
    dialog.show();
    OptionsUi(dialog).spWidth->selectAll();
    QTest::keyClicks(OptionsUi(dialog).spWidth, "-100");
    OptionsUi(dialog).btnOk->click();
    EXPECT_TRUE(StoreBytes().contains("\n\"Width\"=dword:ffffff9c\n"));
    EXPECT_EQ(TSettingsStore().ReadInteger("SETTINGS", "Width", 0), -100);
}

// Arrows and each notch of the wheel move by 10.
TEST_F(OptionsTest, ArrowsAndWheelStepByTen)
{
    TfrmOptions dialog;
    dialog.show();
    QSpinBox *spin = OptionsUi(dialog).spHeight;
    auto wheel = [spin](int delta) {
        const QPointF at = spin->rect().center();
        QWheelEvent event(at, spin->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(spin, &event);
    };
    const std::pair<std::function<void()>, int> steps[] = {
        { [spin] { QTest::keyClick(spin, Qt::Key_Up); }, 510 },
        { [spin] { QTest::keyClick(spin, Qt::Key_Down); }, 500 },
        { [spin] { QTest::keyClick(spin, Qt::Key_Down); }, 490 },
        { [&] { wheel(120); }, 500 },
        { [&] { wheel(120); }, 510 },
        { [&] { wheel(-120); }, 500 },
        { [spin] { spin->stepUp(); }, 510 },
    };
    for (const auto &[step, expected] : steps) {
        step();
        EXPECT_EQ(spin->value(), expected);
    }
}

// No button is the default: Enter in a field presses nothing, Enter on a button presses it.
TEST_F(OptionsTest, EnterPressesOnlyTheFocusedButton)
{
    TfrmOptions dialog;
    dialog.show();
    OptionsUi(dialog).spWidth->setFocus();
    OptionsUi(dialog).spWidth->setValue(320);
    QTest::keyClick(OptionsUi(dialog).spWidth, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(StoreBytes().contains("Width"));

    OptionsUi(dialog).btnDefault->setFocus();
    QTest::keyClick(OptionsUi(dialog).btnDefault, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(OptionsUi(dialog).spWidth->value(), 900);
}

} // namespace

TEST_F(OptionsTest, LabelsFitTheirFixedWidths)
{
    TfrmOptions dialog;
    const TOptionsUi ui = OptionsUi(dialog);
    for (QLabel *label : { ui.sLabel1, ui.sLabel2, ui.sLabel3, ui.sLabel4, ui.sLabel6,
                           ui.lbFrameRateUnit, ui.lbBitRateUnit, ui.lbSoundRateUnit, ui.lbWidthUnit,
                           ui.lbHeightUnit, ui.lbMaxSizeUnit })
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString() << " in " << label->font().family().toStdString();
}

// The captions of the check box and the radio buttons are shown whole beside their marks.
TEST_F(OptionsTest, ButtonCaptionsFitTheirPlaces)
{
    TfrmOptions dialog;
    dialog.show();
    for (QAbstractButton *box : std::initializer_list<QAbstractButton *> {
             OptionsUi(dialog).chkExactSize, OptionsUi(dialog).rbBitRate,
             OptionsUi(dialog).rbMaxSize, OptionsUi(dialog).rbQuality }) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->font().family().toStdString();
        EXPECT_LE(box->geometry().right(), box->parentWidget()->contentsRect().right());
    }
}

// Every number says its unit: a label right of its field, on the field's row, clear of the
// next control, inside the group; a screen reader hears it as the field's description.
TEST_F(OptionsTest, EveryNumberShowsItsUnitRightOfIt)
{
    TfrmOptions dialog;
    dialog.show();
    const TOptionsUi ui = OptionsUi(dialog);
    const struct
    {
        QWidget *field;
        QLabel *unit;
        const char *text;
    } rows[] = {
        { ui.cbxFrameRate, ui.lbFrameRateUnit, "images/s" },
        { ui.cbxBitRate, ui.lbBitRateUnit, "kbit/s" },
        { ui.cbxSoundRate, ui.lbSoundRateUnit, "kHz" },
        { ui.spWidth, ui.lbWidthUnit, "pixels" },
        { ui.spHeight, ui.lbHeightUnit, "pixels" },
        { ui.cbxMaxSize, ui.lbMaxSizeUnit, "Mo" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field->objectName().toStdString());
        EXPECT_EQ(row.unit->text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(row.unit->isVisible());
        EXPECT_EQ(row.unit->parentWidget(), row.field->parentWidget());
        const QRect field = row.field->geometry();
        const QRect unit = row.unit->geometry();
        // Right of the field, a few pixels off; on its row (the text's middle within two pixels
        // of the field's).
        EXPECT_GT(unit.left(), field.right());
        EXPECT_LE(unit.left() - field.right(), 6);
        EXPECT_LE(std::abs(unit.center().y() - field.center().y()), 2);
        // The whole text is drawn and stays in the group.
        EXPECT_LE(row.unit->fontMetrics().horizontalAdvance(row.unit->text()), unit.width());
        EXPECT_LE(unit.right(), row.unit->parentWidget()->contentsRect().right());
        // Nothing else of the group covers it.
        for (QWidget *other : row.unit->parentWidget()->findChildren<QWidget *>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (other != row.unit) {
                EXPECT_FALSE(other->geometry().intersects(unit))
                    << other->objectName().toStdString();
            }
        }
        EXPECT_EQ(row.field->accessibleDescription(), row.unit->text());
    }
}

// The lists of words show their longest label whole in the box they have when closed.
TEST_F(OptionsTest, WordListsFitTheClosedList)
{
    TfrmOptions dialog;
    dialog.show();
    for (QComboBox *list : { OptionsUi(dialog).cbxFormat, OptionsUi(dialog).cbxQuality }) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i)
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), field.width())
                << list->itemText(i).toStdString() << " in " << list->font().family().toStdString();
    }
}

// A screen reader names every control: lists and spin edits by their caption labels (the
// "labelled by" relation, which is how AT-SPI names a list), buttons and the check box by their
// captions.
TEST_F(OptionsTest, EveryControlHasAnAccessibleName)
{
    TfrmOptions dialog;
    dialog.show();
    const std::pair<QWidget *, QLabel *> captioned[] = {
        { OptionsUi(dialog).cbxFrameRate, OptionsUi(dialog).sLabel1 },
        { OptionsUi(dialog).cbxSoundRate, OptionsUi(dialog).sLabel4 },
        { OptionsUi(dialog).spWidth, OptionsUi(dialog).sLabel2 },
        { OptionsUi(dialog).spHeight, OptionsUi(dialog).sLabel3 },
        { OptionsUi(dialog).cbxFormat, OptionsUi(dialog).sLabel6 },
    };
    QList<QWidget *> named;
    for (const auto &[control, label] : captioned) {
        SCOPED_TRACE(control->objectName().toStdString());
        named << control;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        QStringList labels;
        for (const auto &[other, relation] : accessible->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        // The caption first; the group box's title comes after it.
        EXPECT_EQ(labels.value(0), label->text()) << labels.join(", ").toStdString();
    }
    // The modes' lists have no caption label of their own: each carries its radio button's
    // caption as its name (Qt's bridge on Linux names a list by its value and labels, so it
    // says the unit, "kbit/s" or "Mo", as its description there; a level has no unit).
    const TOptionsUi ui = OptionsUi(dialog);
    const struct
    {
        QComboBox *list;
        QRadioButton *mode;
        QString unit;
    } modes[] = {
        { ui.cbxBitRate, ui.rbBitRate, ui.lbBitRateUnit->text() },
        { ui.cbxMaxSize, ui.rbMaxSize, ui.lbMaxSizeUnit->text() },
        { ui.cbxQuality, ui.rbQuality, QString() },
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.list->objectName().toStdString());
        named << mode.list;
        EXPECT_EQ(mode.list->accessibleName(), mode.mode->text());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(mode.list)->text(QAccessible::Description),
                  mode.unit);
    }
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *> {
             ui.chkExactSize, ui.rbBitRate, ui.rbMaxSize, ui.rbQuality, ui.btnDefault, ui.btnOk,
             ui.btnCancel }) {
        named << button;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                  button->text());
    }
    // Those are all the controls the focus reaches.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        // A spin edit's own line edit speaks through the spin edit.
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(&dialog)
            && !qobject_cast<QLineEdit *>(w)) {
            EXPECT_TRUE(named.contains(w)) << w->objectName().toStdString();
        }
    }
}
