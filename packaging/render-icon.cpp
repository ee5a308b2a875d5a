// Renders the scalable logo into a square PNG of one size, for the icon theme's fixed-size
// folders. The logo is not square: it is scaled to fit and centred on a transparent canvas,
// because an icon theme requires the picture's size to match its folder's name.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <vector>

namespace {

// The offscreen platform complains that no runtime folder is set; that is irrelevant to painting
// into an image. Every other message (an SVG element the renderer skips) still gets through.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    QTextStream(stderr) << qFormatLogMessage(type, context, text) << Qt::endl;
}

int fail(const QString &text)
{
    QTextStream(stderr) << "render-icon: " << text << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(filterMessages);
    // Build machines have no display: the offscreen platform is enough to paint into an image.
    std::vector<char *> args(argv, argv + argc);
    char platformOption[] = "-platform";
    char platformName[] = "offscreen";
    args.push_back(platformOption);
    args.push_back(platformName);
    int count = int(args.size());
    QGuiApplication app(count, args.data());

    if (argc != 4)
        return fail(QStringLiteral("usage: render-icon <input.svg> <size> <output.png>"));
    const QString input = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
    const QString output = QString::fromLocal8Bit(argv[3]);
    if (!ok || size < 1 || size > 4096)
        return fail(QStringLiteral("bad size: %1").arg(QString::fromLocal8Bit(argv[2])));

    QSvgRenderer renderer(input);
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(input));

    QSizeF picture = renderer.viewBoxF().size();
    if (picture.isEmpty())
        picture = renderer.defaultSize();
    if (picture.isEmpty())
        return fail(QStringLiteral("%1 has no size").arg(input));
    const QSizeF fitted = picture.scaled(size, size, Qt::KeepAspectRatio);
    const QRectF target((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted.width(),
                        fitted.height());

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, target);
    }
    if (!image.save(output, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
