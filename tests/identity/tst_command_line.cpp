// The program's command line: --help and --version answer as command-line programs do, without
// a display; an unknown option ends with an error (once Qt has taken its own options); arguments
// that name no file are ignored with a line on the standard error.

// First: gtest before Xlib.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "Clip.h"
#include "ProgramRun.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

class CommandLine : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const std::string &entry : folders.Environment()) {
            const size_t eq = entry.find('=');
            qputenv(entry.substr(0, eq).c_str(), QByteArray::fromStdString(entry.substr(eq + 1)));
        }
        // Without a display, as a terminal over SSH is.
        qunsetenv("DISPLAY");
        qunsetenv("QT_QPA_PLATFORM");
    }
    ProgramOutput Run(const QStringList &arguments, std::chrono::milliseconds bound = 20s)
    {
        return RunForOutput(QStringList { QStringLiteral(MOVARIN_PROGRAM) } + arguments, bound);
    }

    ProgramFolders folders;
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    for (const char *option : { "--help", "-h" }) {
        const ProgramOutput help = Run({ QString::fromLatin1(option) });
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_TRUE(help.printed.startsWith("Utilisation : movarin [OPTION]"))
            << help.printed.toStdString();
        EXPECT_TRUE(help.printed.contains("--version"));
    }
    const ProgramOutput version = Run({ QStringLiteral("--version") });
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^movarin [0-9]+\\.[0-9]+(\\.[0-9]+)?\\n$"))
                    .match(QString::fromUtf8(version.printed))
                    .hasMatch())
        << version.printed.toStdString();
}

// Told once Qt has taken its own options out, which needs a platform.
TEST_F(CommandLine, UnknownOptionIsAnError)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const ProgramOutput run = Run({ QStringLiteral("--frobnicate") });
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(QString::fromUtf8(run.printed)
                    .contains(QStringLiteral("movarin : option inconnue « --frobnicate »")))
        << run.printed.toStdString();
}

// The window starts with the videos given (several as a batch); what names no file is said on
// the standard error, and the videos are not.
TEST_F(CommandLine, ArgumentsThatAreNoFileAreIgnored)
{
    const QString first = folders.work.filePath(QStringLiteral("plage.mp4"));
    const QString second = folders.work.filePath(QStringLiteral("port.mov"));
    for (const QString &path : { first, second }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("v") == 1);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString absent = folders.work.filePath(QStringLiteral("absente.mp4"));
    // The window stays open: the run is ended at the bound.
    const ProgramOutput run = Run({ absent, first, second }, 4s);
    const QString printed = QString::fromUtf8(run.printed);
    EXPECT_TRUE(printed.contains(
        QStringLiteral("movarin : « %1 » n'est pas un fichier ; ignoré.").arg(absent)))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("« %1 »").arg(first))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("« %1 »").arg(second))) << printed.toStdString();
}

} // namespace
