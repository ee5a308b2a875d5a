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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void DrawLogo();
};
