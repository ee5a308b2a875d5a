#include "Skin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QSvgRenderer>

#include <utility>
#include <vector>

namespace {

// Opacity of the reflection where it touches the picture; it fades to nothing below.
constexpr qreal kReflectionOpacity = 0.45;

QString PicturePath(int index)
{
    return QStringLiteral(":/images/%1.svg").arg(index);
}

QImage RenderPicture(int index, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(PicturePath(index));
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }
    return image;
}

// Greyed, see-through copy for buttons that cannot be clicked.
QImage DisabledFace(const QImage &source)
{
    QImage grey = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb p = line[x];
            const int g = (qGray(p) + 2 * 200) / 3; // lighter, so it reads as inactive
            line[x] = qRgba(g, g, g, qAlpha(p) * 45 / 100);
        }
    }
    QImage result = grey.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// A picture of the image list as an icon, drawn when a face is first asked for, at the size and
// in the mode asked, then kept. A button shows one face at one pixel density: drawing every
// face up front (both densities, normal and disabled) cost the start a noticeable time for
// faces that are mostly never shown.
class TPictureEngine : public QIconEngine
{
public:
    TPictureEngine(int index, bool reflected)
        : m_index(index)
        , m_reflected(reflected)
    { }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return DesignSize().scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize pixels = actualSize(size, mode, state);
        if (pixels.isEmpty())
            return QPixmap();
        // Active and Selected faces are the normal one, as for an icon made of pixmaps.
        const bool disabled = mode == QIcon::Disabled;
        const auto key = std::make_pair(pixels, disabled);
        for (const auto &[drawnKey, face] : m_faces)
            if (drawnKey == key)
                return face;
        QImage face = Draw(pixels);
        face.setDevicePixelRatio(1.0);
        const QPixmap pixmap = QPixmap::fromImage(disabled ? DisabledFace(face) : face);
        m_faces.emplace_back(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap face = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        face.setDevicePixelRatio(ratio);
        const QSize shown = (QSizeF(face.size()) / ratio).toSize();
        painter->drawPixmap(QRect(rect.topLeft(), shown)
                                .translated((rect.width() - shown.width()) / 2,
                                            (rect.height() - shown.height()) / 2),
                            face);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return m_reflected ? QList<QSize> { DesignSize() }
                           : QList<QSize> { QSize(16, 16), DesignSize() };
    }

    QIconEngine *clone() const override { return new TPictureEngine(m_index, m_reflected); }
    QString key() const override { return QStringLiteral("movarin-picture"); }

private:
    QSize DesignSize() const
    {
        return m_reflected ? ReflectedIconSize() : QSize(kImageSize, kImageSize);
    }

    // The face in pixels, at the density those pixels give the design size.
    QImage Draw(const QSize &pixels) const
    {
        if (!m_reflected)
            return RenderPicture(m_index, pixels.width());
        const QImage image = ReflectedImage(m_index, qreal(pixels.width()) / kImageSize);
        return image.size() == pixels
            ? image
            : image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    int m_index;
    bool m_reflected;
    // The faces drawn so far: (size in pixels, disabled) and the face.
    std::vector<std::pair<std::pair<QSize, bool>, QPixmap>> m_faces;
};

bool IsHugeButton(const QAbstractButton *button)
{
    return button->property("skinSection").toString() == QLatin1String("BUTTON_HUGE");
}

} // namespace

QIcon ImageListIcon(int index)
{
    return QIcon(new TPictureEngine(index, false));
}

QSize ReflectedIconSize()
{
    return QSize(kImageSize, kImageSize + kReflectionGap + kReflectionHeight);
}

QImage ReflectedImage(int index, qreal devicePixelRatio)
{
    const int side = qRound(kImageSize * devicePixelRatio);
    const int gap = qRound(kReflectionGap * devicePixelRatio);
    const int depth = qRound(kReflectionHeight * devicePixelRatio);
    const QImage picture = RenderPicture(index, side);

    // The mirror: the lower part of the picture turned upside down, its alpha faded by a
    // gradient so that it melts into the button's face.
    QImage mirror = picture.mirrored(false, true).copy(0, 0, side, depth);
    {
        QPainter painter(&mirror);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, depth);
        fade.setColorAt(0.0, QColor(0, 0, 0, qRound(255 * kReflectionOpacity)));
        fade.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.fillRect(mirror.rect(), fade);
    }

    QImage result(side, side + gap + depth, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.drawImage(0, 0, picture);
        painter.drawImage(0, side + gap, mirror);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon ReflectedIcon(int index)
{
    return QIcon(new TPictureEngine(index, true));
}

void SetButtonImage(QAbstractButton *button, int index)
{
    button->setProperty("imageIndex", index);
    if (IsHugeButton(button)) {
        button->setIcon(ReflectedIcon(index));
        button->setIconSize(ReflectedIconSize());
    } else {
        button->setIcon(ImageListIcon(index));
        button->setIconSize(QSize(kImageSize, kImageSize));
    }
}

int ButtonImage(const QAbstractButton *button)
{
    return button->property("imageIndex").toInt();
}

QString SkinStyleSheet()
{
    QFile file(QStringLiteral(":/skin/topaz.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The designed fonts are Windows ones; these have their widths.
static void RegisterFontSubstitutes()
{
    static const bool registered = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   { QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                     QStringLiteral("DejaVu Sans Condensed") });
        QFont::insertSubstitutions(QStringLiteral("Verdana"), { QStringLiteral("DejaVu Sans") });
        return true;
    }();
    Q_UNUSED(registered);
}

QFont FormFont()
{
    RegisterFontSubstitutes();
    // The first family the system really has: fontconfig would otherwise answer any name with
    // its default sans font, which is wider.
    static const QString family = [] {
        const QStringList available = QFontDatabase::families();
        const QStringList wanted = QStringList { QStringLiteral("MS Sans Serif") }
            + QFont::substitutes(QStringLiteral("MS Sans Serif"));
        for (const QString &name : wanted)
            if (available.contains(name))
                return name;
        return QStringLiteral("MS Sans Serif");
    }();
    QFont font(family);
    font.setPixelSize(11);
    return font;
}

void InstallSkin(QApplication &app)
{
    app.setStyle(QStringLiteral("Fusion"));
    // Every window in the forms' font: the style sheet would not pass a window's own font on.
    QApplication::setFont(FormFont());

    // The palette carries the skin's colours into whatever the style sheet does not name:
    // views and scroll bars of the file dialogs, menus, selections.
    const QColor ink(36, 44, 53);
    const QColor surface(0xf5, 0xf1, 0xea);
    const QColor accent(0xc0, 0x85, 0x2b);
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xfa, 0xf7, 0xf2));
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, QColor(0xf3, 0xee, 0xe6));
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfa, 0xf0));
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x90, 0x84));
    palette.setColor(QPalette::Link, QColor(0x8a, 0x5a, 0x14));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa8, 0xa0, 0x95));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa8, 0xa0, 0x95));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa8, 0xa0, 0x95));
    app.setPalette(palette);

    app.setStyleSheet(SkinStyleSheet());
}
