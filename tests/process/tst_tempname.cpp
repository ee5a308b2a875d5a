// The temporary output's name beside a legal output of any length: it fits in a folder entry,
// says whose it is and keeps the start of the output's name.

#include "UOutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct TNameCase
{
    const char *label;
    const char *unit; // repeated to make the name, UTF-8
    int bytes; // the output name's length in bytes, its extension ".mp4" included
};

// The output's name of exactly c.bytes bytes: units, then ASCII filling, then ".mp4".
QString OutputName(const TNameCase &c)
{
    QByteArray name;
    const QByteArray unit(c.unit);
    while (name.size() + unit.size() <= c.bytes - 4)
        name += unit;
    while (name.size() < c.bytes - 4)
        name += 'x';
    return QString::fromUtf8(name + ".mp4");
}

class TemporaryName : public testing::TestWithParam<TNameCase>
{
};

TEST_P(TemporaryName, FitsAFolderEntryAndCanBeMade)
{
    const TNameCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = OutputName(c);
    ASSERT_EQ(QFile::encodeName(name).size(), c.bytes);
    const QString output = dir.filePath(name);
    for (const QString &tag : { QStringLiteral("4194303-1z141z3"), QStringLiteral("1-a") }) {
        const QString temporary = TemporaryOutputPath(output, tag);
        const QString entry = QFileInfo(temporary).fileName();
        const QByteArray bytes = QFile::encodeName(entry);
        EXPECT_EQ(QFileInfo(temporary).absolutePath(), dir.path());
        EXPECT_LE(bytes.size(), NAME_MAX) << entry.toStdString();
        EXPECT_TRUE(IsTemporaryOutputName(entry)) << entry.toStdString();
        EXPECT_TRUE(entry.endsWith(QStringLiteral(".movarin-") + tag + QStringLiteral(".part")));
        // Whole characters of the output's start: it decodes as it was made.
        EXPECT_EQ(QFile::decodeName(bytes), entry);
        EXPECT_FALSE(entry.contains(QChar::ReplacementCharacter));
        const QString copied = entry.mid(1, entry.indexOf(QStringLiteral(".movarin-")) - 1);
        EXPECT_TRUE(name.startsWith(copied));
        // As much of the name as fits: one character more would not.
        if (copied != name) {
            const QString longer
                = name.left(copied.size() + (name.at(copied.size()).isHighSurrogate() ? 2 : 1));
            EXPECT_GT(QFile::encodeName(QLatin1Char('.') + longer + QStringLiteral(".movarin-")
                                        + tag + QStringLiteral(".part"))
                          .size(),
                      NAME_MAX);
        }
        EXPECT_GE(copied.size(), 8);
        // The job makes it with O_EXCL: a name too long would fail here.
        const int fd = ::open(QFile::encodeName(temporary).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << entry.toStdString() << ": " << std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
            QFile::remove(temporary);
        }
    }
}

// Names as long as the system allows, in scripts of one to four bytes a character.
const TNameCase kNames[] = {
    { "Ascii239", "a", 239 },
    { "Ascii255", "a", 255 },
    { "Accents239", "\xc3\xa9", 239 },
    { "Accents255", "\xc3\xa9", 255 },
    { "Kanji239", "\xe6\x97\xa5", 239 },
    { "Kanji255", "\xe6\x97\xa5", 255 },
    { "Emoji239", "\xf0\x9f\x8e\xac", 239 },
    { "Emoji255", "\xf0\x9f\x8e\xac", 255 },
    { "Mixed255", "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x8e\xac", 255 },
};

INSTANTIATE_TEST_SUITE_P(Lengths, TemporaryName, testing::ValuesIn(kNames),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(TemporaryNameShort, IsTheOutputsWholeName)
{
    EXPECT_EQ(TemporaryOutputPath(QStringLiteral("/films/ma vidéo.mp4"), QStringLiteral("12-ab")),
              QStringLiteral("/films/.ma vidéo.mp4.movarin-12-ab.part"));
    // The longest name that is copied whole: 255 bytes with the marks.
    const QString longest(255 - 15 - 5, QLatin1Char('b'));
    EXPECT_EQ(TemporaryOutputPath(QStringLiteral("/f/") + longest, QStringLiteral("12-ab")),
              QStringLiteral("/f/.") + longest + QStringLiteral(".movarin-12-ab.part"));
    EXPECT_EQ(TemporaryOutputPath(QStringLiteral("/f/") + longest + 'c', QStringLiteral("12-ab")),
              QStringLiteral("/f/.") + longest + QStringLiteral(".movarin-12-ab.part"));
}

// A kept partial video goes beside the output under its own name, never over it; the name fits
// in a folder entry whatever the output's length, and keeps its extension.
TEST(PartialName, BesideTheOutputWithItsExtension)
{
    const struct
    {
        const char *output, *partial;
    } cases[] = {
        { "/films/clip.mp4", "/films/clip (partielle).mp4" },
        { "/films/ma vidéo.de.plage.webm", "/films/ma vidéo.de.plage (partielle).webm" },
        { "/films/sans extension", "/films/sans extension (partielle)" },
        { "/films/.cachée", "/films/.cachée (partielle)" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PartialOutputPath(QString::fromUtf8(c.output)), QString::fromUtf8(c.partial))
            << c.output;
    for (const TNameCase &c : kNames) {
        const QString output = QStringLiteral("/f/") + OutputName(c);
        const QString name = QFileInfo(PartialOutputPath(output)).fileName();
        EXPECT_LE(QFile::encodeName(name).size(), NAME_MAX) << c.label;
        EXPECT_TRUE(name.endsWith(QStringLiteral(" (partielle).mp4"))) << c.label;
        EXPECT_EQ(QString::fromUtf8(QFile::encodeName(name)), name) << c.label; // whole characters
        EXPECT_NE(PartialOutputPath(output), output);
    }
}

// Two passes keep their log beside the temporary file, named after its tag alone: short enough
// for the encoder's own endings whatever the output's length.
TEST(PassLogName, BesideTheTemporaryFileByItsTag)
{
    EXPECT_EQ(PassLogPath(QStringLiteral("/films/.ma vidéo.mp4.movarin-12-ab.part")),
              QStringLiteral("/films/.movarin-12-ab.passe"));
    for (const TNameCase &c : kNames) {
        const QString temporary
            = TemporaryOutputPath(QStringLiteral("/f/") + OutputName(c), QStringLiteral("12-ab"));
        const QString log = PassLogPath(temporary);
        EXPECT_EQ(log, QStringLiteral("/f/.movarin-12-ab.passe")) << c.label;
        EXPECT_LE(QFile::encodeName(QFileInfo(log).fileName() + "-0.log.mbtree.temp").size(),
                  NAME_MAX);
    }
    EXPECT_EQ(PassLogPath(QStringLiteral("/films/clip.mp4")), QString());
}

} // namespace
