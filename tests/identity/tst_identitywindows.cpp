#include "Skin.h"
#include "UAbout.h"
#include "ULogoFrame.h"
#include "USplash.h"
#include "movarin_version.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QColor kInk(36, 44, 53);

QPoint ScreenCentre()
{
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Shown and laid out, as the window system would have it.
void ShowNow(QWidget &w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

} // namespace

// A frame that was never laid out still reads its design caption.
TEST(LogoFrame, ShowsTheVersionOnceResized)
{
    TFrame1 frame;
    EXPECT_EQ(frame.lbVersion->text(), QStringLiteral("lbVersion"));
    ShowNow(frame);
    EXPECT_EQ(frame.lbVersion->text(), QStringLiteral("V" MOVARIN_VERSION));
    EXPECT_EQ(frame.sLabelFX1->text(), QStringLiteral("Movarin"));
    EXPECT_FALSE(frame.sLabelFX2->text().isEmpty());
}

TEST(LogoFrame, LabelsHaveTheirFontsAndInk)
{
    struct Case
    {
        QLabel *TFrame1::*label;
        const char *family;
        int pixels;
        bool bold;
        int height;
    };
    const Case cases[] = {
        { &TFrame1::sLabelFX1, "Verdana", 32, true, 42 },
        { &TFrame1::lbVersion, "Verdana", 27, true, 43 },
        { &TFrame1::sLabelFX2, "MS Sans Serif", 11, false, 20 },
    };
    TFrame1 frame;
    ShowNow(frame);
    for (const Case &c : cases) {
        QLabel *label = frame.*(c.label);
        EXPECT_EQ(label->font().family(), QString::fromLatin1(c.family));
        EXPECT_EQ(label->font().pixelSize(), c.pixels) << c.family;
        EXPECT_EQ(label->font().bold(), c.bold) << c.family;
        EXPECT_EQ(label->height(), c.height) << c.family;
        EXPECT_EQ(label->alignment(), Qt::AlignCenter) << c.family;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), kInk) << c.family;
    }
}

class LogoFrameWidth : public testing::TestWithParam<int>
{
};

// Four parts stacked from the top, each as wide as the frame, whatever its width.
TEST_P(LogoFrameWidth, PartsFillTheWidth)
{
    const int width = GetParam();
    TFrame1 frame;
    frame.resize(width, 401);
    ShowNow(frame);
    frame.resize(width, 401);
    QApplication::processEvents();
    EXPECT_EQ(frame.Image1->geometry(), QRect(0, 0, width, 257));
    EXPECT_EQ(frame.sLabelFX1->geometry(), QRect(0, 257, width, 42));
    EXPECT_EQ(frame.lbVersion->geometry(), QRect(0, 299, width, 43));
    EXPECT_EQ(frame.sLabelFX2->geometry(), QRect(0, 342, width, 20));

    // The logo is scaled to fit, keeps its proportions and is drawn for the screen's density.
    const QPixmap logo = frame.Image1->pixmap();
    ASSERT_FALSE(logo.isNull());
    const QSizeF shown = logo.deviceIndependentSize();
    EXPECT_LE(shown.width(), width + 0.5);
    EXPECT_LE(shown.height(), 257.5);
    EXPECT_TRUE(qAbs(shown.width() - width) < 1 || qAbs(shown.height() - 257) < 1);
    EXPECT_NEAR(shown.width() / shown.height(), 481.0 / 459.0, 0.01);
    EXPECT_EQ(logo.devicePixelRatio(), frame.devicePixelRatioF());
    EXPECT_EQ(frame.Image1->alignment(), Qt::AlignCenter);
}

INSTANTIATE_TEST_SUITE_P(Identity, LogoFrameWidth, testing::Values(473, 364, 385, 120, 900));

// Making the splash window installs the skin for the whole program.
TEST(Splash, InstallsTheSkin)
{
    qApp->setStyleSheet(QString());
    QApplication::setStyle(QStringLiteral("Windows"));
    TfrmSplash splash;
    EXPECT_EQ(qApp->styleSheet(), SkinStyleSheet());
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    qApp->setStyleSheet(QString()); // the style under the sheet
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST(Splash, IsABorderlessCentredWindowOnTopFilledByTheFrame)
{
    TfrmSplash splash;
    EXPECT_EQ(splash.size(), QSize(364, 376));
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_EQ(splash.property("skinSection").toString(), QStringLiteral("FORM"));
    ShowNow(splash);
    EXPECT_LE((splash.geometry().center() - ScreenCentre()).manhattanLength(), 2);
    EXPECT_EQ(splash.Frame11->geometry(), splash.rect());
    EXPECT_EQ(splash.Frame11->lbVersion->text(), QStringLiteral("V" MOVARIN_VERSION));
}

TEST(About, HasItsDesignedShape)
{
    TfrmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("A propos"));
    EXPECT_EQ(about.size(), QSize(385, 414));
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_EQ(about.windowType(), Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    for (const Qt::WindowType icon : { Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                       Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint })
        EXPECT_FALSE(flags.testFlag(icon)) << icon;
    ShowNow(about);
    EXPECT_LE((about.frameGeometry().center() - ScreenCentre()).manhattanLength(), 2);
    EXPECT_EQ(about.Frame11->geometry(), QRect(0, 0, 385, 369));
    EXPECT_EQ(about.sButton1->geometry(), QRect(155, 384, 75, 25));
    EXPECT_EQ(about.sButton1->text(), QStringLiteral("Ok"));
    EXPECT_EQ(about.sButton1->property("skinSection").toString(), QStringLiteral("BUTTON"));
    EXPECT_EQ(about.property("skinSection").toString(), QStringLiteral("FORM"));
}

TEST(About, OkClosesTheBox)
{
    TfrmAbout about;
    bool shown = false;
    QTimer::singleShot(0, &about, [&] {
        shown = about.isVisible() && QApplication::activeModalWidget() == &about;
        QTest::mouseClick(about.sButton1, Qt::LeftButton);
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(about.isVisible());
}

// Both windows show the same frame: same texts, same logo.
TEST(About, ShowsTheSameFrameAsTheSplash)
{
    TfrmSplash splash;
    TfrmAbout about;
    ShowNow(splash);
    ShowNow(about);
    for (const TFrame1 *frame : { splash.Frame11, about.Frame11 }) {
        EXPECT_EQ(frame->sLabelFX1->text(), QStringLiteral("Movarin"));
        EXPECT_EQ(frame->lbVersion->text(), QStringLiteral("V" MOVARIN_VERSION));
    }
    EXPECT_EQ(splash.Frame11->sLabelFX2->text(), about.Frame11->sLabelFX2->text());
    EXPECT_EQ(splash.Frame11->Image1->pixmap().toImage(),
              about.Frame11->Image1->pixmap().toImage());
}
