#include "UDrop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

static void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << list.join(QStringLiteral(" | ")).toStdString();
}

namespace {

// A folder with a video, a second file, a sub-folder, links to a file and to a folder, and a
// name that needs escaping in a URL.
class DropFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString &name : { QStringLiteral("clip.avi"), QStringLiteral("deux.mp4"),
                                     QStringLiteral("été #1 ?%.mov") }) {
            QFile f(Path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
            f.write("x");
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dossier")));
        ASSERT_TRUE(QFile::link(Path("clip.avi"), Path("lien.avi")));
        ASSERT_TRUE(QFile::link(Path("dossier"), Path("lien-dossier")));
    }

    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QUrl Url(const QString &name) const { return QUrl::fromLocalFile(Path(name)); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DropFolder, LocalFilesAreTakenInOrder)
{
    struct
    {
        QList<QUrl> urls;
        QStringList expected;
    } cases[] = {
        { { Url("clip.avi") }, { Path("clip.avi") } },
        { { Url("été #1 ?%.mov") }, { Path("été #1 ?%.mov") } },
        { { Url("lien.avi") }, { Path("lien.avi") } }, // a link to a file is that file
        // As file managers write it with a host.
        { { QUrl(QStringLiteral("file://localhost")
                 + QUrl::fromLocalFile(Path("clip.avi")).path(QUrl::FullyEncoded)) },
          { Path("clip.avi") } },
        // Several files are a batch, in the drop's order.
        { { Url("deux.mp4"), Url("clip.avi"), Url("été #1 ?%.mov") },
          { Path("deux.mp4"), Path("clip.avi"), Path("été #1 ?%.mov") } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DroppedInputs(c.urls), c.expected) << c.urls.front().toString().toStdString();
}

// One URL that is no local file refuses the whole drop: a batch is never a part of what was
// dropped.
TEST_F(DropFolder, AnythingElseIsRefused)
{
    const QList<QUrl> cases[] = {
        {},
        { Url("dossier") }, // a folder
        { Url("lien-dossier") }, // a link to a folder
        { Url("absent.avi") }, // no such file
        { Url("clip.avi"), Url("absent.avi") },
        { Url("clip.avi"), Url("dossier") },
        { QUrl(QStringLiteral("https://example.org/clip.avi")) }, // remote
        { Url("clip.avi"), QUrl(QStringLiteral("https://example.org/clip.avi")) },
        { QUrl(QStringLiteral("sftp://host") + Path("clip.avi")) },
        { QUrl(QStringLiteral("file://otherhost") + Path("clip.avi")) }, // on another machine
        { QUrl() },
        { QUrl(Path("clip.avi")) }, // a bare path is no file URL
    };
    for (const QList<QUrl> &urls : cases) {
        QStringList shown;
        for (const QUrl &url : urls)
            shown << url.toString();
        EXPECT_EQ(DroppedInputs(urls), QStringList()) << shown.join(' ').toStdString();
    }
}
