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
