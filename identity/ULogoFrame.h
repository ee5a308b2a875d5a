#pragma once

#include "ui_ULogoFrame.h"

#include <QWidget>

// The logo frame that the splash window and the about box share: the logo, the product name,
// the version and the maker's notice, stacked from the top, each as wide as the frame.
class TFrame1 : public QWidget, public Ui::TFrame1
{
    Q_OBJECT
public:
    explicit TFrame1(QWidget *parent = nullptr);

    // The frame was resized: the version is shown and the logo redrawn to the new size.
    void FrameResize();

    // The height of the logo's row; the logo is scaled to fit it and the frame's width.
    static constexpr int kLogoHeight = 257;
    // Starts drawing the logo on another thread for a frame frameWidth wide, on a screen of that
    // pixel density. The next frame to draw its logo at that width and density takes this one
    // instead of drawing its own: the splash starts it before the skin sets up the fonts, the
    // longest part of making it, so the two run side by side.
    static void PrepareLogo(int frameWidth, qreal devicePixelRatio);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void DrawLogo();
};
