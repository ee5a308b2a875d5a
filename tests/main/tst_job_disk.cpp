// A disk that fills while the job writes, in each format: a real full disk (a small tmpfs, which
// only root may mount) and the real encoder and prober. The earlier output stays byte for byte,
// nothing is left beside it, and the end says in French that the disk is full and how much the
// job needs.

#include "ChildProcess.h"
#include "Clip.h"
#include "RealJob.h"
#include "SmallDisk.h"
#include "UFormats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class DiskFills : public testing::TestWithParam<TOutputFormat>
{
};

TEST_P(DiskFills, TheEarlierOutputStaysAndTheEndSaysWhatIsNeeded)
{
    const TOutputFormat format = GetParam();
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a small disk";
    QTemporaryDir inputs;
    ASSERT_TRUE(inputs.isValid());
    const QString input = inputs.filePath(QStringLiteral("clip.mkv"));
    ClipOptions clip;
    clip.seconds = QStringLiteral("3");
    clip.size = QSize(320, 240);
    clip.motion = ClipMotion::Noisy; // nothing the encoder can make small
    clip.videoCodec = QStringLiteral("ffv1");
    ASSERT_TRUE(MakeClip(input, clip));

    SmallDisk disk("96k");
    ASSERT_TRUE(disk.Mounted()) << "the tmpfs could not be mounted";
    const QString output = disk.FilePath(QStringLiteral("sortie") + FormatExtension(format));
    const QByteArray earlier = "earlier output, whole";
    {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }

    TJobSpec spec = RealToolsSpec(input, output, format, inputs.path());
    spec.settings.BitRate = QStringLiteral("2000");
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 120s);
    ASSERT_TRUE(report.has_value()) << "no end within 120 s";

    EXPECT_TRUE(
        report->error.startsWith(QStringLiteral("Plus de place sur le disque : il faut environ ")))
        << report->error.toStdString();
    EXPECT_TRUE(report->error.endsWith(QStringLiteral(" dans ") + disk.Path() + "."))
        << report->error.toStdString();
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList { QFileInfo(output).fileName() });
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskFills,
                         testing::Values(TOutputFormat::FLV, TOutputFormat::MP4,
                                         TOutputFormat::WEBM, TOutputFormat::AV1),
                         [](const auto &info) {
                             return FormatStoreText(info.param).toStdString();
                         });

} // namespace
