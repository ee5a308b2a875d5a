#pragma once

// The main window's controls as a test reaches them: by their names, since the window keeps its
// generated form to itself. A control that is missing fails the test that asked for it.

#include "WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

template<typename T> T *FindControl(const QWidget &window, const char *name)
{
    T *control = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
}

struct TMainUi
{
    explicit TMainUi(const QWidget &w)
        : edtInput(FindControl<QLineEdit>(w, "edtInput"))
        , edtOutput(FindControl<QLineEdit>(w, "edtOutput"))
        , btnInput(FindControl<QToolButton>(w, "btnInput"))
        , btnOutput(FindControl<QToolButton>(w, "btnOutput"))
        , btnConvert(FindControl<QToolButton>(w, "btnConvert"))
        , btnShow(FindControl<QToolButton>(w, "btnShow"))
        , btnAbout(FindControl<QToolButton>(w, "btnAbout"))
        , btnOptions(FindControl<QToolButton>(w, "btnOptions"))
        , btnQuit(FindControl<QToolButton>(w, "btnQuit"))
        , lbStatus(FindControl<QLabel>(w, "lbStatus"))
        , lbEstimate(FindControl<QLabel>(w, "lbEstimate"))
        , sLabelFX1(FindControl<QLabel>(w, "sLabelFX1"))
        , sLabelFX2(FindControl<QLabel>(w, "sLabelFX2"))
        , ProgressBar(FindControl<QProgressBar>(w, "ProgressBar"))
    { }
    QLineEdit *edtInput;
    QLineEdit *edtOutput;
    QToolButton *btnInput;
    QToolButton *btnOutput;
    QToolButton *btnConvert;
    QToolButton *btnShow;
    QToolButton *btnAbout;
    QToolButton *btnOptions;
    QToolButton *btnQuit;
    QLabel *lbStatus;
    QLabel *lbEstimate;
    QLabel *sLabelFX1;
    QLabel *sLabelFX2;
    QProgressBar *ProgressBar;
};

inline TMainUi MainUi(const QWidget &window)
{
    return TMainUi(window);
}

// How long a test waits for a job of a few seconds' clip, or of a stand-in encoder, to report.
constexpr int kJobReportMs = 60000;

// Clicks the convert button as the user does and waits until the window has reported the job's
// end (its JobReported signal; an error box is answered by a BoxWatcher meanwhile). False when
// the click started no job (the checks refused it) or the job did not report in time.
template<typename Window> bool ClickConvertAndWait(Window &window, int timeoutMs = kJobReportMs)
{
    QSignalSpy reported(&window, &Window::JobReported);
    UserClick(MainUi(window).btnConvert);
    if (!reported.isEmpty())
        return true;
    return window.Queue.Job().IsActive() && reported.wait(timeoutMs);
}
