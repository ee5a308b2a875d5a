#include "StandIns.h"

#include "UToolSession.h"

#include <QFile>

namespace {

testing::AssertionResult PutStandIn(const QString &path)
{
    if (path.isEmpty())
        return testing::AssertionFailure() << "the window has no tool folder";
    // QFile::copy keeps the stand-in's mode but will not write over a file.
    QFile::remove(path);
    if (!QFile::copy(QString::fromLocal8Bit(STANDIN_PROGRAM), path))
        return testing::AssertionFailure()
            << "the stand-in could not be put at " << path.toStdString();
    return testing::AssertionSuccess();
}

} // namespace

testing::AssertionResult UseStandIns(const TToolSession &tools)
{
    const testing::AssertionResult encoder = PutStandIn(tools.ConvertExe);
    return encoder ? PutStandIn(tools.ProbeExe) : encoder;
}

testing::AssertionResult UseStandInProber(const TToolSession &tools)
{
    return PutStandIn(tools.ProbeExe);
}

QByteArray StandInWholeOutput()
{
    QFile whole(QStringLiteral(STANDIN_WHOLE_VIDEO));
    return whole.open(QIODevice::ReadOnly) ? whole.readAll() : QByteArray();
}

bool IsStandInWholeOutput(const QByteArray &bytes)
{
    const QByteArray whole = StandInWholeOutput();
    if (whole.isEmpty() || !bytes.startsWith(whole))
        return false;
    for (qsizetype i = whole.size(); i < bytes.size(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}
