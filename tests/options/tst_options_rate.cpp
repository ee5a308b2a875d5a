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
    const char *stored; // value lines of the SETTINGS section; nullptr: nothing stored at all
    const char *error; // the box shown while the dialog is made, "" for none
    TRateMode mode;
    TQualityLevel quality;
    const char *boxText; // what the size box shows
    int sizeIndex; // the item of the size list selected, -1 for a size it does not hold
    const char *written; // value lines the store holds after OK
};

void PrintTo(const RateRow &row, std::ostream *os)
{
    *os << row.what;
}

// The other settings are stored, so that the rows show these values alone at work.
const char kOthers[] = "\"Width\"=dword:00000280\n\"Format\"=\"WEBM\"\n";

constexpr TRateMode kBitRate = TRateMode::BitRate;
constexpr TRateMode kSize = TRateMode::Size;
constexpr TRateMode kQuality = TRateMode::Quality;
constexpr TQualityLevel kStandard = TQualityLevel::Standard;

const RateRow kRows[] = {
    // A new user gets the constant quality at its first level; a store written before the
    // mode existed keeps the bit rate its user had.
    { "nothing_stored", nullptr, "", kQuality, kStandard, "25", 3,
      "\"RateMode\"=\"QUALITY\"\n\"MaxSizeMB\"=\"25\"\n\"Quality\"=\"STANDARD\"" },
    { "missing", "", "", kBitRate, kStandard, "25", 3,
      "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"25\"\n\"Quality\"=\"STANDARD\"" },
    { "size", "\"RateMode\"=\"SIZE\"", "", kSize, kStandard, "25", 3, "\"RateMode\"=\"SIZE\"" },
    { "size_in_small_letters", "\"RateMode\"=\"size\"", "", kSize, kStandard, "25", 3,
      "\"RateMode\"=\"SIZE\"" },
    { "bit_rate", "\"RateMode\"=\"BITRATE\"", "", kBitRate, kStandard, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    { "mode_garbage", "\"RateMode\"=\"garbage\"", "", kBitRate, kStandard, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    { "mode_empty", "\"RateMode\"=\"\"", "", kBitRate, kStandard, "25", 3,
      "\"RateMode\"=\"BITRATE\"" },
    // The constant quality and its levels read back as stored.
    { "quality_high", "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"HIGH\"", "", kQuality,
      TQualityLevel::High, "25", 3, "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"HIGH\"" },
    { "quality_in_small_letters", "\"RateMode\"=\"quality\"\n\"Quality\"=\"veryHigh\"", "",
      kQuality, TQualityLevel::VeryHigh, "25", 3,
      "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"VERYHIGH\"" },
    { "quality_without_level", "\"RateMode\"=\"QUALITY\"", "", kQuality, kStandard, "25", 3,
      "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"STANDARD\"" },
    // A level no list item names is the first one, which OK writes back.
    { "level_unknown", "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"ULTRA\"", "", kQuality, kStandard,
      "25", 3, "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"STANDARD\"" },
    { "level_as_label", "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"Haute\"", "", kQuality, kStandard,
      "25", 3, "\"Quality\"=\"STANDARD\"" },
    { "level_empty", "\"Quality\"=\"\"", "", kBitRate, kStandard, "25", 3,
      "\"Quality\"=\"STANDARD\"" },
    // A level is kept in the other modes, for when the user comes back to the quality.
    { "level_in_size_mode", "\"RateMode\"=\"SIZE\"\n\"Quality\"=\"VERYHIGH\"", "", kSize,
      TQualityLevel::VeryHigh, "25", 3, "\"RateMode\"=\"SIZE\"\n\"Quality\"=\"VERYHIGH\"" },
    { "level_as_number", "\"RateMode\"=\"QUALITY\"\n\"Quality\"=dword:00000001",
      "Type de données incorrect pour 'Quality'", kQuality, kStandard, "25", 3,
      "\"RateMode\"=\"QUALITY\"\n\"Quality\"=\"STANDARD\"" },
    { "size_8", "\"MaxSizeMB\"=\"8\"", "", kBitRate, kStandard, "8", 0, "\"MaxSizeMB\"=\"8\"" },
    { "size_with_blanks", "\"MaxSizeMB\"=\" 16 \"", "", kBitRate, kStandard, "16", 2,
      "\"MaxSizeMB\"=\"16\"" },
    // A size the list does not hold is shown as typed.
    { "size_off_the_list", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12\"", "", kSize, kStandard,
      "12", -1, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12\"" },
    { "size_smallest", "\"MaxSizeMB\"=\"1\"", "", kBitRate, kStandard, "1", -1,
      "\"MaxSizeMB\"=\"1\"" },
    { "size_largest", "\"MaxSizeMB\"=\"4000\"", "", kBitRate, kStandard, "4000", -1,
      "\"MaxSizeMB\"=\"4000\"" },
    { "size_0", "\"MaxSizeMB\"=\"0\"", "", kBitRate, kStandard, "25", 3, "\"MaxSizeMB\"=\"25\"" },
    { "size_4001", "\"MaxSizeMB\"=\"4001\"", "", kBitRate, kStandard, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    { "size_decimal", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"12.5\"", "", kSize, kStandard, "25",
      3, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"25\"" },
    { "size_negative", "\"MaxSizeMB\"=\"-3\"", "", kBitRate, kStandard, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    { "size_word", "\"MaxSizeMB\"=\"abc\"", "", kBitRate, kStandard, "25", 3,
      "\"MaxSizeMB\"=\"25\"" },
    // A value of the wrong kind is a store error like any other; the default stands, and the
    // load stops there: the level after it keeps its design value too.
    { "size_as_number", "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=dword:00000008\n\"Quality\"=\"HIGH\"",
      "Type de données incorrect pour 'MaxSizeMB'", kSize, kStandard, "25", 3,
      "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"25\"\n\"Quality\"=\"STANDARD\"" },
};

class RateStoreTest : public OptionsTest, public ::testing::WithParamInterface<RateRow>
{
};

TEST_P(RateStoreTest, ShowsThenOkWritesBack)
{
    const RateRow &row = GetParam();
    const bool newUser = row.stored == nullptr;
    if (!newUser)
        Seed(QByteArray(kOthers) + row.stored);
    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(),
              *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList());
    const TOptionsUi ui = OptionsUi(dialog);
    const std::pair<QRadioButton *, QComboBox *> modes[] = { { ui.rbBitRate, ui.cbxBitRate },
                                                             { ui.rbMaxSize, ui.cbxMaxSize },
                                                             { ui.rbQuality, ui.cbxQuality } };
    const TRateMode modeOf[] = { kBitRate, kSize, kQuality };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(modes[i].first->objectName().toStdString());
        EXPECT_EQ(modes[i].first->isChecked(), row.mode == modeOf[i]);
        EXPECT_EQ(modes[i].second->isEnabled(), row.mode == modeOf[i]);
    }
    EXPECT_EQ(ui.cbxMaxSize->currentText(), row.boxText);
    EXPECT_EQ(ui.cbxMaxSize->currentIndex(), row.sizeIndex);
    EXPECT_EQ(ui.cbxQuality->currentText(), QualityLabel(row.quality));
    const int mo = QString::fromLatin1(row.boxText).toInt();
    EXPECT_EQ(ShownBy(dialog),
              (Shown { "30", "44.1", "800", newUser ? 900 : 640, 500,
                       newUser ? TOutputFormat::MP4 : TOutputFormat::WEBM, false, row.mode, mo,
                       row.quality }));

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
    EXPECT_EQ(ShownBy(again).quality, row.quality);
}

INSTANTIATE_TEST_SUITE_P(Table, RateStoreTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RateRow> &info) {
                             return std::string(info.param.what);
                         });

// Each radio button lets the user change its own list only, the unit beside it following; the
// level list follows its radio button too.
TEST_F(OptionsTest, RadioButtonsEnableTheirListOnly)
{
    TfrmOptions dialog;
    dialog.show();
    const TOptionsUi ui = OptionsUi(dialog);
    const struct
    {
        QRadioButton *clicked;
        TRateMode mode;
    } steps[] = { { ui.rbMaxSize, kSize },    { ui.rbMaxSize, kSize }, { ui.rbBitRate, kBitRate },
                  { ui.rbQuality, kQuality }, { ui.rbMaxSize, kSize }, { ui.rbQuality, kQuality },
                  { ui.rbBitRate, kBitRate } };
    auto expectMode = [&](TRateMode mode) {
        EXPECT_EQ(dialog.ConversionSettings().RateMode, mode);
        EXPECT_EQ(ui.rbBitRate->isChecked(), mode == kBitRate);
        EXPECT_EQ(ui.rbMaxSize->isChecked(), mode == kSize);
        EXPECT_EQ(ui.rbQuality->isChecked(), mode == kQuality);
        EXPECT_EQ(ui.cbxBitRate->isEnabled(), mode == kBitRate);
        EXPECT_EQ(ui.lbBitRateUnit->isEnabled(), mode == kBitRate);
        EXPECT_EQ(ui.cbxMaxSize->isEnabled(), mode == kSize);
        EXPECT_EQ(ui.lbMaxSizeUnit->isEnabled(), mode == kSize);
        EXPECT_EQ(ui.cbxQuality->isEnabled(), mode == kQuality);
        // The other controls stay as they are.
        for (QWidget *w :
             std::initializer_list<QWidget *> { ui.cbxFrameRate, ui.cbxSoundRate, ui.spWidth,
                                                ui.rbBitRate, ui.rbMaxSize, ui.rbQuality })
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    };
    {
        SCOPED_TRACE("a new user's dialog");
        expectMode(kQuality);
    }
    for (const auto &step : steps) {
        SCOPED_TRACE(step.clicked->objectName().toStdString());
        // On the mark itself, a few pixels in.
        QTest::mouseClick(step.clicked, Qt::LeftButton, {}, QPoint(6, step.clicked->height() / 2));
        expectMode(step.mode);
    }
    // The keyboard moves between the modes as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 5000));
    ui.rbBitRate->setFocus();
    QTest::keyClick(ui.rbBitRate, Qt::Key_Down);
    expectMode(kSize);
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

// Défaut puts what a new user gets back (the constant quality at its first level, 25 Mo);
// Annuler reloads what the store holds; OK keeps the choice.
TEST_F(OptionsTest, RateChoiceFollowsTheButtons)
{
    Seed("\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"8\"\n\"Quality\"=\"HIGH\"");
    TfrmOptions dialog;
    const TOptionsUi ui = OptionsUi(dialog);
    auto state = [&] {
        const TConversionSettings s = dialog.ConversionSettings();
        return std::tuple(s.RateMode, s.MaxSizeMB, s.Quality, ui.cbxMaxSize->currentText(),
                          ui.cbxMaxSize->isEnabled(), ui.cbxBitRate->isEnabled(),
                          ui.cbxQuality->isEnabled());
    };
    const auto sizeOf8
        = std::tuple(kSize, 8, TQualityLevel::High, QString("8"), true, false, false);
    const auto defaults = std::tuple(kQuality, 25, kStandard, QString("25"), false, false, true);
    EXPECT_EQ(state(), sizeOf8);

    dialog.show();
    ui.btnDefault->click();
    EXPECT_EQ(state(), defaults);
    ui.btnCancel->click();
    EXPECT_EQ(state(), sizeOf8);

    dialog.show();
    ui.cbxMaxSize->setCurrentIndex(5);
    EXPECT_EQ(dialog.ConversionSettings().MaxSizeMB, 100);
    ui.rbQuality->click();
    ui.cbxQuality->setCurrentIndex(2);
    EXPECT_EQ(dialog.ConversionSettings().Quality, TQualityLevel::VeryHigh);
    ui.btnCancel->click();
    EXPECT_EQ(state(), sizeOf8);

    // A level chosen from the list is what OK stores.
    dialog.show();
    ui.rbQuality->click();
    ui.cbxQuality->setCurrentIndex(2);
    ui.btnOk->click();
    EXPECT_TRUE(StoreBytes().contains("\n\"RateMode\"=\"QUALITY\"\n")) << StoreBytes().constData();
    EXPECT_TRUE(StoreBytes().contains("\n\"Quality\"=\"VERYHIGH\"\n")) << StoreBytes().constData();

    dialog.show();
    ui.btnDefault->click();
    ui.btnOk->click();
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains("\n\"RateMode\"=\"QUALITY\"\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\n\"MaxSizeMB\"=\"25\"\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\n\"Quality\"=\"STANDARD\"\n")) << bytes.constData();
    TfrmOptions again;
    EXPECT_EQ(again.ConversionSettings().RateMode, kQuality);
    EXPECT_EQ(again.ConversionSettings().MaxSizeMB, 25);
    EXPECT_EQ(again.ConversionSettings().Quality, kStandard);
}

} // namespace
