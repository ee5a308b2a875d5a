// Paths that shells, option parsers and protocol prefixes get wrong reach the real encoder as
// they are: the output appears exactly where asked and the input stays as it was.
#include "OptionsUi.h"
#include "RobustnessSupport.h"

namespace {

// The strings are UTF-8 and go through QString::fromUtf8 before use. Folder must be a single
// level, because the test expects it as the only entry of the temporary folder.
struct PathCase
{
    // Also becomes the test's name, with other characters than letters and digits turned into
    // underscores, so two labels must still differ after that.
    const char *label;
    const char *folder; // created under the test folder; "" for the test folder itself
    const char *input;
    const char *output;
};

// The newline row holds real line breaks, while the doubled backslashes of the glob row give a
// literal backslash followed by n. No name may hold a slash, which would add a folder level.
const PathCase kPathCases[] = {
    { "spaces", "dossier avec espaces", "ma vidéo de vacances.mp4", "ma vidéo convertie.flv" },
    { "quotes", "l'été \"2024\"", "film 'a' \"b\".mp4", "sortie 'c' \"d\".flv" },
    { "shell", "$HOME et $(id)", "`id`;echo $PATH&.mp4", "a;b|c&d $x.flv" },
    { "leading dash", "-y", "-i.mp4", "-f flv.flv" },
    { "colon", "rtmp:", "file:entrée.mp4", "http:sortie.flv" },
    { "newline", "ligne1\nligne2", "vidéo\nsuite.mp4", "sortie\r\nfin.flv" },
    { "non-ASCII", "Ünïcödé 日本語", "ñandú ß 映画.mp4", "Ωmega ção.flv" },
    { "glob and escapes", "*?[a]", "back\\slash\\n.mp4", "%d %s %n.flv" },
    { "dots", "..data", ".mp4", "...flv" },
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.label;
}

// Serves both the table's tests and a plain TEST_F, which has no parameter: SetUp and TearDown
// must not call GetParam().
class StrangePaths : public testing::TestWithParam<PathCase>
{
protected:
    // Encoding the clip once per suite is enough, since each test works on its own copy.
    static void SetUpTestSuite()
    {
        clipDir = new QTemporaryDir;
        ASSERT_TRUE(MakeClip(clipDir->filePath("clip.mp4"), SmallClip()));
    }
    static void TearDownTestSuite()
    {
        delete clipDir;
        clipDir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        windows = std::make_unique<Windows>();
        // Same size as SmallClip's 160x120 picture, which the probe of the output looks for.
        OptionsUi(*windows->options).spWidth->setValue(160);
        OptionsUi(*windows->options).spHeight->setValue(120);
    }
    void TearDown() override
    {
        // The windows go first, so that the counts below show only what outlives them.
        windows.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(CountProcessesNamed(QStringLiteral("KWConvert.exe")), 0);
    }

    static QTemporaryDir *clipDir;
    QTemporaryDir dir;
    PrivateEnvironment env;
    std::unique_ptr<Windows> windows;
};

QTemporaryDir *StrangePaths::clipDir = nullptr;

} // namespace

// The paths begin with the temporary folder, so a name such as "-i.mp4" never starts the whole
// path here; the relative test below covers that.
TEST_P(StrangePaths, TheRealEncoderWritesExactlyThere)
{
    const PathCase &c = GetParam();
    const QString folder = dir.filePath(QString::fromUtf8(c.folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = folder + '/' + QString::fromUtf8(c.input);
    const QString output = folder + '/' + QString::fromUtf8(c.output);
    ASSERT_TRUE(QFile::copy(clipDir->filePath("clip.mp4"), input));
    const QByteArray digest = FileDigest(input);

    BoxWatcher boxes;
    ASSERT_TRUE(windows->Convert(input, output));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_TRUE(IsDoneStatus(windows->Ui().lbStatus->text()))
        << windows->Ui().lbStatus->text().toStdString();
    EXPECT_EQ(windows->IdleFaceFailure(), "");

    // Exactly the two files, under exactly their names: nothing split, quoted or expanded.
    QStringList expected = { QString::fromUtf8(c.input), QString::fromUtf8(c.output) };
    // entryList returns sorted names, so the expected pair needs the same order: in the dots row
    // "...flv" comes before ".mp4".
    expected.sort();
    // Without Hidden, names starting with a dot, as in the dots row, would be missing from the
    // list.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { QString::fromUtf8(c.folder) });
    EXPECT_EQ(FileDigest(input), digest) << "the input changed";

    const QString streams = ProbeStreams(output, "stream=codec_name,width,height");
    // The picture the clip has, in whatever format the options hold: the path is the matter.
    EXPECT_TRUE(streams.contains("|width=160|height=120")) << streams.toStdString();
}

// Relative paths that begin with a dash, from the program's current folder.
TEST_F(StrangePaths, RelativePathsBeginningWithADash)
{
    // Relative names are taken in the dialogs' folders.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QDir().mkpath("-o"));
    ASSERT_TRUE(QFile::copy(clipDir->filePath("clip.mp4"), "-i"));
    windows->form->odInput->setDirectory(dir.path());
    windows->form->sdOutputInitialDir = dir.path();
    BoxWatcher boxes;
    // Kept in a variable, as are the results below: a failed ASSERT here would return before the
    // current folder is restored, and the relative names resolve only until then.
    const bool reported = windows->Convert("-i", "-o/-y.flv");
    const QString status = windows->Ui().lbStatus->text();
    const bool written = QFileInfo("-o/-y.flv").size() > 0;
    const QByteArray digest = FileDigest("-i");
    QDir::setCurrent(previous);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_TRUE(IsDoneStatus(status)) << status.toStdString();
    EXPECT_TRUE(written);
    EXPECT_EQ(digest, FileDigest(clipDir->filePath("clip.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Table, StrangePaths, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores here:
                             // "non-ASCII" becomes "non_ASCII". The uchar cast keeps negative char
                             // values out of isalnum, where they are undefined.
                             std::string name;
                             for (const char *p = info.param.label; *p; ++p)
                                 name += std::isalnum(uchar(*p)) ? *p : '_';
                             return name;
                         });
