#pragma once

// Controls found as a screen reader finds them: through the accessibility tree.

#include <QString>

class QWidget;

// The control under top that a screen reader reads under name: by its own accessible name, or
// by the label that labels it, read without its mnemonic and colon (Qt's bridge on Linux names
// a list by its value and says its label through the relation); null when none is.
QWidget *ByAccessibleName(QWidget *top, const QString &name);
