#include "ULogoFrame.h"

#include "movarin_version.h"

#include <QEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QColor kInk(36, 44, 53);

QFont FontOf(const QString &family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TFrame1::TFrame1(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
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
    QSvgRenderer renderer(QStringLiteral(":/images/logo.svg"));
    const QSize box(width(), Image1->maximumHeight());
    if (!renderer.isValid() || box.isEmpty()) {
        Image1->clear();
        return;
    }
    // Scaled proportionally to fit, drawn at the screen's own pixel density.
    const QSizeF logical = QSizeF(renderer.defaultSize()).scaled(box, Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    QImage image((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    image.setDevicePixelRatio(ratio);
    Image1->setPixmap(QPixmap::fromImage(image));
}
