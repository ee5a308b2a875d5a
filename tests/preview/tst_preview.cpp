// Qt and gtest before Xlib, whose macros (None, Bool, Type...) would break their headers.
#include <gtest/gtest.h>

#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "UMain.h"
#include "UScreen.h"

#include "WindowTest.h"
#include <QDir>
#include <QTest>

#include "SessionTest.h"

namespace {

// A short clip in Flash Video, as a conversion leaves it; long enough to play through a test.
QString MakeFlashClip(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    ClipOptions options;
    options.seconds = QStringLiteral("30");
    options.soundRate = 0;
    options.format = QStringLiteral("flv");
    EXPECT_TRUE(MakeClip(path, options)) << name.toStdString();
    return path;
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
        // A player that outlived the window would take the next test's window title.
        EXPECT_TRUE(StopProcessesNamed(QStringLiteral("KWPlay.exe")));
    }
    void ShowFile(const QString &path)
    {
        MainUi(*form).edtOutput->setText(path);
        UserClick(MainUi(*form).btnShow);
    }
    // Where the player must land: where this window sits when centred, on the same screen area
    // and with the same frame as the window centres itself with.
    QPoint CentrePoint() const
    {
        return CentredCorner(CentringArea(form.get()), form->frameGeometry().size());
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
    const QString clip = MakeFlashClip(dir, "vacances.flv");
    form->show();
    form->move(3, 5); // moved away from the centre: the player still goes to the centre
    ShowFile(clip);
    EXPECT_TRUE(form->Preview.TimerShow->isActive());
    ASSERT_TRUE(PumpUntil([&] { return !form->Preview.TimerShow->isActive(); }));

    const TWindowHandle player = FindWindowByTitle("vacances");
    ASSERT_NE(player, 0u);
    EXPECT_EQ(FrameAfterMove(session, player, CentrePoint()), CentrePoint());
    // The picture has the main window's outer size, and the move did not change it.
    const QSize outer = form->frameGeometry().size();
    EXPECT_EQ(session.ClientSize(player), outer);
    const QStringList players = CommandLinesNamed(QStringLiteral("KWPlay.exe"));
    ASSERT_EQ(players.size(), 1);
    EXPECT_TRUE(players[0].endsWith(QStringLiteral("KWPlay.exe -window_title FFplay -x %1 -y %2 "
                                                   "file:%3")
                                        .arg(outer.width())
                                        .arg(outer.height())
                                        .arg(clip)))
        << players[0].toStdString();
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
    // The player's banner and status lines go nowhere, not to the terminal that started us.
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (!QFile::symLinkTarget("/proc/" + pid + "/exe").endsWith("/KWPlay.exe"))
            continue;
        EXPECT_EQ(QFile::symLinkTarget("/proc/" + pid + "/fd/1"), "/dev/null");
        EXPECT_EQ(QFile::symLinkTarget("/proc/" + pid + "/fd/2"), "/dev/null");
    }
}

TEST_P(Preview, AFailedPlayerEndsTheSearchAndLaterWindowsOfItsTitleAreLeftAlone)
{
    const QSize screen(1024, 768);
    Start(screen);
    if (HasFatalFailure() || IsSkipped())
        return;
    // A player that cannot open its file shows no window and ends: the search ends with it.
    // (The button was enabled while the file existed; it was removed since.)
    const QString gone = dir.filePath("missing.flv");
    QFile(gone).open(QIODevice::WriteOnly);
    MainUi(*form).edtOutput->setText(gone);
    QFile::remove(gone);
    UserClick(MainUi(*form).btnShow);
    ASSERT_TRUE(PumpUntil([&] { return !form->Preview.TimerShow->isActive(); }))
        << "the search goes on after the player has ended";

    // Another program's window with the player's title, opened later, is not taken.
    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    const Window other = session.CreateWindow(spec);
    QTest::qWait(300);
    ASSERT_TRUE(session.ReadText(other, "_NET_WM_NAME"));
    EXPECT_EQ(session.ReadText(other, "_NET_WM_NAME")->bytes, "FFplay");

    // The next player's window is placed.
    ShowFile(MakeFlashClip(dir, "suite.flv"));
    ASSERT_TRUE(PumpUntil([&] { return !form->Preview.TimerShow->isActive(); }));
    const TWindowHandle player = FindWindowByTitle("suite");
    ASSERT_NE(player, 0u);
    EXPECT_EQ(FrameAfterMove(session, player, CentrePoint()), CentrePoint());
}

// The player places its window by the same rule as the window centres itself: on the screen's
// available area (without panels), whatever its offset, and with the same frame size.
TEST(PlayerPlace, IsTheWindowsCentredCornerOnTheAvailableArea)
{
    const struct
    {
        QRect area;
        QSize frame;
        QPoint corner;
    } cases[] = {
        { { 0, 0, 1024, 768 }, { 606, 311 }, { 209, 228 } },
        // A panel at the top and one at the left: the area starts further in.
        { { 60, 28, 964, 740 }, { 606, 311 }, { 239, 242 } },
        // The second of two monitors side by side.
        { { 1920, 0, 1280, 1024 }, { 616, 340 }, { 2252, 342 } },
        // A screen smaller than the window: negative offsets, as the window gets them.
        { { 0, 0, 500, 300 }, { 606, 311 }, { -53, -5 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(CentredCorner(c.area, c.frame), c.corner) << c.area.x() << "," << c.area.y();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, Preview, kEveryWindowManager, WmTestName);
