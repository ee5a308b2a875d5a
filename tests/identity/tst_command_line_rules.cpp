#include "UCommandLine.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, FilesOptionsAndTheRest)
{
    const QSet<QString> files = { "/v/plage.mp4", "/v/port.mov", "-vidéo.mp4" };
    const auto exists = [&](const QString &path) { return files.contains(path); };

    TCommandLine line = ParseCommandLine({ "/v/plage.mp4", "/absent.mp4", "/v/port.mov" }, exists);
    EXPECT_EQ(line.files, QStringList({ "/v/plage.mp4", "/v/port.mov" }));
    EXPECT_EQ(line.ignored, QStringList({ "/absent.mp4" }));
    EXPECT_FALSE(line.help || line.version);
    EXPECT_TRUE(line.unknownOption.isEmpty());

    EXPECT_TRUE(ParseCommandLine({ "--help" }, exists).help);
    EXPECT_TRUE(ParseCommandLine({ "-h", "/v/plage.mp4" }, exists).help);
    EXPECT_TRUE(ParseCommandLine({ "--version" }, exists).version);
    EXPECT_EQ(ParseCommandLine({ "--frobnicate", "-x" }, exists).unknownOption,
              QStringLiteral("--frobnicate"));
    // After "--" a name that starts with '-' is a file; a lone "-" is a name too.
    line = ParseCommandLine({ "--", "-vidéo.mp4", "--help" }, exists);
    EXPECT_EQ(line.files, QStringList({ "-vidéo.mp4" }));
    EXPECT_EQ(line.ignored, QStringList({ "--help" }));
    EXPECT_FALSE(line.help);
    EXPECT_EQ(ParseCommandLine({ "-" }, exists).ignored, QStringList({ "-" }));
    EXPECT_TRUE(CommandLineUsage(QStringLiteral("movarin"))
                    .startsWith(QStringLiteral("Utilisation : movarin [OPTION]… [VIDÉO]…\n")));
}

} // namespace
