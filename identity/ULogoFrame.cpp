#include "ULogoFrame.h"

#include "movarin_version.h"

#include <QEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <future>
#include <optional>

namespace {

const QColor kInk(36, 44, 53);

QFont FontOf(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The logo scaled to fit box (logical pixels), proportions kept, drawn at the pixel density
// ratio; a null image when the picture cannot be read or the box is empty. Safe on any thread:
// it paints on an image only.
QImage RenderLogo(const QSize &box, qreal ratio)
{
    QSvgRenderer renderer(QStringLiteral(":/images/logo.svg"));
    if (!renderer.isValid() || box.isEmpty())
        return QImage();
    const QSizeF logical = QSizeF(renderer.defaultSize()).scaled(box, Qt::KeepAspectRatio);
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

// The logo PrepareLogo started, until a frame takes it. Used on the GUI thread only.
struct PreparedLogo
{
    QSize box;
    qreal ratio;
    std::future<QImage> image;
};
std::optional<PreparedLogo> &Prepared()
{
    static std::optional<PreparedLogo> prepared;
    return prepared;
}

} // namespace

void TFrame1::PrepareLogo(int frameWidth, qreal devicePixelRatio)
{
    const QSize box(frameWidth, kLogoHeight);
    // A logo no frame took is waited for while the application still stands: its thread paints
    // with Qt, which must not be torn down under it at the program's end.
    static const bool waitedAtTheEnd = [] {
        qAddPostRoutine([] { Prepared().reset(); });
        return true;
    }();
    Q_UNUSED(waitedAtTheEnd);
    Prepared() = PreparedLogo { box, devicePixelRatio,
                                std::async(std::launch::async, RenderLogo, box, devicePixelRatio) };
}

TFrame1::TFrame1(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    Image1->setFixedHeight(kLogoHeight);
    // Pixel sizes: a form file can only give fonts in points.
    sLabelFX1->setFont(FontOf(QStringLiteral("Verdana"), 32, true));
    lbVersion->setFont(FontOf(QStringLiteral("Verdana"), 27, true));
    sLabelFX2->setFont(FontOf(QStringLiteral("MS Sans Serif"), 11, false));
    for (QLabel *label : { sLabelFX1, lbVersion, sLabelFX2 }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kInk);
        label->setPalette(palette);
    }
}

void TFrame1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

void TFrame1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Moved to a screen of another pixel density: the logo is drawn again to stay sharp.
    if (event->type() == QEvent::ScreenChangeInternal)
        DrawLogo();
}

void TFrame1::FrameResize()
{
    lbVersion->setText(QStringLiteral("V" MOVARIN_VERSION));
    DrawLogo();
}

void TFrame1::DrawLogo()
{
    const QSize box(width(), Image1->maximumHeight());
    const qreal ratio = devicePixelRatioF();
    std::optional<PreparedLogo> &prepared = Prepared();
    QImage logo;
    if (prepared && prepared->box == box && prepared->ratio == ratio) {
        logo = prepared->image.get();
        prepared.reset();
    } else {
        logo = RenderLogo(box, ratio);
    }
    if (logo.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(logo));
}
