// Files dropped on the main window: local files while no job runs are taken as the open dialog
// takes them (several as a batch); anything else is refused and changes nothing.
#include "MainUi.h"
#include "ProcessTable.h"
#include "WindowJob.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kEarlierInput = QStringLiteral("/videos/avant.avi");
const QString kEarlierOutput = QStringLiteral("/videos/avant.flv");

// What the window answered to each event of one drag and drop.
struct DropAnswer
{
    bool enter = false, move = false, drop = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends a drag's enter, a move and the drop to the window, as the platform delivers them. The
// enter starts with the opposite of what the window is expected to answer, so that a handler
// that leaves it alone shows; Qt hands the move and the drop only to a widget that took the
// enter, and they start refused.
DropAnswer SendDrop(QWidget &window, const QList<QUrl> &urls, bool expectAccepted)
{
    QMimeData data;
    if (urls.isEmpty())
        data.setText(QStringLiteral("du texte"));
    else
        data.setUrls(urls);
    const QPoint at(window.width() / 2, window.height() / 2);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DropAnswer answer;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(!expectAccepted);
    QCoreApplication::sendEvent(&window, &enter);
    answer.enter = enter.isAccepted();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(&window, &move);
    answer.move = move.isAccepted();
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(&window, &drop);
    answer.drop = drop.isAccepted();
    answer.action = drop.dropAction();
    return answer;
}

class WindowDrop : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(window.Start(5000), QString());
        // A folder of the test's own for the proposed outputs, as the store would give it.
        outputs = window.Folder() + QStringLiteral("/sorties");
        ASSERT_TRUE(QDir().mkpath(outputs));
        window.Form().sdOutputInitialDir = outputs;
        video = window.Folder() + QStringLiteral("/ma vidéo.mov");
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'm'));
    }
    void TearDown() override
    {
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 0u);
    }
    void ShowEarlierPaths()
    {
        MainUi(window.Form()).edtInput->setText(kEarlierInput);
        MainUi(window.Form()).edtOutput->setText(kEarlierOutput);
    }

    StandInWindow window;
    QString outputs;
    QString video;
};

struct TakenCase
{
    const char *name;
    TOutputFormat format;
    const char *extension;
    bool localhost; // "file://localhost/..." rather than "file:///..."
};

class DropTaken : public WindowDrop, public testing::WithParamInterface<TakenCase>
{
};

TEST_P(DropTaken, AsTheOpenDialogTakesIt)
{
    const TakenCase &c = GetParam();
    TfrmMain &form = window.Form();
    form.Links.ConversionSettings = [&c] {
        TConversionSettings settings;
        settings.Format = c.format;
        return settings;
    };
    // The open dialog's choice of the same file, for comparison.
    form.ExecuteDialog = [this](QFileDialog &) { return QStringList { video }; };
    ShowEarlierPaths();
    UserClick(MainUi(form).btnInput);
    const QString dialogInput = MainUi(form).edtInput->text();
    const QString dialogOutput = MainUi(form).edtOutput->text();
    ASSERT_EQ(dialogInput, video);

    ShowEarlierPaths();
    QUrl url = QUrl::fromLocalFile(video);
    if (c.localhost)
        url.setHost(QStringLiteral("localhost"));
    const DropAnswer answer = SendDrop(form, { url }, true);
    EXPECT_TRUE(answer.enter);
    EXPECT_TRUE(answer.move);
    EXPECT_TRUE(answer.drop);
    EXPECT_EQ(answer.action, Qt::CopyAction);
    EXPECT_EQ(MainUi(form).edtInput->text(), dialogInput);
    EXPECT_EQ(MainUi(form).edtOutput->text(), dialogOutput);
    EXPECT_EQ(MainUi(form).edtOutput->text(),
              outputs + QStringLiteral("/ma vidéo") + QString::fromLatin1(c.extension));
    EXPECT_TRUE(MainUi(form).btnConvert->isEnabled());
    EXPECT_EQ(window.Boxes().Take(), QStringList());
}

const TakenCase kTakenCases[] = {
    { "DefaultFormat", TOutputFormat::FLV, ".flv", false },
    { "Mp4", TOutputFormat::MP4, ".mp4", false },
    { "WebmFromLocalhost", TOutputFormat::WEBM, ".webm", true },
};

INSTANTIATE_TEST_SUITE_P(Formats, DropTaken, testing::ValuesIn(kTakenCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char *name;
    // URLs, "%1" standing for the test's folder; none: a drag of plain text.
    std::vector<const char *> urls;
};

class DropRefused : public WindowDrop, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(DropRefused, ChangesNothing)
{
    TfrmMain &form = window.Form();
    ShowEarlierPaths();
    QList<QUrl> urls;
    for (const char *text : GetParam().urls) {
        const QString url = QString::fromUtf8(text);
        urls << (url.startsWith(QStringLiteral("%1"))
                     ? QUrl::fromLocalFile(url.arg(window.Folder()))
                     : QUrl(url.arg(window.Folder())));
    }
    const DropAnswer answer = SendDrop(form, urls, false);
    EXPECT_FALSE(answer.enter);
    EXPECT_FALSE(answer.move);
    EXPECT_FALSE(answer.drop);
    EXPECT_EQ(MainUi(form).edtInput->text(), kEarlierInput);
    EXPECT_EQ(MainUi(form).edtOutput->text(), kEarlierOutput);
    EXPECT_EQ(window.Boxes().Take(), QStringList());
}

const RefusedCase kRefusedCases[] = {
    { "FileAndMissingFile", { "%1/ma vidéo.mov", "%1/absente.avi" } },
    { "FileAndFolder", { "%1/ma vidéo.mov", "%1/sorties" } },
    { "FileAndRemoteUrl", { "%1/ma vidéo.mov", "https://example.org/b.mov" } },
    { "Folder", { "%1/sorties" } },
    { "RemoteUrl", { "https://example.org/ma%20vid%C3%A9o.mov" } },
    { "FileOnAnotherHost", { "file://autre-machine%1/ma vidéo.mov" } },
    { "MissingFile", { "%1/absente.avi" } },
    { "PlainText", {} },
};

INSTANTIATE_TEST_SUITE_P(Drops, DropRefused, testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Several files make a batch: the field names them, the output is the stored folder; the same
// file twice is one video.
TEST_F(WindowDrop, SeveralFilesMakeABatch)
{
    TfrmMain &form = window.Form();
    const QString second = window.Folder() + QStringLiteral("/entrée.avi");
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("v") == 1);
    ShowEarlierPaths();
    const DropAnswer answer
        = SendDrop(form, { QUrl::fromLocalFile(video), QUrl::fromLocalFile(second) }, true);
    EXPECT_TRUE(answer.enter);
    EXPECT_TRUE(answer.drop);
    EXPECT_TRUE(form.HoldsBatch());
    EXPECT_EQ(form.BatchInputs(), (QStringList { video, second }));
    EXPECT_EQ(MainUi(form).edtInput->text(), QStringLiteral("2 vidéos : ma vidéo.mov, entrée.avi"));
    EXPECT_TRUE(MainUi(form).edtInput->isReadOnly());
    EXPECT_EQ(MainUi(form).edtOutput->text(), outputs);

    SendDrop(form, { QUrl::fromLocalFile(video), QUrl::fromLocalFile(video) }, true);
    EXPECT_FALSE(form.HoldsBatch());
    EXPECT_FALSE(MainUi(form).edtInput->isReadOnly());
    EXPECT_EQ(MainUi(form).edtInput->text(), video);
    EXPECT_EQ(MainUi(form).edtOutput->text(), outputs + QStringLiteral("/ma vidéo.flv"));
    EXPECT_EQ(window.Boxes().Take(), QStringList());
}

// A drop while the encoder runs is refused; the same drop once the job has ended is taken.
TEST_F(WindowDrop, DuringAJobIsRefused)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    TfrmMain &form = window.Form();
    EncoderWatchdog watchdog(std::chrono::seconds(15));
    DropAnswer during;
    bool running = false;
    QString inputDuring, outputDuring;
    QTimer::singleShot(300, &form, [&] {
        running = form.Queue.Job().IsActive();
        during = SendDrop(form, { QUrl::fromLocalFile(video) }, false);
        // Read before the stop: what the drop did, not what the job's end leaves.
        inputDuring = MainUi(form).edtInput->text();
        outputDuring = MainUi(form).edtOutput->text();
        UserClick(MainUi(form).btnConvert);
    });
    window.Convert();
    EXPECT_FALSE(watchdog.Fired()) << "the job did not stop";
    ASSERT_TRUE(running);
    EXPECT_FALSE(during.enter);
    EXPECT_FALSE(during.move);
    EXPECT_FALSE(during.drop);
    EXPECT_EQ(inputDuring, window.Input());
    EXPECT_EQ(outputDuring, window.Output());
    EXPECT_EQ(MainUi(form).edtInput->text(), window.Input());
    EXPECT_EQ(MainUi(form).edtOutput->text(), window.Output());
    EXPECT_EQ(window.Boxes().Take(),
              QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." });

    const DropAnswer after = SendDrop(form, { QUrl::fromLocalFile(video) }, true);
    EXPECT_TRUE(after.drop);
    EXPECT_EQ(MainUi(form).edtInput->text(), video);
    EXPECT_EQ(MainUi(form).edtOutput->text(), outputs + QStringLiteral("/ma vidéo.flv"));
}

} // namespace
