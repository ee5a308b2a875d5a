// What the dialog shows for a stored state, and what OK writes back.
#include "OptionsTestSupport.h"
#include "OptionsUi.h"

#include <cctype>

namespace {

// Runs the options dialog against seeded settings stores and checks the values its controls show,
// the error boxes raised and the bytes left in the store file. The table tests seed one row, build
// a TfrmOptions, which loads the store as it is made, compare it with a Shown value, click OK and
// look for the written lines. Other tests edit the controls and then leave by Annuler, Défaut, the
// title bar or Esc. The store file is the state the dialogs share, so seeding comes before a
// dialog is built, and a second dialog built later shows what was really saved.
struct StoreRow
{
    // Also the source of the test's name, in which other characters than letters and digits become
    // underscores, so two rows must still differ after that.
    const char *what;
    const char *stored; // value lines of the SETTINGS section; "" for an empty store
    const char *error; // the box shown while the dialog is made, "" for none
    Shown shown;
    // Each line is looked up by itself, so their order is free and a value left out here is not
    // checked.
    const char *written; // value lines the store holds after OK
};

// What a new user's first OK writes: the design values, MP4 and the constant quality.
const char kNewUserWritten[]
    = "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"BitRate\"=\"800\"\n"
      "\"Width\"=dword:00000384\n\"Height\"=dword:000001f4\n\"Format\"=\"MP4\"\n"
      "\"ExactSize\"=dword:00000000\n\"RateMode\"=\"QUALITY\"\n\"MaxSizeMB\"=\"25\"\n"
      "\"Quality\"=\"STANDARD\"";

// A Shown with five values leaves its other members at their defaults. Stored numbers are 32-bit
// hexadecimal: 00000384 is 900, 000001f4 is 500 and ffffff9c is -100. The error rows show the
// order of loading: a bad FrameRate leaves SoundRate at 44.1 in spite of the stored 48, while a
// bad Height still lets Width show 720. A bad Width stops the load before Format, so the stored
// MP4 is not read and OK replaces it with FLV.
const StoreRow kRows[] = {
    { "empty store",
      "",
      "",
      { "30", "44.1", "800", 900, 500, TOutputFormat::MP4, false, TRateMode::Quality },
      kNewUserWritten },
    { "width as text",
      "\"Width\"=\"720\"",
      "",
      { "30", "44.1", "800", 720, 500 },
      "\"Width\"=\"720\"" },
    { "width as hexadecimal text",
      "\"Width\"=\"$2D0\"",
      "",
      { "30", "44.1", "800", 720, 500 },
      "\"Width\"=\"720\"" },
    { "width text with a trailing blank",
      "\"Width\"=\"720 \"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"Width\"=\"900\"" },
    // A text its list does not hold selects the design default, which OK writes back.
    { "frame rate with a comma",
      "\"FrameRate\"=\"29,97\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"" },
    { "values the lists do not hold",
      "\"FrameRate\"=\"31\"\n\"SoundRate\"=\"7\"\n\"BitRate\"=\"801\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"BitRate\"=\"800\"" },
    { "empty texts",
      "\"FrameRate\"=\"\"\n\"SoundRate\"=\"\"\n\"BitRate\"=\"\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"BitRate\"=\"800\"" },
    { "frame rate 30 is the last item",
      "\"FrameRate\"=\"30\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"" },
    { "texts compare exactly",
      "\"FrameRate\"=\" 25\"\n\"BitRate\"=\"0700\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"\n\"BitRate\"=\"800\"" },
    { "every value stored",
      "\"FrameRate\"=\"23.97\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"2376\"\n"
      "\"Width\"=dword:ffffff9c\n\"Height\"=dword:00000000\n\"Format\"=\"WEBM\"",
      "",
      { "23.97", "48", "2376", -100, 0, TOutputFormat::WEBM },
      "\"FrameRate\"=\"23.97\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"2376\"\n"
      "\"Width\"=dword:ffffff9c\n\"Height\"=dword:00000000\n\"Format\"=\"WEBM\"" },
    // The load stops at the value of the wrong kind: it and the later ones keep design values.
    { "frame rate stored as a number",
      "\"FrameRate\"=dword:0000001e\n\"SoundRate\"=\"48\"\n\"Width\"=dword:000002d0",
      "Type de données incorrect pour 'FrameRate'",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"Width\"=dword:00000384" },
    { "width longer than an integer",
      "\"FrameRate\"=\"25\"\n\"Width\"=hex:01,02,03,04,05\n\"Format\"=\"MP4\"",
      "Echec à l'obtention des données pour 'Width'",
      { "25", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"25\"\n\"Width\"=dword:00000384\n\"Format\"=\"FLV\"" },
    { "height longer than an integer",
      "\"Width\"=dword:000002d0\n\"Height\"=hex:01,02,03,04,05",
      "Echec à l'obtention des données pour 'Height'",
      { "30", "44.1", "800", 720, 500 },
      "\"Width\"=dword:000002d0\n\"Height\"=dword:000001f4" },
};

class StoredStateTest : public OptionsTest, public ::testing::WithParamInterface<StoreRow>
{
};

TEST_P(StoredStateTest, ShowsThenOkWritesBack)
{
    const StoreRow &row = GetParam();
    // An empty text skips Seed altogether, so the first row meets a store where nothing was
    // seeded, the new user's case.
    if (*row.stored)
        Seed(row.stored);

    TfrmOptions dialog;
    const QStringList errors
        = *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList();
    // The whole list is compared, so a box too many fails as well as a missing one.
    EXPECT_EQ(m_boxes.Take(), errors);
    EXPECT_EQ(ShownBy(dialog), row.shown);
    // No list is ever left without a choice.
    for (QComboBox *list : { OptionsUi(dialog).cbxFrameRate, OptionsUi(dialog).cbxSoundRate,
                             OptionsUi(dialog).cbxBitRate, OptionsUi(dialog).cbxFormat })
        EXPECT_GE(list->currentIndex(), 0) << list->objectName().toStdString();

    OptionsUi(dialog).btnOk->click();
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains("[" + SectionKey() + "]\n")) << bytes.constData();
    // The line breaks on both sides make each match a whole line, so the last value in the file
    // must be followed by one too.
    for (const QByteArray &line : QByteArray(row.written).split('\n'))
        EXPECT_TRUE(bytes.contains("\n" + line + "\n")) << line.constData() << "\n"
                                                        << bytes.constData();
    // What OK wrote reads back as shown.
    TfrmOptions again;
    EXPECT_EQ(ShownBy(again), row.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, StoredStateTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<StoreRow> &info) {
                             std::string name = info.param.what;
                             for (char &c : name) {
                                 // The cast is needed because isalnum is undefined for a negative
                                 // char, which a byte of an accented letter can be.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// Width is stored as text and Height as a number, which lets the Défaut test see that OK keeps
// each value's kind.
const char kStored[] = "\"FrameRate\"=\"25\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"1500\"\n"
                       "\"Width\"=\"720\"\n\"Height\"=dword:000001e0\n\"Format\"=\"WEBM\"\n"
                       "\"ExactSize\"=dword:00000001\n\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"16\"\n"
                       "\"Quality\"=\"HIGH\"";
// The state above as the controls give it: 000001e0 is 480 and ExactSize 1 is a ticked box. All
// ten values differ from the defaults and from those EditEverything sets, so one that Annuler
// fails to reload shows up in the comparison.
const Shown kStoredShown { "25",   "48",
                           "1500", 720,
                           480,    TOutputFormat::WEBM,
                           true,   TRateMode::Size,
                           16,     TQualityLevel::High };

// Moves all ten settings away from kStored. The first list items are 10, 32, 100 and FLV and the
// third quality is VeryHigh, as the closing test spells out, so a change in the lists' order
// affects that test too.
void EditEverything(TfrmOptions &dialog)
{
    OptionsUi(dialog).cbxFrameRate->setCurrentIndex(0);
    OptionsUi(dialog).cbxSoundRate->setCurrentIndex(0);
    OptionsUi(dialog).cbxBitRate->setCurrentIndex(0);
    OptionsUi(dialog).spWidth->setValue(320);
    OptionsUi(dialog).spHeight->setValue(240);
    OptionsUi(dialog).chkExactSize->setChecked(false);
    OptionsUi(dialog).cbxFormat->setCurrentIndex(0);
    OptionsUi(dialog).rbBitRate->setChecked(true);
    OptionsUi(dialog).cbxMaxSize->setEditText("50");
    OptionsUi(dialog).cbxQuality->setCurrentIndex(2);
}

TEST_F(OptionsTest, CancelPutsBackWhatTheStoreHolds)
{
    Seed(kStored);
    const QByteArray before = StoreBytes();
    const std::pair<const char *, void (*)(TfrmOptions &)> edits[] = {
        { "every control edited", EditEverything },
        { "defaults chosen", [](TfrmOptions &d) { OptionsUi(d).btnDefault->click(); } },
    };
    TfrmOptions dialog;
    for (const auto &[what, edit] : edits) {
        // Without this the dialog would be hidden from the start and the isVisible check below
        // would prove nothing.
        dialog.show();
        edit(dialog);
        // Proves that the edit took effect; otherwise an Annuler that does nothing would pass the
        // next check.
        EXPECT_NE(ShownBy(dialog), kStoredShown) << what;
        OptionsUi(dialog).btnCancel->click();
        EXPECT_EQ(ShownBy(dialog), kStoredShown) << what;
        EXPECT_FALSE(dialog.isVisible()) << what;
        EXPECT_EQ(StoreBytes(), before) << what;
    }
}

TEST_F(OptionsTest, DefaultThenOkWritesDefaultsKeepingEachKind)
{
    Seed(kStored);
    TfrmOptions dialog;
    OptionsUi(dialog).btnDefault->click();
    // The format and rate mode a new user gets, not those of a store without them.
    EXPECT_EQ(ShownBy(dialog),
              (Shown { "30", "44.1", "800", 900, 500, TOutputFormat::MP4, false, TRateMode::Quality,
                       25, TQualityLevel::Standard }));
    OptionsUi(dialog).btnOk->click();
    const QByteArray bytes = StoreBytes();
    // Width stays text, going from 720 to 900, while Height stays a number, going from 000001e0 to
    // 000001f4, which is 500.
    for (const char *line :
         { "\"FrameRate\"=\"30\"", "\"SoundRate\"=\"44.1\"", "\"BitRate\"=\"800\"",
           "\"Width\"=\"900\"", "\"Height\"=dword:000001f4", "\"Format\"=\"MP4\"",
           "\"ExactSize\"=dword:00000000", "\"RateMode\"=\"QUALITY\"", "\"MaxSizeMB\"=\"25\"",
           "\"Quality\"=\"STANDARD\"" })
        EXPECT_TRUE(bytes.contains(QByteArray("\n") + line + "\n")) << line;
}

// Closing from the title bar, or with Esc, neither saves nor reloads: the edits stay for the run.
TEST_F(OptionsTest, ClosingKeepsEditsAndStoresNothing)
{
    Seed(kStored);
    const QByteArray before = StoreBytes();
    const std::pair<const char *, void (*)(TfrmOptions &)> closers[] = {
        { "title-bar close", [](TfrmOptions &d) { d.close(); } },
        { "Esc", [](TfrmOptions &d) { QTest::keyClick(&d, Qt::Key_Escape); } },
    };
    TfrmOptions dialog;
    // Changes with each round, 100 then 200, so edits left over from the first round cannot
    // satisfy the second.
    int width = 100;
    for (const auto &[what, closeIt] : closers) {
        dialog.show();
        EditEverything(dialog);
        OptionsUi(dialog).spWidth->setValue(width);
        closeIt(dialog);
        EXPECT_FALSE(dialog.isVisible()) << what;
        EXPECT_EQ(ShownBy(dialog),
                  (Shown { "10", "32", "100", width, 240, TOutputFormat::FLV, false,
                           TRateMode::BitRate, 50, TQualityLevel::VeryHigh }))
            << what;
        EXPECT_EQ(StoreBytes(), before) << what;
        width += 100;
    }
    // The edits lived in the first dialog's controls alone: a new dialog loads the untouched
    // store.
    EXPECT_EQ(ShownBy(TfrmOptions()), kStoredShown);
}

// Under Annuler a store error shows in the application's box, then the dialog closes all the
// same; the values before the failing one are reloaded, the later ones keep their edits.
TEST_F(OptionsTest, CancelWithStoreErrorShowsTheBoxThenCloses)
{
    // In the first row the reload stops at SoundRate: the frame rate, edited to 10, is already
    // back at 30, but the bit rate keeps its edit of 100 although 1500 is stored, as do the width
    // and the format. In the second row it stops at Width, so the frame rate returns to 25 and the
    // bit rate, which is not stored, to its default of 800, while width 100 and WEBM stay.
    const struct
    {
        const char *stored, *error;
        Shown created, afterCancel;
    } rows[] = {
        { "\"SoundRate\"=dword:00000030\n\"BitRate\"=\"1500\"",
          "Type de données incorrect pour 'SoundRate'",
          { "30", "44.1", "800", 900, 500 },
          { "30", "44.1", "100", 100, 500, TOutputFormat::WEBM } },
        { "\"FrameRate\"=\"25\"\n\"Width\"=hex:01,02,03,04,05",
          "Echec à l'obtention des données pour 'Width'",
          { "25", "44.1", "800", 900, 500 },
          { "25", "44.1", "800", 100, 500, TOutputFormat::WEBM } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.error);
        Seed(row.stored);
        TfrmOptions dialog;
        // Takes the box raised while the dialog was made, so that the list after Annuler holds
        // just the one raised by the click.
        EXPECT_EQ(m_boxes.Take(), QStringList { QString::fromUtf8(row.error) });
        EXPECT_EQ(ShownBy(dialog), row.created);

        dialog.show();
        OptionsUi(dialog).cbxFrameRate->setCurrentIndex(0);
        OptionsUi(dialog).cbxBitRate->setCurrentIndex(0);
        OptionsUi(dialog).spWidth->setValue(100);
        OptionsUi(dialog).cbxFormat->setCurrentIndex(2);
        // Sends mouse events through the application's event delivery, where click() would run the
        // button's slot straight from this test.
        QTest::mouseClick(OptionsUi(dialog).btnCancel, Qt::LeftButton);
        EXPECT_EQ(m_boxes.Take(), QStringList { QString::fromUtf8(row.error) });
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(ShownBy(dialog), row.afterCancel);
    }
}

// A store file that cannot be understood is shown at start-up and at OK, and never replaced.
TEST_F(OptionsTest, UnreadableStoreLeavesDesignValuesAndFileIntact)
{
    Seed("\"Width\"=\"720\"");
    // Spoils just the header and leaves the Width line as it was, so a dialog showing 900 and not
    // 720 has taken nothing from the file.
    const QByteArray garbage = StoreBytes().replace("REGEDIT4", "REGEDIT?");
    QFile file(TSettingsStore::FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage);
    // Flushes the text to disk before the dialog reads the same file.
    file.close();
    const QString unreadable = "Fichier de réglages illisible : " + TSettingsStore::FilePath();

    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(), QStringList { unreadable });
    EXPECT_EQ(ShownBy(dialog), (Shown { "30", "44.1", "800", 900, 500 }));
    dialog.show();
    QTest::mouseClick(OptionsUi(dialog).btnOk, Qt::LeftButton);
    EXPECT_EQ(m_boxes.Take(), QStringList { unreadable });
    // Unlike Annuler, an OK that meets a store error leaves the dialog open.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(StoreBytes(), garbage);
}

struct ExactSizeRow
{
    const char *what;
    const char *stored; // the ExactSize line of the SETTINGS section, "" for none
    const char *error; // the box shown while the dialog is made, "" for none
    // Expected of the check box, of ConversionSettings and of a new dialog built after OK.
    bool checked;
    const char *written; // the line OK writes
};

// Only 0 and 1 mean something; any other number or text is the default, which OK writes back.
const ExactSizeRow kExactSizeRows[] = {
    { "missing", "", "", false, "\"ExactSize\"=dword:00000000" },
    { "0", "\"ExactSize\"=dword:00000000", "", false, "\"ExactSize\"=dword:00000000" },
    { "1", "\"ExactSize\"=dword:00000001", "", true, "\"ExactSize\"=dword:00000001" },
    { "2", "\"ExactSize\"=dword:00000002", "", false, "\"ExactSize\"=dword:00000000" },
    { "minus one", "\"ExactSize\"=dword:ffffffff", "", false, "\"ExactSize\"=dword:00000000" },
    // Text is read as a number and keeps its kind, as for the width.
    { "1 as text", "\"ExactSize\"=\"1\"", "", true, "\"ExactSize\"=\"1\"" },
    { "a word", "\"ExactSize\"=\"oui\"", "", false, "\"ExactSize\"=\"0\"" },
    { "binary", "\"ExactSize\"=hex:01", "Type de données incorrect pour 'ExactSize'", false,
      "\"ExactSize\"=dword:00000000" },
};

class ExactSizeStoreTest : public OptionsTest, public ::testing::WithParamInterface<ExactSizeRow>
{
};

TEST_P(ExactSizeStoreTest, ShowsThenOkWritesBack)
{
    const ExactSizeRow &row = GetParam();
    // The other settings are there, so the format stays FLV and shows they are left alone.
    Seed(QByteArray("\"Width\"=dword:00000280\n\"Format\"=\"WEBM\"\n") + row.stored);
    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(),
              *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList());
    EXPECT_EQ(OptionsUi(dialog).chkExactSize->isChecked(), row.checked);
    EXPECT_EQ(dialog.ConversionSettings().ExactSize, row.checked);
    // The seeded width 00000280 is 640. It and WEBM show even in the binary row, where the load
    // fails at ExactSize, because both are read before it; were ExactSize loaded first, that row
    // would show 900 and FLV.
    EXPECT_EQ(ShownBy(dialog),
              (Shown { "30", "44.1", "800", 640, 500, TOutputFormat::WEBM, row.checked }));

    dialog.show();
    OptionsUi(dialog).btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains(QByteArray("\n") + row.written + "\n")) << bytes.constData();
    EXPECT_EQ(TfrmOptions().ConversionSettings().ExactSize, row.checked);
}

INSTANTIATE_TEST_SUITE_P(Table, ExactSizeStoreTest, ::testing::ValuesIn(kExactSizeRows),
                         [](const ::testing::TestParamInfo<ExactSizeRow> &info) {
                             std::string name = info.param.what;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

// The box follows the buttons as the other settings do: OK stores it, Annuler puts the stored
// state back, Défaut clears it.
TEST_F(OptionsTest, ExactSizeFollowsTheButtons)
{
    // Nothing is seeded, so the box starts unticked and the mouse click below ticks it.
    TfrmOptions dialog;
    dialog.show();
    EXPECT_FALSE(OptionsUi(dialog).chkExactSize->isChecked());
    QTest::mouseClick(OptionsUi(dialog).chkExactSize, Qt::LeftButton);
    EXPECT_TRUE(dialog.ConversionSettings().ExactSize);
    OptionsUi(dialog).btnOk->click();
    EXPECT_TRUE(StoreBytes().contains("\n\"ExactSize\"=dword:00000001\n"));

    // Défaut clears the box without touching the store, which still holds 1, so Annuler brings the
    // tick back.
    dialog.show();
    OptionsUi(dialog).btnDefault->click();
    EXPECT_FALSE(dialog.ConversionSettings().ExactSize);
    OptionsUi(dialog).btnCancel->click();
    EXPECT_TRUE(dialog.ConversionSettings().ExactSize);

    // The same Défaut followed by OK does reach the store, as 0.
    dialog.show();
    OptionsUi(dialog).btnDefault->click();
    OptionsUi(dialog).btnOk->click();
    EXPECT_TRUE(StoreBytes().contains("\n\"ExactSize\"=dword:00000000\n"));
    EXPECT_FALSE(TfrmOptions().ConversionSettings().ExactSize);
}

} // namespace
