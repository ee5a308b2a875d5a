#include "UToolSession.h"

#include "DTools.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "UProcess.h"
#include "UToolFiles.h"

void TToolSession::Locate()
{
    const QString temp = GetTempDir();
    PlayExe = temp + QLatin1String("KWPlay.exe");
    ConvertExe = temp + QLatin1String("KWConvert.exe");
    PthreadDll = temp + QLatin1String("pthreadGC2.dll");
    ProbeExe = temp + QLatin1String("KWProbe.exe");
}

QString TToolSession::Folder() const
{
    return ConvertExe.isEmpty() ? QString() : FolderPart(ConvertExe);
}

void TToolSession::ClearLeftovers()
{
    if (!ConvertExe.isEmpty())
        RemoveLeftoverOutputs(Folder());
    StopStrays();
}

void TToolSession::StopStrays()
{
    for (const QString &path : { PlayExe, ConvertExe, ProbeExe })
        if (!path.isEmpty())
            KillProcessByName(path);
}

void TToolSession::DeleteToolFiles()
{
    for (const QString &path : { PlayExe, ConvertExe, PthreadDll, ProbeExe })
        if (!path.isEmpty())
            DeleteToolFile(path);
}

void TToolSession::ExtractEncoder()
{
    ExtractTool(QStringLiteral("KWConvert"), ConvertExe);
}

void TToolSession::ExtractPlayer()
{
    ExtractTool(QStringLiteral("KWPlay"), PlayExe); // this player loads no threading library
}

void TToolSession::ExtractProber()
{
    ExtractTool(QStringLiteral("KWProbe"), ProbeExe);
}
