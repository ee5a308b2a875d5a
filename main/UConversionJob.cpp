#include "UConversionJob.h"

#include "UOutputFile.h"
#include "UProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

TConversionJob::TConversionJob(QString &errorText)
    : m_error(errorText)
{ }

TConversionJob::~TConversionJob()
{
    DropTemporary();
}

void TConversionJob::Begin(const QString &inputArgument, const QString &convertExe)
{
    m_inputArgument = inputArgument;
    m_convertExe = convertExe;
    m_lastEncoderLine.clear();
    m_error.clear();
    m_output.clear();
    m_temporary.clear();
    m_encoderPid = 0;
    m_stopped = false;
    m_quiet = false;
    m_active = true;
}

QString TConversionJob::PrepareOutput(const QString &output, const QString &toolFolder)
{
    m_output = output;
    m_toolFolder = toolFolder;
    const QString tag = QString::number(getpid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::system()->generate(), 36);
    const QString temporary = TemporaryOutputPath(output, tag);
    // Made here first: a folder where nothing can be written is said before the encoder runs.
    const QByteArray path = QFile::encodeName(temporary);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const QString reason = ErrnoText(errno);
        return QFileInfo::exists(output)
            ? QStringLiteral("Impossible de remplacer %1 : %2").arg(output, reason)
            : QStringLiteral("Impossible de créer %1 : %2").arg(output, reason);
    }
    close(fd);
    m_temporary = temporary;
    RecordTemporaryOutput(toolFolder, temporary);
    // The encoder makes the file itself: it never writes over an existing one.
    unlink(path.constData());
    return QString();
}

void TConversionJob::Stop(bool quiet)
{
    m_quiet = m_quiet || quiet;
    if (!m_active)
        return;
    m_stopped = true;
    if (m_encoderPid > 0)
        KillProcess(m_encoderPid);
}

TEncoderLine TConversionJob::TakeLine(const QString &line)
{
    const TEncoderLine parsed = ParseEncoderLine(line, m_inputArgument);
    switch (parsed.kind) {
    case TEncoderLine::Kind::Error:
        m_error = parsed.error;
        m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::SizeWithoutUnit:
    case TEncoderLine::Kind::Other:
        if (!line.trimmed().isEmpty())
            m_lastEncoderLine = line;
        break;
    case TEncoderLine::Kind::Progress:
        break;
    }
    return parsed;
}

QString TConversionJob::End(const TRunOutcome &run)
{
    const bool cleanExit = run.kind == TRunOutcome::Kind::Exited && run.code == 0;
    QString placeError;
    if (m_stopped || cleanExit)
        placeError = PlaceOutput();
    else
        DropTemporary();

    TJobEnd end;
    end.stopped = m_stopped;
    end.run = run;
    end.recordedError = m_error;
    end.lastEncoderLine = m_lastEncoderLine;
    end.outputExists = !m_output.isEmpty() && QFileInfo(m_output).isFile();
    end.convertExe = m_convertExe;
    end.output = m_output;
    m_error = cleanExit && !m_stopped && !placeError.isEmpty() ? placeError : JobOutcomeText(end);
    m_active = false;
    m_encoderPid = 0;
    return m_error;
}

void TConversionJob::Abort()
{
    DropTemporary();
    m_active = false;
    m_encoderPid = 0;
}

// The encoder's file takes the output's place in one step. Empty when done or when there is
// nothing to place; else the French text of the failure, and the temporary file is gone.
QString TConversionJob::PlaceOutput()
{
    if (m_temporary.isEmpty())
        return QString();
    const QByteArray from = QFile::encodeName(m_temporary);
    QString error;
    if (access(from.constData(), F_OK) == 0
        && rename(from.constData(), QFile::encodeName(m_output).constData()) != 0)
        error = QStringLiteral("Impossible de remplacer %1 : %2").arg(m_output, ErrnoText(errno));
    DropTemporary();
    return error;
}

void TConversionJob::DropTemporary()
{
    if (m_temporary.isEmpty())
        return;
    unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
    ForgetTemporaryOutput(m_toolFolder);
}
