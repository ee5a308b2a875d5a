#include "WindowJob.h"
#include "MainUi.h"
#include "StandIns.h"

#include <QFile>

QString StandInLines(const QString &duration, const QList<int> &seconds)
{
    QStringList lines;
    lines << QStringLiteral("Input #0, avi, from 'input.avi':\\n");
    if (!duration.isEmpty())
        lines << QStringLiteral("  Duration: %1, start: 0.000000, bitrate: 100 kb/s\\n")
                     .arg(duration);
    lines << QStringLiteral("Press [q] to stop, [?] for help\\n");
    for (int i = 0; i < seconds.size(); ++i) {
        const int s = seconds[i];
        const QString time = QStringLiteral("00:00:%1.00").arg(s, 2, 10, QLatin1Char('0'));
        const QString size = QString::number(StandInSizeKB(s)).rightJustified(8);
        if (i % 2 == 0)
            lines << QStringLiteral(
                         "frame=%1 fps= 25 q=2.0 size=%2kB time=%3 bitrate=  24.6kbits/s "
                         "speed=1.0x    \\r")
                         .arg(25 * s)
                         .arg(size, time);
        else
            lines << QStringLiteral(
                         "frame=%1 fps= 25 q=2.0 size=%2KiB time=%3 bitrate=  24.6kbits/s "
                         "speed=1.0x elapsed=0:00:0%4.00    \\r")
                         .arg(25 * s)
                         .arg(size, time)
                         .arg(i % 10);
    }
    return lines.join(QLatin1Char('|'));
}

QString StandInWindow::Start(qint64 inputBytes)
{
    ResetFakeEncoder();
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    m_form = std::make_unique<TfrmMain>();
    m_form->show();
    // The stand-in takes the encoder's and the prober's places.
    if (const testing::AssertionResult placed = UseStandIns(m_form->Tools); !placed)
        return QString::fromStdString(placed.message());
    m_input = m_dir.filePath(QStringLiteral("entrée.avi"));
    QFile file(m_input);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(inputBytes, 'v')) != inputBytes)
        return QStringLiteral("the input could not be written");
    return QString();
}

StandInWindow::~StandInWindow()
{
    m_form.reset();
}

void StandInWindow::Convert(const QString &outputName)
{
    m_output = m_dir.filePath(outputName);
    MainUi(*m_form).edtInput->setText(m_input);
    MainUi(*m_form).edtOutput->setText(m_output);
    // The job runs beside the window: timers a test set meanwhile fire while this waits.
    ClickConvertAndWait(*m_form);
}
