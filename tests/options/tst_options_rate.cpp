// The choice between the bit rate and a maximum size: what the store gives the controls, what OK
// writes back, the lists each mode lets the user change, and the sizes the box takes.
#include "OptionsTestSupport.h"
#include "OptionsUi.h"

#include <QLineEdit>

#include <cctype>

namespace {

struct RateRow
{
    const char *what;
    const char *stored; // value lines of the SETTINGS section
    const char *error; // the box shown while the dialog is made, "" for none
    TRateMode mode;
    const char *boxText; // what the size box shows
    int sizeIndex; // the item of the size list selected, -1 for a size it does not hold
    const char *written; // value lines the store holds after OK
};

void PrintTo(const RateRow &row, std::ostream *os)
{
    *os << row.what;
}

// The other settings are stored, so that the rows show these two values alone at work.
const char kOthers[] = "\"Width\"=dword:00000280\n\"Format\"=\"WEBM\"\n";

const RateRow kRows[] = {
    { "missing", "", "", TRateMode::BitRate, "25", 3,
      "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"25\"" },
    { "size", "\"RateMode\"=\"SIZE\"", "", TRateMode::Size, "25", 3, "\"RateMode\"=\"SIZE\"" },
    { "size_in_small_letters", "\"RateMode\"=\"size\"", "", TRateMode::Size, "25", 3,
      "\"RateMode\"=\"SIZE\"" },
    { "bit_rate", "\"RateMode\"=\"BITRATE\"", "", TRateMode::BitRate, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    { "mode_garbage", "\"RateMode\"=\"garbage\"", "", TRateMode::BitRate, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    { "mode_empty", "\"RateMode\"=\"\"", "", TRateMode::BitRate, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    { "size_8", "\"MaxSizeMB\"=\"8\"", "", TRateMode::BitRate, "8", 0, "\"MaxSizeMB\"=\"8\"" },
    { "size_with_blanks", "\"MaxSizeMB\"=\" 16 \"", "", TRateMode::BitRate, "16", 2,
      "\"MaxSizeMB\"=\"16\"" },
    // A size the list does not hold is shown as typed.
    { "size_off_the_list", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12\"", "", TRateMode::Size, "12",
      -1, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12\"" },
    { "size_smallest", "\"MaxSizeMB\"=\"1\"", "", TRateMode::BitRate, "1", -1,
      "\"MaxSizeMB\"=\"1\"" },
    { "size_largest", "\"MaxSizeMB\"=\"4000\"", "", TRateMode::BitRate, "4000", -1,
      "\"MaxSizeMB\"=\"4000\"" },
    { "size_0", "\"MaxSizeMB\"=\"0\"", "", TRateMode::BitRate, "25", 3, "\"MaxSizeMB\"=\"25\"" },
    { "size_4001", "\"MaxSizeMB\"=\"4001\"", "", TRateMode::BitRate, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    { "size_decimal", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12.5\"", "", TRateMode::Size, "25", 3,
      "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"25\"" },
    { "size_negative", "\"MaxSizeMB\"=\"-3\"", "", TRateMode::BitRate, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    { "size_word", "\"MaxSizeMB\"=\"abc\"", "", TRateMode::BitRate, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    // A value of the wrong kind is a store error like any other; the default stands.
    { "size_as_number", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=dword:00000008",
      "Type de données incorrect pour 'MaxSizeMB'", TRateMode::Size, "25", 3,
      "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"25\"" },
};

class RateStoreTest : public OptionsTest, public ::testing::WithParamInterface<RateRow>
{
};

TEST_P(RateStoreTest, ShowsThenOkWritesBack)
{
    const RateRow &row = GetParam();
    Seed(QByteArray(kOthers) + row.stored);
    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(),
              *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList());
    const TOptionsUi ui = OptionsUi(dialog);
    const bool size = row.mode == TRateMode::Size;
    EXPECT_EQ(ui.rbMaxSize->isChecked(), size);
    EXPECT_EQ(ui.rbBitRate->isChecked(), !size);
    EXPECT_EQ(ui.cbxMaxSize->isEnabled(), size);
    EXPECT_EQ(ui.cbxBitRate->isEnabled(), !size);
    EXPECT_EQ(ui.cbxMaxSize->currentText(), row.boxText);
    EXPECT_EQ(ui.cbxMaxSize->currentIndex(), row.sizeIndex);
    const int mo = QString::fromLatin1(row.boxText).toInt();
    EXPECT_EQ(ShownBy(dialog),
              (Shown { "30", "44.1", "800", 640, 500, TOutputFormat::WEBM, false, row.mode, mo }));

    dialog.show();
    ui.btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    const QByteArray bytes = StoreBytes();
    for (const QByteArray &line : QByteArray(row.written).split('\n'))
        EXPECT_TRUE(bytes.contains("\n" + line + "\n")) << line.constData() << "\n"
                                                        << bytes.constData();
    // What OK wrote reads back as shown, without a box.
    TfrmOptions again;
    EXPECT_EQ(ShownBy(again).rateMode, row.mode);
    EXPECT_EQ(ShownBy(again).maxSizeMB, mo);
}

INSTANTIATE_TEST_SUITE_P(Table, RateStoreTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RateRow> &info) {
                             return std::string(info.param.what);
                         });

// Each radio button lets the user change its own list only, the unit beside it following.
TEST_F(OptionsTest, RadioButtonsEnableTheirListOnly)
{
    TfrmOptions dialog;
    dialog.show();
    const TOptionsUi ui = OptionsUi(dialog);
    const struct
    {
        QRadioButton *clicked;
        TRateMode mode;
    } steps[] = { { ui.rbMaxSize, TRateMode::Size },
                  { ui.rbMaxSize, TRateMode::Size },
                  { ui.rbBitRate, TRateMode::BitRate },
                  { ui.rbMaxSize, TRateMode::Size } };
    EXPECT_TRUE(ui.cbxBitRate->isEnabled());
    EXPECT_FALSE(ui.cbxMaxSize->isEnabled());
    for (const auto &step : steps) {
        SCOPED_TRACE(step.clicked->objectName().toStdString());
        QTest::mouseClick(step.clicked, Qt::LeftButton, {}, QPoint(8, step.clicked->height() / 2));
        const bool size = step.mode == TRateMode::Size;
        EXPECT_EQ(dialog.ConversionSettings().RateMode, step.mode);
        EXPECT_EQ(ui.rbBitRate->isChecked(), !size);
        EXPECT_EQ(ui.cbxBitRate->isEnabled(), !size);
        EXPECT_EQ(ui.lbBitRateUnit->isEnabled(), !size);
        EXPECT_EQ(ui.cbxMaxSize->isEnabled(), size);
        EXPECT_EQ(ui.lbMaxSizeUnit->isEnabled(), size);
        // The other controls stay as they are.
        for (QWidget *w : std::initializer_list<QWidget *> {
                 ui.cbxFrameRate, ui.cbxSoundRate, ui.spWidth, ui.rbBitRate, ui.rbMaxSize })
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
}

struct TypedRow
{
    const char *typed;
    const char *shown; // the box's text once typed: the validator refuses what is no size
    int value; // what the settings take from it
};

// Typed after the box was left with 50: what cannot be a size is refused key by key, and a text
// that is no size ("0", empty) counts as that last size.
const TypedRow kTyped[] = {
    { "12", "12", 12 },     { "4000", "4000", 4000 }, { "4001", "400", 400 },
    { "12.5", "125", 125 }, { "-3", "3", 3 },         { "abc", "", 50 },
    { "0", "0", 50 },       { "", "", 50 },           { "1 000", "1000", 1000 },
    { "+7", "7", 7 },       { "007", "007", 7 },      { "1e3", "13", 13 },
};

TEST_F(OptionsTest, SizeBoxTakesWholeSizesOnly)
{
    for (const TypedRow &row : kTyped) {
        SCOPED_TRACE(row.typed);
        TfrmOptions dialog;
        dialog.show();
        const TOptionsUi ui = OptionsUi(dialog);
        QTest::mouseClick(ui.rbMaxSize, Qt::LeftButton, {}, QPoint(8, ui.rbMaxSize->height() / 2));
        QLineEdit *edit = ui.cbxMaxSize->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, "50");
        QTest::keyClick(edit, Qt::Key_Return); // keeps 50
        ASSERT_EQ(dialog.ConversionSettings().MaxSizeMB, 50);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, row.typed);
        EXPECT_EQ(ui.cbxMaxSize->currentText(), row.shown);
        EXPECT_EQ(dialog.ConversionSettings().MaxSizeMB, row.value);
        // A typed size is never added to the list.
        EXPECT_EQ(ui.cbxMaxSize->count(), 6);

        // OK stores the size the settings take, and the box shows it.
        ui.btnOk->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(ui.cbxMaxSize->currentText(), QString::number(row.value));
        EXPECT_TRUE(
            StoreBytes().contains("\n\"MaxSizeMB\"=\"" + QByteArray::number(row.value) + "\"\n"))
            << StoreBytes().constData();
        EXPECT_EQ(TfrmOptions().ConversionSettings().MaxSizeMB, row.value);
    }
}

// Leaving the box on a text that is no size puts the last size back in it.
TEST_F(OptionsTest, LeavingTheSizeBoxPutsBackTheLastSize)
{
    Seed("\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"16\"");
    TfrmOptions dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5000));
    const TOptionsUi ui = OptionsUi(dialog);
    QLineEdit *edit = ui.cbxMaxSize->lineEdit();
    const QByteArray before = StoreBytes();
    for (const char *typed : { "0", "" }) {
        SCOPED_TRACE(typed);
        ui.cbxMaxSize->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(ui.cbxMaxSize->currentText(), typed);
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_EQ(ui.cbxMaxSize->currentText(), "16");
    }
    // Deleting key by key passes through "1", which is not kept.
    ui.cbxMaxSize->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.ConversionSettings().MaxSizeMB, 1);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(dialog.ConversionSettings().MaxSizeMB, 16);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(ui.cbxMaxSize->currentText(), "16");
    // Enter does the same, and presses nothing.
    ui.cbxMaxSize->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "0");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ui.cbxMaxSize->currentText(), "16");
    EXPECT_EQ(StoreBytes(), before);
}

// Défaut puts the bit rate and 25 Mo back; Annuler reloads what the store holds; OK keeps
// the choice.
TEST_F(OptionsTest, RateChoiceFollowsTheButtons)
{
    Seed("\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"8\"");
    TfrmOptions dialog;
    const TOptionsUi ui = OptionsUi(dialog);
    auto state = [&] {
        const TConversionSettings s = dialog.ConversionSettings();
        return std::tuple(s.RateMode, s.MaxSizeMB, ui.cbxMaxSize->currentText(),
                          ui.cbxMaxSize->isEnabled(), ui.cbxBitRate->isEnabled());
    };
    const auto sizeOf8 = std::tuple(TRateMode::Size, 8, QString("8"), true, false);
    const auto defaults = std::tuple(TRateMode::BitRate, 25, QString("25"), false, true);
    EXPECT_EQ(state(), sizeOf8);

    dialog.show();
    ui.btnDefault->click();
    EXPECT_EQ(state(), defaults);
    ui.btnCancel->click();
    EXPECT_EQ(state(), sizeOf8);

    dialog.show();
    ui.cbxMaxSize->setCurrentIndex(5);
    EXPECT_EQ(dialog.ConversionSettings().MaxSizeMB, 100);
    ui.btnCancel->click();
    EXPECT_EQ(state(), sizeOf8);

    dialog.show();
    ui.btnDefault->click();
    ui.btnOk->click();
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains("\n\"RateMode\"=\"BITRATE\"\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\n\"MaxSizeMB\"=\"25\"\n")) << bytes.constData();
    TfrmOptions again;
    EXPECT_EQ(again.ConversionSettings().RateMode, TRateMode::BitRate);
    EXPECT_EQ(again.ConversionSettings().MaxSizeMB, 25);
}

} // namespace
