// The three output formats written by the real encoder through the main window, and read back
// by the real prober.
#include "BoxWatcher.h"
#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "UJobProgress.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using F = TOutputFormat;

// A 2 s clip (test picture and tone) made once; the outputs are scaled away from its size and
// frame rate.
QString ClipPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString clip = dir.filePath("clip.mp4");
        ClipOptions options;
        options.size = QSize(320, 240);
        options.frameRate = 25;
        options.soundRate = 44100;
        return MakeClip(clip, options) ? clip : QString();
    }();
    return path;
}

using Stream = QMap<QString, QString>;

// The streams of a file as the prober reads them, one map of entry to value each.
QList<Stream> StreamsOf(const QString &path)
{
    QList<Stream> streams;
    const QString report = ProbeStreams(
        path, "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate");
    for (const QString &line : report.split('\n', Qt::SkipEmptyParts)) {
        Stream stream;
        for (const QString &field : line.split('|'))
            stream.insert(field.section('=', 0, 0), field.section('=', 1));
        streams << stream;
    }
    return streams;
}

Stream StreamOfType(const QList<Stream> &streams, const char *type)
{
    for (const Stream &stream : streams)
        if (stream.value("codec_type") == type)
            return stream;
    return {};
}

// The types of an ISO media file's top-level boxes, in file order.
QStringList TopLevelBoxes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList types;
    qint64 at = 0;
    const qint64 end = file.size();
    while (at + 8 <= end && file.seek(at)) {
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        qint64 size = qFromBigEndian<quint32>(header.constData());
        types << QString::fromLatin1(header.mid(4, 4));
        if (size == 1 && header.size() == 16)
            size = qint64(qFromBigEndian<quint64>(header.constData() + 8));
        else if (size == 0)
            size = end - at; // runs to the end of the file
        if (size < 8)
            break;
        at += size;
    }
    return types;
}

const char *NameOf(F format)
{
    return format == F::FLV ? "FLV" : format == F::MP4 ? "MP4" : "WebM";
}

} // namespace

class Formats : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ClipPath().isEmpty()) << "the clip could not be made";
        form = std::make_unique<TfrmMain>();
        form->Links.ConversionSettings = [this] { return settings; };
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(CountProcessesNamed("KWConvert.exe"), 0);
    }
    // Converts input (the clip by default) to output as a user does, waiting at most
    // boundSeconds for the job's report; an earlier file at output is replaced ("Oui"). Returns
    // the boxes the job showed; a job that did not report in time fails the test.
    QStringList Convert(const QString &output, int boundSeconds = 120, QString input = {})
    {
        BoxWatcher boxes;
        boxes.SetAnswer(QMessageBox::Yes);
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(input.isEmpty() ? ClipPath() : input);
        MainUi(*form).edtOutput->setText(output);
        const bool earlier = QFileInfo::exists(output);
        EXPECT_TRUE(ClickConvertAndWait(*form, boundSeconds * 1000));
        QStringList texts = boxes.Texts();
        if (earlier && !texts.isEmpty() && texts.first() == "Remplacer la vidéo existante ?")
            texts.removeFirst();
        else if (earlier)
            ADD_FAILURE() << "no question before replacing " << output.toStdString();
        return texts;
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    TConversionSettings settings;
    std::unique_ptr<TfrmMain> form;
};

struct CodecRow
{
    F format;
    const char *video, *audio, *sampleRate, *pixelFormat, *container;
};

// The 320 x 240 clip at 25 images/s fits the 900 x 500 box and is under the ceiling of 30: it
// keeps its size and rate.
TEST_F(Formats, EachFormatGivesItsCodecsAtTheInputsSizeAndRate)
{
    const CodecRow rows[] = {
        { F::FLV, "flv1", "mp3", "44100", "yuv420p", "flv" },
        { F::MP4, "h264", "aac", "44100", "yuv420p", "mov,mp4,m4a,3gp,3g2,mj2" },
        // Opus always decodes at 48 kHz.
        { F::WEBM, "vp9", "opus", "48000", "yuv420p", "matroska,webm" },
    };
    for (const CodecRow &row : rows) {
        SCOPED_TRACE(NameOf(row.format));
        settings = TConversionSettings();
        settings.Format = row.format;
        const QString output = dir.filePath(QString("clip") + FormatExtension(row.format));
        EXPECT_EQ(Convert(output), QStringList());
        EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
            << MainUi(*form).lbStatus->text().toStdString();
        const QList<Stream> streams = StreamsOf(output);
        const Stream video = StreamOfType(streams, "video"), audio = StreamOfType(streams, "audio");
        EXPECT_EQ(video.value("codec_name"), row.video);
        EXPECT_EQ(video.value("width"), "320");
        EXPECT_EQ(video.value("height"), "240");
        EXPECT_EQ(video.value("r_frame_rate"), "25/1");
        EXPECT_EQ(video.value("pix_fmt"), row.pixelFormat);
        EXPECT_EQ(audio.value("codec_name"), row.audio);
        EXPECT_EQ(audio.value("sample_rate"), row.sampleRate);
        EXPECT_EQ(ProbeStreams(output, "format=format_name").trimmed(),
                  QString("format_name=") + row.container);
    }
}

// The index (moov) before the data (mdat): a page plays the file while it downloads.
TEST_F(Formats, Mp4HasItsIndexBeforeItsData)
{
    settings.Format = F::MP4;
    const QString output = dir.filePath("web.mp4");
    EXPECT_EQ(Convert(output), QStringList());
    const QStringList boxes = TopLevelBoxes(output);
    ASSERT_TRUE(boxes.contains("moov")) << boxes.join(' ').toStdString();
    ASSERT_TRUE(boxes.contains("mdat")) << boxes.join(' ').toStdString();
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat")) << boxes.join(' ').toStdString();
    EXPECT_EQ(boxes.value(0), "ftyp");
}

// Every sound rate of the list ends well in MP4 and WebM, mapped to a rate their codec takes;
// FLV keeps its command line, which only 44.1 and 48 kHz get through.
TEST_F(Formats, EverySoundRateEndsWellInEachFormatThatTakesIt)
{
    const struct
    {
        const char *rate, *aac;
    } rates[] = {
        { "32", "32000" },  { "44.1", "44100" }, { "48", "48000" },  { "56", "64000" },
        { "64", "64000" },  { "80", "88200" },   { "96", "96000" },  { "112", "96000" },
        { "128", "96000" }, { "160", "96000" },  { "192", "96000" }, { "224", "96000" },
        { "256", "96000" }, { "320", "96000" },  { "384", "96000" },
    };
    settings.Width = 160; // small pictures: the sound is what this is about
    settings.Height = 120;
    for (const auto &rate : rates) {
        for (F format : AllOutputFormats()) {
            const bool flvTakesIt = rate.rate == QString("44.1") || rate.rate == QString("48");
            if (format == F::FLV && !flvTakesIt)
                continue;
            SCOPED_TRACE(std::string(NameOf(format)) + " at " + rate.rate);
            settings.SoundRate = rate.rate;
            settings.Format = format;
            EXPECT_EQ(SettingsProblem(settings), "");
            const QString output = dir.filePath(QString("sound") + FormatExtension(format));
            EXPECT_EQ(Convert(output), QStringList());
            EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
                << MainUi(*form).lbStatus->text().toStdString();
            const QList<Stream> streams = StreamsOf(output);
            EXPECT_FALSE(StreamOfType(streams, "video").isEmpty());
            // Opus always decodes at 48 kHz.
            const QString expected = format == F::MP4   ? rate.aac
                : format == F::WEBM || format == F::AV1 ? "48000"
                : rate.rate == QString("48")            ? "48000"
                                                        : "44100";
            EXPECT_EQ(StreamOfType(streams, "audio").value("sample_rate"), expected);
        }
    }
}

struct SizeRow
{
    F format;
    int width, height;
    const char *frameRate, *bitRate, *soundRate;
    const char *expectedWidth, *expectedHeight;
};

// With the exact size, odd sizes become the even size next above them for the 4:2:0 codecs; the
// settings at the ends of what the settings check lets through all convert.
TEST_F(Formats, SizesAtTheEdgesConvert)
{
    const int max = kMaxPictureSide;
    const QByteArray maxText = QByteArray::number(max);
    const SizeRow rows[] = {
        { F::MP4, 901, 501, "30", "800", "44.1", "902", "502" },
        { F::WEBM, 901, 501, "30", "800", "44.1", "902", "502" },
        { F::FLV, 901, 501, "30", "800", "44.1", "901", "501" },
        { F::FLV, 1, 1, "10", "100", "48", "1", "1" },
        { F::MP4, 1, 1, "10", "100", "32", "2", "2" },
        { F::WEBM, 1, 1, "10", "100", "32", "2", "2" },
        { F::FLV, max, 1, "30", "2376", "44.1", maxText.constData(), "1" },
        { F::MP4, max, 1, "30", "2376", "384", maxText.constData(), "2" },
        { F::WEBM, 1, max, "30", "2376", "384", "2", maxText.constData() },
        { F::FLV, 1, max, "23.97", "100", "48", "1", maxText.constData() },
        { F::MP4, 1, max, "23.97", "100", "32", "2", maxText.constData() },
        { F::WEBM, max, 1, "29.97", "100", "32", maxText.constData(), "2" },
        // The largest picture, at the lowest frame rate of the list to keep it short.
        { F::FLV, max, max, "10", "2376", "44.1", maxText.constData(), maxText.constData() },
        { F::MP4, max, max, "10", "2376", "44.1", maxText.constData(), maxText.constData() },
        { F::WEBM, max, max, "10", "2376", "44.1", maxText.constData(), maxText.constData() },
    };
    for (const SizeRow &row : rows) {
        SCOPED_TRACE(QString("%1 %2x%3 at %4")
                         .arg(NameOf(row.format))
                         .arg(row.width)
                         .arg(row.height)
                         .arg(row.frameRate)
                         .toStdString());
        settings = { row.frameRate, row.soundRate, row.bitRate, row.width, row.height, row.format };
        settings.ExactSize = true;
        EXPECT_EQ(SettingsProblem(settings), "");
        const QString output = dir.filePath(QString("size") + FormatExtension(row.format));
        EXPECT_EQ(Convert(output, 300), QStringList());
        EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
            << MainUi(*form).lbStatus->text().toStdString();
        const Stream video = StreamOfType(StreamsOf(output), "video");
        EXPECT_EQ(video.value("width"), row.expectedWidth);
        EXPECT_EQ(video.value("height"), row.expectedHeight);
        QFile::remove(output); // the large ones take room
    }
}

// A stop asks the real encoder to finish its file: what it wrote is kept beside the output under
// its own name, the box says how long it is and where, and the prober reads it to its end. An
// earlier file at the output stays as it was.
TEST_F(Formats, AStoppedJobKeepsACompletePartialVideo)
{
    static QTemporaryDir clipDir;
    const QString longClip = clipDir.filePath("long.mp4");
    ClipOptions clipOptions;
    clipOptions.seconds = "60";
    clipOptions.size = QSize(320, 240);
    ASSERT_TRUE(MakeClip(longClip, clipOptions));
    for (F format : AllOutputFormats()) {
        SCOPED_TRACE(NameOf(format));
        settings = TConversionSettings();
        settings.Format = format;
        settings.Width = 320;
        settings.Height = 240;
        const QString output = dir.filePath(QString("stopped") + FormatExtension(format));
        QFile earlier(output);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        // The stop comes once the encoder has converted a second of the clip.
        QTimer stopper;
        QObject::connect(&stopper, &QTimer::timeout, form.get(), [&] {
            const std::optional<double> done = form->Queue.Job().Progress().ConvertedSeconds();
            if (form->Converting() && done && *done >= 1.0) {
                stopper.stop();
                UserClick(MainUi(*form).btnConvert);
                EXPECT_EQ(MainUi(*form).lbStatus->text(), "Arrêt en cours…");
            }
        });
        stopper.start(10);
        const QStringList boxes = Convert(output, 120, longClip);
        const QString partial
            = dir.filePath(QString("stopped (partielle)") + FormatExtension(format));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Arrêt par utilisateur\nLa vidéo partielle (0:"))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].endsWith(") est gardée : " + QFileInfo(partial).fileName()))
            << boxes[0].toStdString();
        // Read to its end: every packet of the video decodes, and the file has a length.
        const QString frames = ProbeStreams(partial, "stream=codec_type,nb_read_frames", true)
                                   .split('\n')
                                   .filter("codec_type=video")
                                   .value(0);
        EXPECT_TRUE(frames.contains("nb_read_frames=")) << frames.toStdString();
        EXPECT_GT(frames.section("nb_read_frames=", 1).toInt(), 10) << frames.toStdString();
        QFile kept(output);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
        EXPECT_TRUE(
            QDir(dir.path()).entryList({ ".*.part" }, QDir::Hidden | QDir::Files).isEmpty());
    }
}
