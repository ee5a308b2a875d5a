// What the dialog shows for a stored state, and what OK writes back.
#include "OptionsTestSupport.h"

#include <cctype>

namespace {

struct StoreRow
{
    const char *what;
    const char *stored; // value lines of the SETTINGS section; "" for an empty store
    const char *error; // the box shown while the dialog is made, "" for none
    Shown shown;
    const char *written; // value lines the store holds after OK
};

const char kDefaultsWritten[]
    = "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"BitRate\"=\"800\"\n"
      "\"Width\"=dword:00000384\n\"Height\"=dword:000001f4";

const StoreRow kRows[] = {
    { "empty store", "", "", { "30", "44.1", "800", 900, 500 }, kDefaultsWritten },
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
    { "frame rate with a comma",
      "\"FrameRate\"=\"29,97\"",
      "",
      { "", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"\"" },
    { "frame rate 30 is the last item",
      "\"FrameRate\"=\"30\"",
      "",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"" },
    { "texts compare exactly",
      "\"FrameRate\"=\" 25\"\n\"BitRate\"=\"0800\"",
      "",
      { "", "44.1", "", 900, 500 },
      "\"FrameRate\"=\"\"\n\"BitRate\"=\"\"" },
    { "every value stored",
      "\"FrameRate\"=\"23.97\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"2376\"\n"
      "\"Width\"=dword:ffffff9c\n\"Height\"=dword:00000000",
      "",
      { "23.97", "48", "2376", -100, 0 },
      "\"FrameRate\"=\"23.97\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"2376\"\n"
      "\"Width\"=dword:ffffff9c\n\"Height\"=dword:00000000" },
    // The load stops at the value of the wrong kind: it and the later ones keep design values.
    { "frame rate stored as a number",
      "\"FrameRate\"=dword:0000001e\n\"SoundRate\"=\"48\"\n\"Width\"=dword:000002d0",
      "Type de données incorrect pour 'FrameRate'",
      { "30", "44.1", "800", 900, 500 },
      "\"FrameRate\"=\"30\"\n\"SoundRate\"=\"44.1\"\n\"Width\"=dword:00000384" },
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
    if (*row.stored)
        Seed(row.stored);

    TfrmOptions dialog;
    const QStringList errors
        = *row.error ? QStringList { QString::fromUtf8(row.error) } : QStringList();
    EXPECT_EQ(m_boxes.Take(), errors);
    EXPECT_EQ(ShownBy(dialog), row.shown);
    EXPECT_EQ(dialog.cbxFrameRate->currentIndex() < 0, row.shown.frameRate.isEmpty());

    dialog.btnOk->click();
    const QByteArray bytes = StoreBytes();
    EXPECT_TRUE(bytes.contains("[" + SectionKey() + "]\n")) << bytes.constData();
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
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

const char kStored[] = "\"FrameRate\"=\"25\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"1500\"\n"
                       "\"Width\"=\"720\"\n\"Height\"=dword:000001e0";
const Shown kStoredShown { "25", "48", "1500", 720, 480 };

void EditEverything(TfrmOptions &dialog)
{
    dialog.cbxFrameRate->setCurrentIndex(0);
    dialog.cbxSoundRate->setCurrentIndex(0);
    dialog.cbxBitRate->setCurrentIndex(0);
    dialog.spWidth->setValue(320);
    dialog.spHeight->setValue(240);
}

TEST_F(OptionsTest, CancelPutsBackWhatTheStoreHolds)
{
    Seed(kStored);
    const QByteArray before = StoreBytes();
    const std::pair<const char *, void (*)(TfrmOptions &)> edits[] = {
        { "every control edited", EditEverything },
        { "defaults chosen", [](TfrmOptions &d) { d.btnDefault->click(); } },
    };
    TfrmOptions dialog;
    for (const auto &[what, edit] : edits) {
        dialog.show();
        edit(dialog);
        EXPECT_NE(ShownBy(dialog), kStoredShown) << what;
        dialog.btnCancel->click();
        EXPECT_EQ(ShownBy(dialog), kStoredShown) << what;
        EXPECT_FALSE(dialog.isVisible()) << what;
        EXPECT_EQ(StoreBytes(), before) << what;
    }
}

TEST_F(OptionsTest, DefaultThenOkWritesDefaultsKeepingEachKind)
{
    Seed(kStored);
    TfrmOptions dialog;
    dialog.btnDefault->click();
    EXPECT_EQ(ShownBy(dialog), (Shown { "30", "44.1", "800", 900, 500 }));
    dialog.btnOk->click();
    const QByteArray bytes = StoreBytes();
    for (const char *line :
         { "\"FrameRate\"=\"30\"", "\"SoundRate\"=\"44.1\"", "\"BitRate\"=\"800\"",
           "\"Width\"=\"900\"", "\"Height\"=dword:000001f4" })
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
    int width = 100;
    for (const auto &[what, closeIt] : closers) {
        dialog.show();
        EditEverything(dialog);
        dialog.spWidth->setValue(width);
        closeIt(dialog);
        EXPECT_FALSE(dialog.isVisible()) << what;
        EXPECT_EQ(ShownBy(dialog), (Shown { "10", "32", "100", width, 240 })) << what;
        EXPECT_EQ(StoreBytes(), before) << what;
        width += 100;
    }
    EXPECT_EQ(ShownBy(TfrmOptions()), kStoredShown);
}

// Under Annuler a store error shows in the application's box and the dialog stays open; the
// values before the failing one are reloaded, the later ones keep their edits.
TEST_F(OptionsTest, CancelWithStoreErrorKeepsDialogOpen)
{
    Seed("\"SoundRate\"=dword:00000030\n\"BitRate\"=\"1500\"");
    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(), QStringList { "Type de données incorrect pour 'SoundRate'" });
    EXPECT_EQ(ShownBy(dialog), (Shown { "30", "44.1", "800", 900, 500 }));

    dialog.show();
    dialog.cbxFrameRate->setCurrentIndex(0);
    dialog.cbxBitRate->setCurrentIndex(0);
    dialog.spWidth->setValue(100);
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    EXPECT_EQ(m_boxes.Take(), QStringList { "Type de données incorrect pour 'SoundRate'" });
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ShownBy(dialog), (Shown { "30", "44.1", "100", 100, 500 }));
}

// A store file that cannot be understood is shown at start-up and at OK, and never replaced.
TEST_F(OptionsTest, UnreadableStoreLeavesDesignValuesAndFileIntact)
{
    Seed("\"Width\"=\"720\"");
    const QByteArray garbage = StoreBytes().replace("REGEDIT4", "REGEDIT?");
    QFile file(TSettingsStore::FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage);
    file.close();
    const QString unreadable = "Fichier de réglages illisible : " + TSettingsStore::FilePath();

    TfrmOptions dialog;
    EXPECT_EQ(m_boxes.Take(), QStringList { unreadable });
    EXPECT_EQ(ShownBy(dialog), (Shown { "30", "44.1", "800", 900, 500 }));
    dialog.show();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_EQ(m_boxes.Take(), QStringList { unreadable });
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(StoreBytes(), garbage);
}

} // namespace
