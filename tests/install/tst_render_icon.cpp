// The icon renderer: square PNGs of the asked size, the picture fitted and centred on a
// transparent canvas, and a failure status (and no file) for inputs it cannot use.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>
#include <string>

namespace {

// Runs the icon renderer as a separate program and judges it by its exit status, its error text
// and the PNG it leaves behind. The parameterised test draws a red rectangle, has it rendered, and
// scans one line through the middle of the result to find where colour stops and transparency
// starts. The other two tests render the real logo and go through arguments that must be refused.
// Each test works in its own temporary folder, so a PNG found there can only come from that test's
// runs.
struct RenderResult
{
    // Stays -1 when the program did not start, ran out of time or crashed. A normal exit is not
    // negative, so -1 matches neither the 0 nor the 1 that the tests expect.
    int status = -1;
    QString errors;
};

RenderResult render(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RENDER_ICON_PATH), arguments);
    RenderResult run;
    // A crash still counts as finished for waitForFinished, so the exit status is asked as well;
    // without it a crash could pass for an ordinary exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A plain red rectangle of the given size, filling its whole view box.
QString writeRectangle(const QTemporaryDir &dir, int width, int height)
{
    const QString path = dir.filePath(QStringLiteral("rect.svg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // arg() replaces all places with the same number, so one width and one height fill the size,
    // the view box and the rectangle alike. The text reaches the disk when the file object closes
    // on return, before a caller starts the renderer.
    file.write(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                       "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" "
                       "fill=\"#ff0000\"/></svg>")
            .arg(width)
            .arg(height)
            .toUtf8());
    return path;
}

struct FitCase
{
    int width;
    int height;
    int size;
    // Picture rows (or columns) expected to be covered: [first, last].
    int first;
    int last;
    // True scans rows down the middle column, for margins above and below; false scans columns
    // along the middle row, for margins left and right. A square has no margin, so either would
    // do.
    bool wide;
};

// googletest finds this by its name and signature, and shows the text for a failed case instead of
// the raw bytes of the struct.
void PrintTo(const FitCase &c, std::ostream *out)
{
    *out << c.width << "x" << c.height << " in " << c.size;
}

class RenderFit : public testing::TestWithParam<FitCase>
{
};

TEST_P(RenderFit, FitsAndCentresOnTransparentSquare)
{
    const FitCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svg = writeRectangle(dir, c.width, c.height);
    const QString png = dir.filePath(QStringLiteral("out.png"));

    const RenderResult run = render({ svg, QString::number(c.size), png });
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.size, c.size));
    EXPECT_TRUE(image.hasAlphaChannel());

    for (int i = 0; i < c.size; ++i) {
        // The middle of the other axis lies inside the picture in each case, so a transparent
        // pixel there can only be a margin.
        const int across = c.size / 2;
        const QColor pixel = c.wide ? image.pixelColor(across, i) : image.pixelColor(i, across);
        // The edges are exact, with no blended line allowed: 200x100 in 64 becomes 64x32, the
        // margin is (64 - 32) / 2 = 16, and rows 16 to 47 are covered.
        if (i >= c.first && i <= c.last) {
            EXPECT_EQ(pixel.alpha(), 255) << "covered line " << i;
            EXPECT_EQ(pixel.red(), 255) << "covered line " << i;
            EXPECT_EQ(pixel.green(), 0) << "covered line " << i;
        } else {
            EXPECT_EQ(pixel.alpha(), 0) << "margin line " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RenderFit,
                         testing::Values(FitCase { 200, 100, 64, 16, 47, true },
                                         FitCase { 100, 200, 64, 16, 47, false },
                                         FitCase { 100, 100, 16, 0, 15, true },
                                         FitCase { 400, 100, 256, 96, 159, true }),
                         [](const testing::TestParamInfo<FitCase> &info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, and they must differ: the first case becomes
                             // From200x100To64.
                             const FitCase &c = info.param;
                             return "From" + std::to_string(c.width) + "x"
                                 + std::to_string(c.height) + "To" + std::to_string(c.size);
                         });

TEST(RenderIcon, LogoGivesAVisiblePicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    const RenderResult run = render({ QStringLiteral(LOGO_PATH), QStringLiteral("48"), png });
    ASSERT_EQ(run.status, 0) << run.errors.toStdString();
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(48, 48));
    int opaque = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            opaque += image.pixelColor(x, y).alpha() > 128;
    // More than 768 of the 2304 pixels must be mostly opaque, so an empty or nearly empty picture
    // with a good exit status still fails.
    EXPECT_GT(opaque, 48 * 48 / 3);
}

TEST(RenderIcon, RefusesWhatItCannotUse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svg = writeRectangle(dir, 10, 10);
    const QString broken = dir.filePath(QStringLiteral("broken.svg"));
    {
        // The inner block closes the file, so the cut-off SVG is on disk before the renderer reads
        // it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
    }
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/out.png"));
    // In order: no such input, unfinished XML, a size of zero, a size that is no number, an output
    // folder that does not exist, and no output argument.
    const QList<QStringList> cases = {
        { dir.filePath(QStringLiteral("missing.svg")), QStringLiteral("32"), png },
        { broken, QStringLiteral("32"), png },
        { svg, QStringLiteral("0"), png },
        { svg, QStringLiteral("abc"), png },
        { svg, QStringLiteral("32"), unwritable },
        { svg, QStringLiteral("32") },
    };
    for (const QStringList &arguments : cases) {
        const RenderResult run = render(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QLatin1String("render-icon:")))
            << arguments.join(u' ').toStdString();
        // The cases share one output path, so a file wrongly left by one case makes the later ones
        // fail too; look at the first failure.
        EXPECT_FALSE(QFile::exists(png)) << arguments.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(unwritable));
    }
}

} // namespace
