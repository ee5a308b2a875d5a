#pragma once

// The options dialog's controls as a test reaches them: by their names, since the dialog keeps
// its generated form to itself.

#include "MainUi.h"
#include "UDecimalSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

struct TOptionsUi
{
    explicit TOptionsUi(const QWidget &w)
        : cbxFrameRate(FindControl<QComboBox>(w, "cbxFrameRate"))
        , cbxBitRate(FindControl<QComboBox>(w, "cbxBitRate"))
        , cbxSoundRate(FindControl<QComboBox>(w, "cbxSoundRate"))
        , cbxFormat(FindControl<QComboBox>(w, "cbxFormat"))
        , cbxMaxSize(FindControl<QComboBox>(w, "cbxMaxSize"))
        , cbxQuality(FindControl<QComboBox>(w, "cbxQuality"))
        , rbBitRate(FindControl<QRadioButton>(w, "rbBitRate"))
        , rbMaxSize(FindControl<QRadioButton>(w, "rbMaxSize"))
        , rbQuality(FindControl<QRadioButton>(w, "rbQuality"))
        , spWidth(FindControl<TDecimalSpinEdit>(w, "spWidth"))
        , spHeight(FindControl<TDecimalSpinEdit>(w, "spHeight"))
        , chkExactSize(FindControl<QCheckBox>(w, "chkExactSize"))
        , btnOk(FindControl<QPushButton>(w, "btnOk"))
        , btnCancel(FindControl<QPushButton>(w, "btnCancel"))
        , btnDefault(FindControl<QPushButton>(w, "btnDefault"))
        , sLabel1(FindControl<QLabel>(w, "sLabel1"))
        , sLabel2(FindControl<QLabel>(w, "sLabel2"))
        , sLabel3(FindControl<QLabel>(w, "sLabel3"))
        , sLabel4(FindControl<QLabel>(w, "sLabel4"))
        , sLabel6(FindControl<QLabel>(w, "sLabel6"))
        , lbFrameRateUnit(FindControl<QLabel>(w, "lbFrameRateUnit"))
        , lbBitRateUnit(FindControl<QLabel>(w, "lbBitRateUnit"))
        , lbSoundRateUnit(FindControl<QLabel>(w, "lbSoundRateUnit"))
        , lbWidthUnit(FindControl<QLabel>(w, "lbWidthUnit"))
        , lbHeightUnit(FindControl<QLabel>(w, "lbHeightUnit"))
        , lbMaxSizeUnit(FindControl<QLabel>(w, "lbMaxSizeUnit"))
    { }
    QComboBox *cbxFrameRate;
    QComboBox *cbxBitRate;
    QComboBox *cbxSoundRate;
    QComboBox *cbxFormat;
    QComboBox *cbxMaxSize; // editable: whole numbers of Mo
    QComboBox *cbxQuality; // the constant-quality levels
    // The rate modes, each beside its list.
    QRadioButton *rbBitRate;
    QRadioButton *rbMaxSize;
    QRadioButton *rbQuality;
    TDecimalSpinEdit *spWidth;
    TDecimalSpinEdit *spHeight;
    QCheckBox *chkExactSize;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnDefault;
    QLabel *sLabel1;
    QLabel *sLabel2;
    QLabel *sLabel3;
    QLabel *sLabel4;
    QLabel *sLabel6;
    // The units beside the numbers.
    QLabel *lbFrameRateUnit;
    QLabel *lbBitRateUnit;
    QLabel *lbSoundRateUnit;
    QLabel *lbWidthUnit;
    QLabel *lbHeightUnit;
    QLabel *lbMaxSizeUnit;
};

inline TOptionsUi OptionsUi(const QWidget &dialog)
{
    return TOptionsUi(dialog);
}
