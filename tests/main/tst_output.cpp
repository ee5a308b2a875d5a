// What a job does at its output path: an earlier file survives a failed job, a good job
// replaces it, a stop keeps what was written; paths that cannot be outputs are refused before
// the encoder starts; temporary files never outlive the program.
#include "BoxWatcher.h"
#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UMain.h"
#include "UOutputFile.h"
#include "WindowTest.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The question before a file at the output is replaced.
const QString kReplace = QStringLiteral("Remplacer la vidéo existante ?");

// Files in folder that the job would have made as temporary outputs.
QStringList TemporaryFiles(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (IsTemporaryOutputName(name))
            found << name;
    return found;
}

class Output : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        form = std::make_unique<TfrmMain>();
        folder = dir.path();
        output = dir.filePath("vacances.flv");
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 0u);
        EXPECT_EQ(TemporaryFiles(folder), QStringList());
        EXPECT_EQ(QDir(env.ToolDir()).entryList({ "partial-*" }), QStringList());
    }
    void UseFakeEncoder() { ASSERT_TRUE(UseStandIns(form->Tools)); }
    void Convert(const QString &in, const QString &out)
    {
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(in);
        MainUi(*form).edtOutput->setText(out);
        ClickConvertAndWait(*form);
    }
    QString Clip()
    {
        const QString path = dir.filePath("clip.mp4");
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(MakeClip(path));
        }
        return path;
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    QString folder;
    QString output;
    std::unique_ptr<TfrmMain> form;
    BoxWatcher boxes;
};

struct JunkInput
{
    const char *name;
    QByteArray bytes;
};

class FailedJob : public Output, public testing::WithParamInterface<JunkInput>
{
};

TEST_P(FailedJob, KeepsTheEarlierOutputByteForByte)
{
    const QString junk = dir.filePath("junk.avi");
    WriteFile(junk, GetParam().bytes);
    WriteFile(output, "a finished conversion");
    boxes.SetAnswer(QMessageBox::Yes);
    Convert(junk, output);
    EXPECT_EQ(boxes.Take(), (QStringList { kReplace, "Format inconnu !" }));
    EXPECT_EQ(ReadAll(output), "a finished conversion");
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
}

INSTANTIATE_TEST_SUITE_P(Inputs, FailedJob,
                         testing::Values(JunkInput { "RandomBytes",
                                                     QByteArray::fromHex("8f3ac1d2e4b79a0c11ff00")
                                                         + QByteArray(4000, '\x5a') },
                                         JunkInput { "Empty", QByteArray() }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Output, GoodJobReplacesTheEarlierOutput)
{
    WriteFile(output, "a finished conversion");
    boxes.SetAnswer(QMessageBox::Yes);
    Convert(Clip(), output);
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });
    EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
        << MainUi(*form).lbStatus->text().toStdString();
    EXPECT_TRUE(ProbeStreams(output, "stream=codec_name").contains("codec_name=flv1"));
}

TEST_F(Output, EncoderKilledFromOutsideKeepsTheEarlierOutput)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_HANG", "1");
    WriteFile(output, "a finished conversion");
    // Killed once it runs: the window goes on meanwhile.
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, form.get(), [&] {
        for (pid_t pid : ChildrenNamed(QStringLiteral("KWConvert.exe"))) {
            kill(pid, SIGKILL);
            killer.stop();
        }
    });
    killer.start(50);
    boxes.SetAnswer(QMessageBox::Yes);
    Convert(Clip(), output);
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(boxes.Texts()[0], kReplace);
    EXPECT_TRUE(boxes.Texts()[1].startsWith("La conversion a échoué"))
        << qPrintable(boxes.Texts()[1]);
    EXPECT_EQ(ReadAll(output), "a finished conversion");
}

// What a stopped encoder wrote replaces the output only when the prober opens it: the stand-in's
// "FLV partial" is no video.
TEST_F(Output, StopKeepsTheEarlierOutputOverAnUnreadablePartialFile)
{
    UseFakeEncoder();
    qputenv("FAKE_ENCODER_HANG", "1");
    qputenv("FAKE_ENCODER_ON_INT", "255");
    WriteFile(output, "a finished conversion");
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, form.get(), [&] {
        if (!ChildrenNamed(QStringLiteral("KWConvert.exe")).empty()) {
            stopper.stop();
            UserClick(MainUi(*form).btnConvert);
        }
    });
    stopper.start(50);
    boxes.SetAnswer(QMessageBox::Yes);
    Convert(Clip(), output);
    EXPECT_EQ(boxes.Take(),
              (QStringList { kReplace,
                             "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le "
                             "fichier existant est intact." }));
    EXPECT_EQ(ReadAll(output), "a finished conversion");
}

TEST_F(Output, EncoderWritesBesideTheOutputNeverOnIt)
{
    UseFakeEncoder();
    const QString args = dir.filePath("args.txt");
    qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(args));
    Convert(Clip(), output);
    const QStringList written = QString::fromUtf8(ReadAll(args)).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(written.isEmpty());
    const QString target = written.last().mid(5); // after "file:"
    EXPECT_NE(target, output);
    EXPECT_EQ(QFileInfo(target).absolutePath(), QFileInfo(output).absolutePath());
    EXPECT_TRUE(IsTemporaryOutputName(QFileInfo(target).fileName()));
    EXPECT_TRUE(IsStandInWholeOutput(ReadAll(output)));
}

// A file at a single video's output is replaced only once the user has said so: "Non" starts
// nothing, keeps its bytes and says so; "Oui" converts over it.
TEST_F(Output, AnExistingFileIsReplacedOnlyAfterTheQuestion)
{
    UseFakeEncoder();
    const QString args = dir.filePath("args.txt");
    qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(args));
    const QString input = dir.filePath("entrée.avi");
    WriteFile(input, "video");
    WriteFile(output, "a finished conversion");

    boxes.SetAnswer(QMessageBox::No);
    Convert(input, output);
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });
    EXPECT_FALSE(form->IsBusy());
    EXPECT_FALSE(QFileInfo::exists(args)) << "the encoder ran";
    EXPECT_EQ(ReadAll(output), "a finished conversion");
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Rien à convertir : la vidéo existe déjà.");
    EXPECT_EQ(MainUi(*form).btnConvert->text(), "Convertir maintenant");
    EXPECT_TRUE(MainUi(*form).btnConvert->isEnabled()) << "the user may answer otherwise";

    boxes.SetAnswer(QMessageBox::Yes);
    Convert(input, output);
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });
    EXPECT_TRUE(QFileInfo::exists(args));
    EXPECT_TRUE(IsStandInWholeOutput(ReadAll(output)));
    EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
        << MainUi(*form).lbStatus->text().toStdString();
}

// The save dialog asks before it takes a file that is there: the convert click does not ask again
// for that path. It asks for another path typed in the field, for a file that appeared since the
// dialog, and for the next job's output, which is the earlier job's file.
TEST_F(Output, TheSaveDialogsAnswerIsNotAskedAgain)
{
    UseFakeEncoder();
    const QString input = dir.filePath("entrée.avi");
    WriteFile(input, "video");
    WriteFile(output, "a finished conversion");
    boxes.SetAnswer(QMessageBox::No);
    MainUi(*form).edtInput->setText(input);

    form->OutputChosen(output);
    EXPECT_EQ(MainUi(*form).edtOutput->text(), output);
    EXPECT_TRUE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList()) << "asked twice";
    EXPECT_TRUE(IsStandInWholeOutput(ReadAll(output)));

    // The same path again, the file now the job's own: asked.
    MainUi(*form).edtInput->clear();
    MainUi(*form).edtInput->setText(input);
    EXPECT_FALSE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });

    // Confirmed, then the field edited to another file: asked for that one.
    const QString other = dir.filePath("autre.flv");
    WriteFile(other, "another file");
    form->OutputChosen(output);
    MainUi(*form).edtOutput->setText(other);
    EXPECT_FALSE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });
    EXPECT_EQ(ReadAll(other), "another file");

    // Chosen while nothing was there (the dialog asked nothing), the file appeared since: asked.
    const QString later = dir.filePath("plus-tard.flv");
    form->OutputChosen(later);
    WriteFile(later, "appeared");
    EXPECT_FALSE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList { kReplace });
    EXPECT_EQ(ReadAll(later), "appeared");

    // Through the dialog itself.
    form->ExecuteDialog = [&](QFileDialog &) { return QStringList { other }; };
    UserClick(MainUi(*form).btnOutput);
    EXPECT_EQ(MainUi(*form).edtOutput->text(), other);
    EXPECT_TRUE(ClickConvertAndWait(*form));
    EXPECT_EQ(boxes.Take(), QStringList());
    EXPECT_TRUE(IsStandInWholeOutput(ReadAll(other)));
}

struct RefusedOutput
{
    const char *name;
    QString (*path)(const QString &folder);
    const char *message; // UTF-8, before the path
};

class Refused : public Output, public testing::WithParamInterface<RefusedOutput>
{
};

TEST_P(Refused, BeforeTheEncoderStartsWithTheReason)
{
    UseFakeEncoder();
    const QString args = dir.filePath("args.txt");
    qputenv("FAKE_ENCODER_ARGS", QFile::encodeName(args));
    QDir(folder).mkdir("films");
    const QString path = GetParam().path(folder);
    Convert(Clip(), path);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromUtf8(GetParam().message)))
        << qPrintable(boxes.Texts()[0]);
    EXPECT_TRUE(boxes.Texts()[0].contains(QDir::cleanPath(path))) << qPrintable(boxes.Texts()[0]);
    EXPECT_FALSE(QFileInfo::exists(args)) << "the encoder ran";
    EXPECT_TRUE(MainUi(*form).btnInput->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Refused,
    testing::Values(RefusedOutput { "ExistingFolder", [](const QString &f) { return f + "/films"; },
                                    "La destination est un dossier : " },
                    RefusedOutput { "TrailingSlash", [](const QString &f) { return f + "/films/"; },
                                    "La destination est un dossier : " },
                    // Nobody, root included, makes files there.
                    RefusedOutput { "FolderWithoutFiles",
                                    [](const QString &) { return QString("/proc/film.flv"); },
                                    "Impossible de créer /proc/film.flv : " }),
    [](const auto &info) { return std::string(info.param.name); });

// A relative name means the folder the dialogs are in, and the edits then show where.
TEST_F(Output, RelativePathsResolveAgainstTheDialogsFolders)
{
    UseFakeEncoder();
    QDir(folder).mkdir("in");
    QDir(folder).mkdir("out");
    WriteFile(folder + "/in/film.avi", "video");
    form->odInput->setDirectory(folder + "/in");
    form->sdOutputInitialDir = folder + "/out";
    Convert("film.avi", "film.flv");
    EXPECT_EQ(boxes.Take(), QStringList());
    EXPECT_EQ(MainUi(*form).edtInput->text(), folder + "/in/film.avi");
    EXPECT_EQ(MainUi(*form).edtOutput->text(), folder + "/out/film.flv");
    EXPECT_TRUE(IsStandInWholeOutput(ReadAll(folder + "/out/film.flv")));
}

// A copy of the program that was killed during a job left its temporary output: the next
// start removes it, and only files it named as its own.
TEST_F(Output, NextStartRemovesWhatAKilledCopyLeft)
{
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    // A batch's jobs at once: one journal line each.
    const QString left = TemporaryOutputPath(output, "1-x");
    const QString alsoLeft = TemporaryOutputPath(dir.filePath("autre.flv"), "1-y");
    WriteFile(left, "half a film");
    WriteFile(alsoLeft, "a third of another");
    WriteFile(env.ToolDir() + "partial-" + QString::number(gone),
              (left + '\n' + alsoLeft + '\n').toUtf8());
    const QString notOurs = dir.filePath("notes.txt");
    WriteFile(notOurs, "keep");
    WriteFile(env.ToolDir() + "partial-1", notOurs.toUtf8()); // pid 1 runs: its journal stays
    WriteFile(env.ToolDir() + "partial-999999999", notOurs.toUtf8()); // names no temporary file

    form = std::make_unique<TfrmMain>();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(alsoLeft));
    EXPECT_EQ(ReadAll(notOurs), "keep");
    EXPECT_EQ(QDir(env.ToolDir()).entryList({ "partial-*" }), QStringList { "partial-1" });
    QFile::remove(env.ToolDir() + "partial-1");
}

// Jobs at once share this process's journal: each names its file, and the end of one leaves
// the others named.
TEST_F(Output, EachJobUnderWayIsNamedInTheJournal)
{
    const QString journal = env.ToolDir() + "partial-" + QString::number(getpid());
    const QString first = TemporaryOutputPath(output, "1-a"),
                  second = TemporaryOutputPath(output, "1-b");
    RecordTemporaryOutput(env.ToolDir(), first);
    RecordTemporaryOutput(env.ToolDir(), second);
    EXPECT_EQ(ReadAll(journal), (first + '\n' + second + '\n').toUtf8());
    ForgetTemporaryOutput(env.ToolDir(), first);
    EXPECT_EQ(ReadAll(journal), (second + '\n').toUtf8());
    ForgetTemporaryOutput(env.ToolDir(), second);
    EXPECT_FALSE(QFileInfo::exists(journal));
}

} // namespace
