#pragma once

// The options dialog's controls as a test reaches them: by their names, since the dialog keeps
// its generated form to itself.

#include "MainUi.h"
#include "UDecimalSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

struct TOptionsUi
{
    explicit TOptionsUi(const QWidget &w)
        : cbxFrameRate(FindControl<QComboBox>(w, "cbxFrameRate"))
        , cbxBitRate(FindControl<QComboBox>(w, "cbxBitRate"))
        , cbxSoundRate(FindControl<QComboBox>(w, "cbxSoundRate"))
        , cbxFormat(FindControl<QComboBox>(w, "cbxFormat"))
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
        , sLabel5(FindControl<QLabel>(w, "sLabel5"))
        , sLabel6(FindControl<QLabel>(w, "sLabel6"))
    { }
    QComboBox *cbxFrameRate;
    QComboBox *cbxBitRate;
    QComboBox *cbxSoundRate;
    QComboBox *cbxFormat;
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
    QLabel *sLabel5;
    QLabel *sLabel6;
};

inline TOptionsUi OptionsUi(const QWidget &dialog)
{
    return TOptionsUi(dialog);
}
