// A settings file that cannot be read, cannot be written or holds garbage: the windows say so in
// the run-time error box, go on with their design values, and leave the file exactly as it was.
#include "OptionsUi.h"
#include "RobustnessSupport.h"

#include "SettingsStore.h"
#include "UPathRules.h"

namespace {

enum class Fault { Unreadable, ReadOnly, Noise, BrokenLine };

struct StoreFaultCase
{
    const char *label;
    Fault fault;
    bool readable; // the values can still be read
};

const StoreFaultCase kStoreFaults[] = {
    { "unreadable", Fault::Unreadable, false },
    { "read_only", Fault::ReadOnly, true },
    { "binary_noise", Fault::Noise, false },
    { "broken_line", Fault::BrokenLine, false },
};

void PrintTo(const StoreFaultCase &c, std::ostream *os)
{
    *os << c.label;
}

QByteArray SeededStore(const QString &outFolder)
{
    const QByteArray key = "HKEY_CURRENT_USER\\" + TSettingsStore::ProgramKey().toUtf8();
    return "REGEDIT4\n\n[" + key + "]\n\n[" + key
        + "\\SETTINGS]\n\"FrameRate\"=\"25\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"400\"\n"
          "\"Width\"=dword:00000140\n\"Height\"=dword:000000f0\n\n["
        + key + "\\PATH]\n\"OUT\"=\"" + outFolder.toUtf8() + "/\"\n\n";
}

class StoreFaults : public testing::TestWithParam<StoreFaultCase>
{
protected:
    void SetUp() override
    {
        if (!user.Failure().empty())
            GTEST_SKIP() << user.Failure();
        dir = std::make_unique<QTemporaryDir>();
        env = std::make_unique<PrivateEnvironment>();
        ASSERT_TRUE(dir->isValid());
        storePath = TSettingsStore::FilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storePath).path()));
        outFolder = dir->filePath("sorties");
        ASSERT_TRUE(QDir().mkpath(outFolder));

        QByteArray bytes = SeededStore(outFolder);
        mode_t mode = 0600;
        switch (GetParam().fault) {
        case Fault::Unreadable:
            mode = 0;
            break;
        case Fault::ReadOnly:
            mode = 0400;
            break;
        case Fault::Noise:
            bytes = QByteArray(4096, Qt::Uninitialized);
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 2654435761u) >> 13);
            break;
        case Fault::BrokenLine:
            bytes += "\"Width\"=dword:not-a-number\n";
            break;
        }
        PutFile(storePath, bytes);
        ASSERT_EQ(chmod(QFile::encodeName(storePath).constData(), mode), 0);
        original = bytes;
        originalMode = mode;
    }
    void TearDown() override
    {
        windows.reset();
        SetFakeBehaviour({});
        env.reset();
        dir.reset();
    }

    // The box every store access shows for this fault, or "" when the access works.
    QString ReadFailure() const
    {
        return GetParam().readable ? QString()
                                   : QStringLiteral("Fichier de réglages illisible : ") + storePath;
    }
    QString WriteFailure(const QString &name) const
    {
        return GetParam().readable
            ? QStringLiteral("Echec à la définition des données pour '%1'").arg(name)
            : ReadFailure();
    }
    static QStringList Boxes(const BoxWatcher &watcher)
    {
        QStringList texts;
        for (const BoxWatcher::Box &b : watcher.Boxes()) {
            EXPECT_EQ(b.caption, QCoreApplication::applicationName()) << b.text.toStdString();
            texts << b.text;
        }
        return texts;
    }
    static QStringList Maybe(const QString &text, int times = 1)
    {
        QStringList list;
        for (int i = 0; i < times && !text.isEmpty(); ++i)
            list << text;
        return list;
    }

    OrdinaryUser user; // first in, last out: everything below belongs to that user
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PrivateEnvironment> env;
    std::unique_ptr<Windows> windows;
    QString storePath, outFolder;
    QByteArray original;
    mode_t originalMode = 0;
};

} // namespace

TEST_P(StoreFaults, WindowsGoOnAndTheFileStaysAsItWas)
{
    const bool readable = GetParam().readable;
    {
        BoxWatcher boxes;
        windows = std::make_unique<Windows>();
        EXPECT_EQ(Boxes(boxes), Maybe(ReadFailure(), 2)) << "at creation";
    }
    TfrmOptions &options = *windows->options;
    TfrmMain &form = *windows->form;
    const TConversionSettings loaded = options.ConversionSettings();
    EXPECT_EQ(loaded.FrameRate, readable ? "25" : "30");
    EXPECT_EQ(loaded.SoundRate, readable ? "48" : "44.1");
    EXPECT_EQ(loaded.BitRate, readable ? "400" : "800");
    EXPECT_EQ(loaded.Width, readable ? 320 : 900);
    EXPECT_EQ(loaded.Height, readable ? 240 : 500);
    EXPECT_EQ(form.sdOutputInitialDir,
              readable ? outFolder
                       : InitialDirOf(DefaultOutputFolder(QCoreApplication::applicationDirPath())));

    // Conversions go on with the settings the dialog holds.
    {
        windows->UseFakeEncoder();
        const QString args = dir->filePath("args");
        SetFakeBehaviour({ "frame=1 size=1kB\\r", "0", "0", "1", false, QFile::encodeName(args) });
        const QString input = dir->filePath("entrée.avi");
        PutFile(input, "x");
        BoxWatcher boxes;
        ASSERT_TRUE(windows->Convert(input, dir->filePath("sortie.flv")));
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
        EXPECT_TRUE(IsDoneStatus(MainUi(form).lbStatus->text()))
            << MainUi(form).lbStatus->text().toStdString();
        // The video rate goes to the encoder as set, whatever the input's picture.
        EXPECT_TRUE(
            QString::fromUtf8(FileBytes(args)).contains(readable ? "\n400k\n" : "\n800k\n"));
    }

    // OK cannot save: the box shows why and the dialog stays open with the edits.
    options.show();
    OptionsUi(options).cbxFrameRate->setCurrentText("10");
    {
        BoxWatcher boxes;
        UserClick(OptionsUi(options).btnOk);
        EXPECT_EQ(Boxes(boxes), QStringList { WriteFailure("FrameRate") }) << "OK";
        EXPECT_TRUE(options.isVisible());
        EXPECT_EQ(OptionsUi(options).cbxFrameRate->currentText(), "10");
    }
    // Annuler reads the store again: a readable one puts its values back; an unreadable one is
    // said in its box, and the dialog closes all the same.
    {
        BoxWatcher boxes;
        UserClick(OptionsUi(options).btnCancel);
        EXPECT_EQ(Boxes(boxes), Maybe(ReadFailure())) << "Annuler";
        EXPECT_FALSE(options.isVisible());
        EXPECT_EQ(OptionsUi(options).cbxFrameRate->currentText(), readable ? "25" : "10");
    }
    options.hide();

    // Closing cannot keep the output folder: the box shows why and the window closes anyway.
    {
        form.show();
        BoxWatcher boxes;
        form.close();
        EXPECT_EQ(Boxes(boxes), QStringList { WriteFailure("OUT") }) << "close";
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(QFile::exists(form.Tools.ConvertExe));
    }

    struct stat info;
    ASSERT_EQ(stat(QFile::encodeName(storePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, originalMode);
    chmod(QFile::encodeName(storePath).constData(), 0600);
    EXPECT_EQ(FileBytes(storePath), original) << "the store file changed";
    EXPECT_EQ(QDir(QFileInfo(storePath).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList { "registry.reg" })
        << "something was left beside the store file";
}

INSTANTIATE_TEST_SUITE_P(Table, StoreFaults, testing::ValuesIn(kStoreFaults),
                         [](const testing::TestParamInfo<StoreFaultCase> &info) {
                             return std::string(info.param.label);
                         });

// A store whose folders are missing gets them, private to the user, at the first write.
TEST(StoreFolder, AMissingFolderIsCreated)
{
    QTemporaryDir dir;
    PrivateEnvironment env;
    const QString config = dir.filePath("absent/encore");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString storePath = TSettingsStore::FilePath();
    {
        BoxWatcher boxes;
        Windows windows;
        OptionsUi(*windows.options).cbxFrameRate->setCurrentText("15");
        windows.options->show();
        UserClick(OptionsUi(*windows.options).btnOk);
        windows.form->sdOutputInitialDir = dir.path();
        windows.form->show();
        windows.form->close();
        EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    }
    struct stat info;
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(storePath).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(QFile::encodeName(storePath).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    TSettingsStore store;
    EXPECT_EQ(store.ReadString("SETTINGS", "FrameRate", "?"), "15");
    EXPECT_EQ(store.ReadInteger("SETTINGS", "Width", -1), 900);
    EXPECT_EQ(store.ReadString("PATH", "OUT", "?"), dir.path());
}
