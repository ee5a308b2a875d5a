#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QSize>

class QAbstractButton;
class QApplication;

// Picture index of the main window's image list (0 gear, 1 page with film strip, 2 pages under a
// magnifier, 3 spanner, 4 person, 5 door with arrow, 6 square in a circle): 32 x 32 with alpha.
constexpr int kImageCount = 7;
constexpr int kImageSize = 32;
QIcon ImageListIcon(int index);

// Big buttons show their picture standing on a faded mirror image of itself: the picture, a
// gap, then the reflection, all kImageSize wide.
constexpr int kReflectionGap = 1;
constexpr int kReflectionHeight = 16;
QSize ReflectedIconSize();
// The picture with its reflection, drawn for one device pixel ratio (the image carries it).
QImage ReflectedImage(int index, qreal devicePixelRatio);
// The same in every ratio a screen of this program may ask for, plus a greyed disabled face.
QIcon ReflectedIcon(int index);

// Shows picture index on the button and records the index in the button's "imageIndex"
// property (the running face of the convert button is index 6). Buttons of the skin section
// "BUTTON_HUGE" draw the reflection under the picture.
void SetButtonImage(QAbstractButton *button, int index);
int ButtonImage(const QAbstractButton *button);

// The skin's style sheet as the program carries it.
QString SkinStyleSheet();

// The forms' font, "MS Sans Serif" at 11 pixels, drawn with the nearest font of the same
// metrics that the system has, so captions fit their designed widths.
QFont FormFont();

// Installs the program's one skin, "Topaz", for every window, the standard dialogs included:
// the Fusion style underneath, a warm palette and the style sheet that selects on each
// control's "skinSection" property.
void InstallSkin(QApplication &app);
