// Qt and gtest before Xlib, whose macros (None, Bool, Type...) would break their headers.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UApplication.h"
#include "UMain.h"

#include <QProcess>

#include "SessionTest.h"

namespace {

// A short clip in Flash Video, as a conversion leaves it.
QString MakeClip(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QProcess::execute("ffmpeg",
                      { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                        "-t", "30", "-f", "flv", path });
    return path;
}

// Lets the window's timers run until done() holds or ten seconds have gone by.
bool PumpUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(10000);
    }
    return done();
}

// The command lines of the running players.
QStringList PlayerCommandLines()
{
    QStringList lines;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (QFile::symLinkTarget("/proc/" + pid + "/exe").section('/', -1) != "KWPlay.exe")
            continue;
        QFile f("/proc/" + pid + "/cmdline");
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll()).split(QChar(0), Qt::SkipEmptyParts).join(' ');
    }
    return lines;
}

} // namespace

class Preview : public testing::TestWithParam<WmKind>
{
protected:
    void Start(QSize screen)
    {
        StartSession(session, GetParam(), screen);
        form = std::make_unique<TfrmMain>();
    }
    void TearDown() override
    {
        if (form)
            form->close(); // stops every player by name
        form.reset();
    }
    void ShowFile(const QString &path)
    {
        form->edtOutput->setText(path);
        UserClick(form->btnShow);
    }
    // Where the player must land: where this window sits when centred on the screen.
    QPoint CentrePoint(QSize screen) const
    {
        const QSize outer = form->frameGeometry().size();
        return { (screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2 };
    }

    PrivateEnvironment env;
    XSession session;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> form;
};

TEST_P(Preview, ThePlayerCoversTheCentredWindowAndTakesTheFileName)
{
    const QSize screen(1024, 768);
    Start(screen);
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString clip = MakeClip(dir, "vacances.flv");
    form->show();
    form->move(3, 5); // moved away from the centre: the player still goes to the centre
    ShowFile(clip);
    EXPECT_TRUE(form->TimerShow->isActive());
    ASSERT_TRUE(PumpUntil([&] { return !form->TimerShow->isActive(); }));

    const TWindowHandle player = FindWindowByTitle("vacances");
    ASSERT_NE(player, 0u);
    EXPECT_EQ(FrameAfterMove(session, player, CentrePoint(screen)), CentrePoint(screen));
    // The picture has the main window's outer size, and the move did not change it.
    const QSize outer = form->frameGeometry().size();
    EXPECT_EQ(session.ClientSize(player), outer);
    const QStringList players = PlayerCommandLines();
    ASSERT_EQ(players.size(), 1);
    EXPECT_TRUE(players[0].endsWith(QStringLiteral("KWPlay.exe -window_title FFplay -x %1 -y %2 "
                                                   "file:%3")
                                        .arg(outer.width())
                                        .arg(outer.height())
                                        .arg(clip)))
        << players[0].toStdString();
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
}

TEST_P(Preview, AnyWindowTitledLikeThePlayerIsTakenAndAFailedPlayerIsWaitedOut)
{
    const QSize screen(1024, 768);
    Start(screen);
    if (HasFatalFailure() || IsSkipped())
        return;
    // A player that cannot open its file shows no window: the timer keeps looking. (The button
    // was enabled while the file existed; it was removed since.)
    const QString gone = dir.filePath("missing.flv");
    QFile(gone).open(QIODevice::WriteOnly);
    form->edtOutput->setText(gone);
    QFile::remove(gone);
    UserClick(form->btnShow);
    PumpUntil([] { return false; }); // ten seconds of ticks
    EXPECT_TRUE(form->TimerShow->isActive());

    // Another program's window with the player's title is the one taken.
    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    const Window other = session.CreateWindow(spec);
    ASSERT_TRUE(PumpUntil([&] { return !form->TimerShow->isActive(); }));
    EXPECT_EQ(FrameAfterMove(session, other, CentrePoint(screen)), CentrePoint(screen));
    ASSERT_TRUE(session.ReadText(other, "_NET_WM_NAME"));
    EXPECT_EQ(session.ReadText(other, "_NET_WM_NAME")->bytes, "missing");

    // The next player's window is placed too.
    ShowFile(MakeClip(dir, "suite.flv"));
    ASSERT_TRUE(PumpUntil([&] { return !form->TimerShow->isActive(); }));
    const TWindowHandle player = FindWindowByTitle("suite");
    ASSERT_NE(player, 0u);
    EXPECT_EQ(FrameAfterMove(session, player, CentrePoint(screen)), CentrePoint(screen));
}

TEST_P(Preview, AScreenSmallerThanTheWindowGivesNegativeCoordinates)
{
    const QSize screen(500, 300);
    Start(screen);
    if (HasFatalFailure() || IsSkipped())
        return;
    ShowFile(MakeClip(dir, "petit.flv"));
    ASSERT_TRUE(PumpUntil([&] { return !form->TimerShow->isActive(); }));
    const QPoint expected = CentrePoint(screen);
    EXPECT_LT(expected.x(), 0);
    EXPECT_LT(expected.y(), 0);
    const TWindowHandle player = FindWindowByTitle("petit");
    ASSERT_NE(player, 0u);
    EXPECT_EQ(FrameAfterMove(session, player, expected), expected);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Preview, kEveryWindowManager, WmTestName);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
