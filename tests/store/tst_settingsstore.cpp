/*
 * Checks the settings store against the exact bytes of its file. Tests plant or let the store
 * create a registry-style text file, call the store, then compare values, error texts and file
 * content. Tables drive the cases for reading, writing integers and detecting values. A recurring
 * check takes the bytes before an operation and expects them unchanged afterwards, whether the
 * operation was a read, a refused write or a failed one. The last fixture needs root, because it
 * mounts a tiny disk and fills it.
 */
#include "StoreTestSupport.h"

#include <QFileInfo>

#include <cctype>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSettings = QStringLiteral("SETTINGS");

// Keeps the permission bits with setuid, setgid and sticky, dropping the file type, so results
// compare directly with octal values such as 0600. A failed stat gives -1, which no mode can
// equal.
int ModeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class StoreFileTest : public StoreTest
{
protected:
    // Below folders that do not exist yet: opening must make them.
    QString ConfigHome() const override { return m_dir.path() + QStringLiteral("/a/b"); }
};

TEST_F(StoreFileTest, OpeningCreatesPrivateFileWithProgramKey)
{
    // Opening alone must create the folders and the file; nothing has been written through the
    // store when the checks below run.
    TSettingsStore store("essai");
    const QString path = TSettingsStore::FilePath();
    EXPECT_EQ(path, ConfigHome() + "/movarin/registry.reg");
    EXPECT_EQ(FileBytes(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai]\n\n");
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(path).path()), 0700);

    // A write must keep the private mode too, not just the creation.
    store.WriteString(kSettings, "FrameRate", "30");
    EXPECT_EQ(ModeOf(path), 0600);
}

TEST_F(StoreTest, ReadingMissingSectionCreatesNothing)
{
    TSettingsStore store("essai");
    // Taken after opening, since opening itself writes the program key; what follows must then be
    // pure reading.
    const QByteArray before = FileBytes();
    EXPECT_EQ(store.ReadString(kSettings, "FrameRate", "30"), "30");
    EXPECT_EQ(store.ReadInteger(kSettings, "Width", 900), 900);
    EXPECT_EQ(TSettingsStore("essai").ReadInteger("PATH", "OUT", -5), -5);
    EXPECT_EQ(FileBytes(), before);
}

// One stored line and what both readers make of it. An empty error text means the call must
// succeed; otherwise the expected value beside it is ignored. The error fields are dereferenced,
// so they must be "" and not nullptr.
struct ReadCase
{
    const char *stored; // value line in the SETTINGS section, "" for none
    int integer; // what ReadInteger(.., 900) gives when integerError is empty
    const char *integerError;
    const char *text; // what ReadString(.., "def") gives when textError is empty
    const char *textError;
};

class StoreReadTest : public StoreTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(StoreReadTest, ReadsEachKind)
{
    const ReadCase &c = GetParam();
    PutFile(QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai]\n\n"
                       "[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n")
            + c.stored + "\n");
    // Taken before the store opens: the program key is already in the file, so neither opening nor
    // reading has a reason to change it.
    const QByteArray before = FileBytes();
    TSettingsStore store("essai");
    int integer = 0;
    QString text;
    EXPECT_EQ(RaisedText([&] { integer = store.ReadInteger(kSettings, "V", 900); }),
              QString::fromUtf8(c.integerError))
        << c.stored;
    EXPECT_EQ(RaisedText([&] { text = store.ReadString(kSettings, "V", "def"); }),
              QString::fromUtf8(c.textError))
        << c.stored;
    // After a raised error the variable still holds its initial value, so comparing it would say
    // nothing about the store.
    if (!*c.integerError) {
        EXPECT_EQ(integer, c.integer) << c.stored;
    }
    if (!*c.textError) {
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.stored;
    }
    EXPECT_EQ(FileBytes(), before);
}

// An integer read tells two failures apart: two binary bytes give the type error, five give the
// retrieval error. A text read gives the type error for both.
const char kType[] = "Type de données incorrect pour 'V'";
const char kGet[] = "Echec à l'obtention des données pour 'V'";

// Text counts as an integer if it parses: "$2D0" is hexadecimal, 2*256 + 13*16 + 0 = 720, while
// "720 " with its trailing space falls back to the default 900. The dword ffffff9c is read as
// signed 32-bit, giving -100. Names match without regard to case. An empty text is a present
// value, so ReadString returns it instead of "def".
INSTANTIATE_TEST_SUITE_P(Table, StoreReadTest,
                         ::testing::Values(ReadCase { "", 900, "", "def", "" },
                                           ReadCase { "\"V\"=\"720\"", 720, "", "720", "" },
                                           ReadCase { "\"v\"=\"$2D0\"", 720, "", "$2D0", "" },
                                           ReadCase { "\"V\"=\"720 \"", 900, "", "720 ", "" },
                                           ReadCase { "\"V\"=\"\"", 900, "", "", "" },
                                           ReadCase { "\"V\"=dword:000002d0", 720, "", "", kType },
                                           ReadCase { "\"V\"=dword:ffffff9c", -100, "", "", kType },
                                           ReadCase { "\"V\"=hex:01,02", 0, kType, "", kType },
                                           ReadCase { "\"V\"=hex:01,02,03,04,05", 0, kGet, "",
                                                      kType },
                                           ReadCase { "\"V\"=hex(2):41,00", 0, kType, "", kType },
                                           ReadCase { "\"Other\"=\"1\"", 900, "", "def", "" }));

// The written line is compared with its quotes and type prefix, so a case fixes the stored kind as
// well as the number.
struct WriteCase
{
    const char *stored; // value line already there, "" for none
    const char *written; // the line WriteInteger(.., 720) leaves
};

class StoreWriteIntegerTest : public StoreTest, public ::testing::WithParamInterface<WriteCase>
{
};

// An integer goes in as a 32-bit value unless the name already holds text.
TEST_P(StoreWriteIntegerTest, KeepsTextKind)
{
    const WriteCase &c = GetParam();
    PutFile(QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n") + c.stored
            + "\n");
    // Writing and reading back use separate stores, so the value has to travel through the file.
    TSettingsStore("essai").WriteInteger(kSettings, "Width", 720);
    EXPECT_TRUE(FileBytes().contains(QByteArray(c.written) + "\n")) << FileBytes().constData();
    EXPECT_EQ(TSettingsStore("essai").ReadInteger(kSettings, "Width", 0), 720);
}

// 720 is 2d0 in hexadecimal, hence dword:000002d0. Existing text stays text even when it was no
// number, as "abc" becoming "720" shows, and a name keeps the spelling already in the file. Binary
// data does not keep its kind and becomes a dword.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreWriteIntegerTest,
    ::testing::Values(WriteCase { "", "\"Width\"=dword:000002d0" },
                      WriteCase { "\"Width\"=dword:00000001", "\"Width\"=dword:000002d0" },
                      WriteCase { "\"Width\"=\"abc\"", "\"Width\"=\"720\"" },
                      WriteCase { "\"width\"=\"$2D0\"", "\"width\"=\"720\"" },
                      WriteCase { "\"Width\"=hex:01,02,03,04,05", "\"Width\"=dword:000002d0" }));

TEST_F(StoreTest, WritesTextOverAnyKindAndKeepsEveryCharacter)
{
    TSettingsStore store("essai");
    // Puts a number under the name first, so the text write below has to change the stored kind.
    store.WriteInteger(kSettings, "FrameRate", 30);
    // Mixes what the file format must escape (backslash, quote, carriage return, line feed) with
    // what goes in as it is (tab and accented letters in UTF-8). An unescaped line break would cut
    // the value line in two.
    const QString odd = QString::fromUtf8("C:\\Vidéos\\\"été\"\r\nsuite\tfin");
    store.WriteString(kSettings, "FrameRate", odd);
    EXPECT_EQ(TSettingsStore("essai").ReadString(kSettings, "FrameRate", ""), odd);
    EXPECT_TRUE(FileBytes().contains(
        "\"FrameRate\"=\"C:\\\\Vid\xc3\xa9os\\\\\\\"\xc3\xa9t\xc3\xa9\\\"\\r\\nsuite\tfin\"\n"));
    // Another program's key is a separate place.
    EXPECT_EQ(TSettingsStore("autre").ReadString(kSettings, "FrameRate", "none"), "none");
}

TEST_F(StoreTest, TwoOpenStoresWritingInTurnLoseNothing)
{
    // Both stores are open before either writes. If a store rewrote the file from what it saw at
    // opening, the second write would drop FrameRate; each write must build on the file's current
    // content.
    TSettingsStore first("essai");
    TSettingsStore second("essai");
    first.WriteString(kSettings, "FrameRate", "25");
    second.WriteInteger(kSettings, "Width", 720);
    first.WriteString("PATH", "OUT", "/tmp/videos");
    second.WriteInteger(kSettings, "Height", 480);

    TSettingsStore reader("essai");
    EXPECT_EQ(reader.ReadString(kSettings, "FrameRate", ""), "25");
    EXPECT_EQ(reader.ReadInteger(kSettings, "Width", 0), 720);
    EXPECT_EQ(reader.ReadInteger(kSettings, "Height", 0), 480);
    EXPECT_EQ(reader.ReadString("PATH", "OUT", ""), "/tmp/videos");
}

TEST_F(StoreTest, UnparseableFileIsNeverReplaced)
{
    // Opened while the file is still good, so the calls in the loop also show that an open store
    // notices a file that went bad later.
    TSettingsStore store("essai");
    store.WriteString(kSettings, "FrameRate", "25");
    const QString expected
        = QStringLiteral("Fichier de réglages illisible : ") + TSettingsStore::FilePath();
    // Three ways to be unreadable: no header line, a byte (ff) that cannot occur in UTF-8, and the
    // same name twice under one key.
    const QByteArray garbage[] = {
        QByteArray("not a settings file\n"),
        QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n\"A\"=\"\xff\"\n"),
        QByteArray("REGEDIT4\n[K]\n\"FrameRate\"=\"25\"\n\"FrameRate\"=\"30\"\n"),
    };
    for (const QByteArray &bytes : garbage) {
        PutFile(bytes);
        EXPECT_EQ(RaisedText([] { TSettingsStore("essai"); }), expected);
        // A program whose key is not in the file must fail as well, rather than add its key to the
        // garbage.
        EXPECT_EQ(RaisedText([] { TSettingsStore("new"); }), expected);
        EXPECT_EQ(RaisedText([&] { store.ReadString(kSettings, "FrameRate", ""); }), expected);
        EXPECT_EQ(RaisedText([&] { store.ReadInteger(kSettings, "Width", 0); }), expected);
        EXPECT_EQ(RaisedText([&] { store.WriteString(kSettings, "FrameRate", "30"); }), expected);
        EXPECT_EQ(RaisedText([&] { store.WriteInteger("NEW", "Width", 1); }), expected);
        EXPECT_EQ(FileBytes(), bytes);
    }
}

TEST_F(StoreTest, SectionNameWithLineBreakIsRefused)
{
    // Section names become key lines in the file, where a line break would split the line. The
    // write must be refused before anything changes, so the bytes are compared afterwards.
    TSettingsStore store("essai");
    const QByteArray before = FileBytes();
    EXPECT_EQ(RaisedText([&] { store.WriteString("A\nB", "V", "x"); }),
              QString::fromUtf8("Echec à la création de la clé A\nB"));
    EXPECT_EQ(FileBytes(), before);
}

// A whole store file and whether its SETTINGS section, for the program "essai", holds a value.
struct HasValuesCase
{
    const char *what;
    const char *file; // the whole store file; nullptr: no file
    bool has;
};

// A section counts as soon as it holds one value of its own, including the default value written
// as @. An empty section, a comment, a subkey's values and values under other keys do not count.
const HasValuesCase kHasValuesCases[] = {
    { "no file", nullptr, false },
    { "program key only", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai]\n", false },
    { "empty section",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai]\n\n"
      "[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n",
      false },
    { "comment only", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n; a note\n",
      false },
    { "another program's section",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\autre\\SETTINGS]\n\"Width\"=dword:00000001\n",
      false },
    { "another section of ours",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\PATH]\n\"OUT\"=\"/tmp\"\n", false },
    // A subkey of the section is not one of its values.
    { "subkey only",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n\n"
      "[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS\\MORE]\n\"A\"=\"b\"\n",
      false },
    { "one text", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n\"Width\"=\"7\"\n",
      true },
    { "section named in other case",
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\settings]\n\"X\"=hex:01\n", true },
    { "default value", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\essai\\SETTINGS]\n@=\"x\"\n",
      true },
};

class StoreHasValuesTest : public StoreTest, public ::testing::WithParamInterface<HasValuesCase>
{
};

TEST_P(StoreHasValuesTest, TellsASectionWithValues)
{
    const HasValuesCase &c = GetParam();
    if (c.file)
        PutFile(c.file);
    TSettingsStore store("essai");
    // Taken after opening, because opening may create the file, as in the "no file" case.
    const QByteArray before = FileBytes();
    EXPECT_EQ(store.HasValues(kSettings), c.has);
    EXPECT_EQ(FileBytes(), before); // asking writes nothing
}

INSTANTIATE_TEST_SUITE_P(Table, StoreHasValuesTest, ::testing::ValuesIn(kHasValuesCases),
                         [](const ::testing::TestParamInfo<HasValuesCase> &info) {
                             // Googletest accepts letters, digits and underscores in these names,
                             // so "no file" becomes no_file. Two descriptions that differ just in
                             // punctuation would clash, as names must be unique. The cast matters
                             // because isalnum is undefined for negative char values.
                             std::string name = info.param.what;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(StoreTest, HasValuesOfAnUnreadableFileRaises)
{
    // Opening must come before the damage, otherwise the constructor would raise and HasValues
    // would not be reached.
    TSettingsStore store("essai");
    store.WriteString(kSettings, "Width", "7");
    PutFile("REGEDIT?\n");
    EXPECT_EQ(RaisedText([&] { (void)store.HasValues(kSettings); }),
              "Fichier de réglages illisible : " + TSettingsStore::FilePath());
    EXPECT_EQ(FileBytes(), "REGEDIT?\n");
}

} // namespace

namespace {

// A store whose folder is on a full disk: a write that cannot reach the disk is an error, and
// the file keeps what it held.
class FullDiskStore : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it checks the temporary folder in which the mount point is then
        // made.
        StoreTest::SetUp();
        m_disk = m_dir.filePath(QStringLiteral("disque"));
        ASSERT_TRUE(QDir().mkpath(m_disk));
        // A small disk of its own; only root can make one.
        m_mounted = geteuid() == 0
            && mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", 0, "size=64k") == 0;
        // Skipping here keeps the test body from running, but TearDown still runs and relies on
        // m_mounted to know whether there is a disk to unmount.
        if (!m_mounted)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    void TearDown() override
    {
        // Unmounts before the temporary folder is removed with the fixture's members. MNT_DETACH
        // takes the disk out of the tree even if something still holds it open.
        if (m_mounted) {
            EXPECT_EQ(umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH), 0);
        }
        StoreTest::TearDown();
    }
    // The base SetUp calls this before m_disk is assigned, so the path is built from m_dir. It
    // must name the same folder as m_disk, or the store would sit outside the small disk.
    QString ConfigHome() const override { return m_dir.path() + QStringLiteral("/disque"); }

    // Takes what is left of the disk.
    void Fill()
    {
        // Unbuffered, so a full disk shows up in the result of write itself. The loop ends at the
        // first block that is not written whole.
        QFile filler(m_disk + QStringLiteral("/remplissage"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) { }
    }

    QString m_disk;
    bool m_mounted = false;
};

TEST_F(FullDiskStore, AWriteThatDoesNotReachTheDiskIsAnErrorAndTheFileStays)
{
    // The store and its first value must be in place before Fill, while there is still room for
    // them.
    TSettingsStore store("essai");
    store.WriteString(kSettings, "FrameRate", "25");
    const QByteArray before = FileBytes();
    // FileBytes also returns nothing when the file cannot be opened, so an empty result here would
    // make the later comparison meaningless.
    ASSERT_FALSE(before.isEmpty());
    Fill();
    // Far more than the disk has left, and less than the file buffer holds.
    EXPECT_FALSE(RaisedText([&] {
                     store.WriteString(kSettings, "Titre", QString(4000, QLatin1Char('a')));
                 }).isEmpty());
    EXPECT_EQ(FileBytes(), before);
    // The failed write must leave the open store usable, with the earlier value still readable.
    EXPECT_EQ(store.ReadString(kSettings, "FrameRate", ""), QStringLiteral("25"));
}

} // namespace
