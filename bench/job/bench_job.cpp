// Prints figures; asserts nothing. Runs with Qt's offscreen platform.
#include "UApplication.h"
#include "UJobRules.h"
#include "UMain.h"
#include "UOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes a copy, so the caller's runs keep their order. The list must not be empty. For an even
// count it is the mean of the middle two: 1, 2, 4, 10 give 3.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs one job through the window, as a click does, and returns its wall time in seconds.
double ConvertThroughWindow(TfrmMain &form, const QString &input, const QString &output)
{
    // The runs reuse one clip; emptying the field first makes setting the same path a change of
    // text each time. The output is set last, so it stands whatever the input's change did to that
    // field.
    form.edtInput->clear();
    form.edtInput->setText(input);
    form.edtOutput->setText(output);
    QElapsedTimer t;
    t.start();
    form.btnConvertClick();
    return t.nsecsElapsed() / 1e9;
}

// The baseline: the program in args[0] with the rest as its arguments, timed from its start to its
// end without a limit.
double RunDirect(const QStringList &args)
{
    QProcess p;
    // With the channels merged, the error output follows the standard output into the null device,
    // so no pipe has to be emptied while the process runs.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(args[0], args.mid(1));
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform and both directories must be in the environment before the application object
    // is built, as Qt reads the platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config, runtime;
    // The XDG rules ask for a runtime directory that only its owner can enter, mode 0700.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TApplication app(argc, argv);
    TfrmOptions options;
    // Set before the main window is made. As options is declared first, it also outlives the
    // window.
    frmOptions = &options;
    TfrmMain form;
    // Any box would wait for a click: answer it at once.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                box->done(QMessageBox::Ok);
    });
    boxes.start(50);

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    QProcess::execute("ffmpeg",
                      { "-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f",
                        "lavfi", "-i", "sine=frequency=440", "-t", "20", "-shortest", clip });

    // 1. Wrapper overhead: the same conversion through the job and directly, alternated.
    const int runs = 5;
    // Each run gives a pair taken back to back, so a slow spell of the machine weighs on both
    // sides of its ratio. The median is taken over these ratios, not as the quotient of the two
    // medians.
    std::vector<double> ratios, viaJob, direct;
    for (int i = 0; i < runs; ++i) {
        const QString out = dir.filePath(QStringLiteral("job%1.flv").arg(i));
        const double j = ConvertThroughWindow(form, clip, out);
        const QString outDirect = dir.filePath(QStringLiteral("direct%1.flv").arg(i));
        const double d = RunDirect(
            BuildEncoderArgs(form.ConvertExe, clip, outDirect, options.ConversionSettings()));
        viaJob.push_back(j);
        direct.push_back(d);
        ratios.push_back(j / d);
    }
    std::printf("20 s 640x360 clip, %d runs alternated: job median %.2f s, direct median %.2f s, "
                "median ratio %.3f (status \"%s\")\n",
                runs, Median(viaJob), Median(direct), Median(ratios),
                form.lbStatus->text().toUtf8().constData());

    // 2. A chatty encoder: 50 000 progress lines as fast as it can print them.
    const QByteArray line = "frame=  250 fps= 25 q=2.0 size=    1234kB time=10.0 "
                            "bitrate= 123.4kbits/s    \\r";
    const int lines = 50000;
    // Child processes inherit these variables, so the run through the window and the one alone get
    // the same load.
    qputenv("FAKE_ENCODER_LINES", line);
    qputenv("FAKE_ENCODER_REPEAT", QByteArray::number(lines));
    // QFile::copy refuses to overwrite, so the old file must go first. This has to follow the
    // first measurement, which runs the encoder at this path.
    QFile::remove(form.ConvertExe);
    QFile::copy(FAKE_ENCODER, form.ConvertExe);
    const double chatty = ConvertThroughWindow(form, clip, dir.filePath("chatty.flv"));
    QProcess alone;
    alone.setStandardErrorFile(QProcess::nullDevice());
    alone.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    alone.start(FAKE_ENCODER, { dir.filePath("alone.flv") });
    alone.waitForFinished(-1);
    const double aloneSeconds = t.nsecsElapsed() / 1e9;
    // 50000 lines in 2 s make 25000 lines/s; against 0.05 s alone, that is a slowdown of x40.
    std::printf("chatty encoder, %d lines: %.0f lines/s through the window's line handler "
                "(%.2f s); alone to /dev/null %.3f s; slowdown x%.0f\n",
                lines, lines / chatty, chatty, aloneSeconds, chatty / aloneSeconds);
    return 0;
}
