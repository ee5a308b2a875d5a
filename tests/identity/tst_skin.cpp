#include "Skin.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QSvgRenderer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

const QColor kInk(36, 44, 53);
const QColor kSurface(0xf5, 0xf1, 0xea);

QImage Render(const QString &path, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

int OpaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

// The style under the style sheet: Qt wraps the application's style while a sheet is set.
QString BaseStyleName()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    const QString name = QApplication::style()->name().toLower();
    qApp->setStyleSheet(sheet);
    return name;
}

class SkinInstalled : public testing::Test
{
protected:
    static void SetUpTestSuite() { InstallSkin(*qApp); }
};

} // namespace

// Every picture of the image list is carried by the program, 32 x 32, on a transparent ground.
TEST(Pictures, ImageListPicturesAreCarriedSquareAndTransparent)
{
    for (int index = 0; index < kImageCount; ++index) {
        const QString path = QStringLiteral(":/images/%1.svg").arg(index);
        QSvgRenderer renderer(path);
        ASSERT_TRUE(renderer.isValid()) << index;
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 32, 32)) << index;

        const QImage face = ImageListIcon(index).pixmap(QSize(32, 32)).toImage();
        ASSERT_EQ(face.size(), QSize(32, 32)) << index;
        EXPECT_GT(OpaquePixels(face), 32 * 32 / 5) << index;
        for (const QPoint corner : { QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31) })
            EXPECT_EQ(qAlpha(face.pixel(corner)), 0) << index;
    }
}

TEST(Pictures, LogoIsCarriedWithItsProportions)
{
    QSvgRenderer renderer(QStringLiteral(":/images/logo.svg"));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(481, 459));
    const QImage logo = Render(QStringLiteral(":/images/logo.svg"), 459);
    EXPECT_EQ(qAlpha(logo.pixel(458, 458)), 0); // transparent ground
}

class Reflection : public testing::TestWithParam<qreal>
{
};

// Under the picture: a gap, then the picture's lower rows upside down, fading to nothing.
TEST_P(Reflection, MirrorsThePictureAndFadesAway)
{
    const qreal ratio = GetParam();
    const int side = qRound(kImageSize * ratio);
    const int top = side + qRound(kReflectionGap * ratio);
    const int depth = qRound(kReflectionHeight * ratio);
    for (int index = 0; index < kImageCount; ++index) {
        const QImage image = ReflectedImage(index, ratio).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(side, top + depth)) << index;
        EXPECT_EQ(image.devicePixelRatio(), ratio);
        EXPECT_EQ(QSizeF(image.deviceIndependentSize()).toSize(), ReflectedIconSize());

        const QImage picture = Render(QStringLiteral(":/images/%1.svg").arg(index), side)
                                   .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.copy(0, 0, side, side), picture) << index;

        long firstRows = 0;
        long lastRow = 0;
        for (int r = 0; r < depth; ++r) {
            for (int x = 0; x < side; ++x) {
                const QRgb mirrored = picture.pixel(x, side - 1 - r);
                const QRgb seen = image.pixel(x, top + r);
                // Never stronger than a faded copy of the mirrored pixel ...
                EXPECT_LE(qAlpha(seen), qAlpha(mirrored) / 2 + 1) << index << "," << x << "," << r;
                // ... and of the same colour where it shows.
                if (qAlpha(seen) > 40) {
                    EXPECT_NEAR(qRed(seen), qRed(mirrored), 24) << index;
                    EXPECT_NEAR(qGreen(seen), qGreen(mirrored), 24) << index;
                    EXPECT_NEAR(qBlue(seen), qBlue(mirrored), 24) << index;
                }
                if (r < depth / 2)
                    firstRows += qAlpha(seen);
                if (r == depth - 1)
                    lastRow += qAlpha(seen);
            }
        }
        EXPECT_GT(firstRows, 0) << index;
        EXPECT_LE(lastRow, side * 8) << index; // all but gone at the bottom
        for (int x = 0; x < side; ++x)
            for (int y = side; y < top; ++y)
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Skin, Reflection, testing::Values(1.0, 2.0));

// The index is recorded; big buttons carry the reflected picture, sharp at 1x and 2x.
TEST(Skin, ButtonsShowTheirPicture)
{
    struct Case
    {
        const char *section;
        QSize iconSize;
    };
    const Case cases[] = {
        { "BUTTON_HUGE", ReflectedIconSize() },
        { "BUTTON", QSize(32, 32) },
        { nullptr, QSize(32, 32) },
    };
    for (const Case &c : cases) {
        QToolButton button;
        if (c.section)
            button.setProperty("skinSection", QString::fromLatin1(c.section));
        for (int index : { 0, 6, 2 }) {
            SetButtonImage(&button, index);
            EXPECT_EQ(ButtonImage(&button), index) << c.section;
            EXPECT_EQ(button.property("imageIndex").toInt(), index);
            EXPECT_EQ(button.iconSize(), c.iconSize) << c.section;
            for (const qreal ratio : { 1.0, 2.0 }) {
                const QPixmap shown = button.icon().pixmap(c.iconSize, ratio);
                EXPECT_EQ(shown.devicePixelRatio(), ratio) << c.section;
                EXPECT_EQ(shown.size(), c.iconSize * ratio) << c.section;
            }
            // The disabled face is a greyed, fainter copy.
            const QImage normal = button.icon().pixmap(c.iconSize, 1.0).toImage();
            const QImage disabled
                = button.icon().pixmap(c.iconSize, 1.0, QIcon::Disabled).toImage();
            ASSERT_EQ(disabled.size(), normal.size());
            EXPECT_LT(OpaquePixels(disabled), OpaquePixels(normal)) << c.section;
        }
    }
}

TEST(Skin, ButtonImageOfAButtonWithoutOneIsZero)
{
    QToolButton button;
    EXPECT_EQ(ButtonImage(&button), 0);
}

TEST_F(SkinInstalled, UsesFusionAndTheTopazSheet)
{
    EXPECT_EQ(BaseStyleName(), QStringLiteral("fusion"));
    const QString sheet = SkinStyleSheet();
    EXPECT_EQ(qApp->styleSheet(), sheet);
    for (const char *section : { "BUTTON_HUGE", "EDIT", "GAUGE", "GROUPBOX", "COMBOBOX", "BUTTON",
                                 "HINT", "FORM", "LABEL", "BEVEL" })
        EXPECT_TRUE(sheet.contains(QStringLiteral("[skinSection=\"%1\"]").arg(section))) << section;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), kSurface);
}

// What the skin does to controls, seen on the controls themselves.
TEST_F(SkinInstalled, ControlsWearTheirSection)
{
    QLabel label(QStringLiteral("Vidéo à convertir :"));
    label.setProperty("skinSection", "LABEL");
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), kInk);

    QLineEdit edit;
    edit.setProperty("skinSection", "EDIT");
    edit.ensurePolished();
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black));

    // A full gauge is golden: red over green over blue.
    QProgressBar gauge;
    gauge.setProperty("skinSection", "GAUGE");
    gauge.setTextVisible(false);
    gauge.resize(200, 17);
    gauge.setValue(100);
    const QColor bar = gauge.grab().toImage().pixelColor(100, 8);
    EXPECT_GT(bar.red(), bar.green());
    EXPECT_GT(bar.green(), bar.blue());
    EXPECT_GT(bar.red(), 150);
}

// The standard boxes and dialogs wear the skin too: its surface and its ink.
TEST_F(SkinInstalled, StandardDialogsWearTheSkin)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"), QStringLiteral("Format !"),
                    QMessageBox::Ok);
    box.resize(300, 120);
    EXPECT_EQ(box.grab().toImage().pixelColor(2, 2), kSurface);
    QAbstractButton *ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    ok->ensurePolished();
    EXPECT_EQ(ok->palette().color(QPalette::ButtonText), kInk);

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(500, 350);
    EXPECT_EQ(dialog.grab().toImage().pixelColor(2, 2), kSurface);
}

// Hints: a pale card with a golden edge.
TEST_F(SkinInstalled, HintsWearTheSkin)
{
    QWidget anchor;
    anchor.resize(100, 100);
    anchor.show();
    QToolTip::showText(anchor.mapToGlobal(QPoint(50, 50)), QStringLiteral("A propos..."), &anchor);
    QWidget *hint = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            hint = w;
    ASSERT_NE(hint, nullptr);
    const QImage face = hint->grab().toImage();
    EXPECT_EQ(face.pixelColor(0, face.height() / 2), QColor(0xd9, 0xa4, 0x41));
    EXPECT_EQ(face.pixelColor(2, face.height() / 2), QColor(0xff, 0xfa, 0xf0));
    QToolTip::hideText();
}
