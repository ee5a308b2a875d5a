#include "UCommandLine.h"

TCommandLine ParseCommandLine(const QStringList &arguments,
                              const std::function<bool(const QString &)> &exists)
{
    TCommandLine line;
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                line.help = true;
            else if (argument == QLatin1String("--version"))
                line.version = true;
            else if (line.unknownOption.isEmpty())
                line.unknownOption = argument;
            continue;
        }
        (exists(argument) ? line.files : line.ignored) << argument;
    }
    return line;
}

QString CommandLineUsage(const QString &programName)
{
    return QStringLiteral("Utilisation : %1 [OPTION]… [VIDÉO]…\n"
                          "Convertit des vidéos pour le web (MP4, WebM, FLV).\n"
                          "Les vidéos données sont à convertir ; plusieurs forment un lot.\n"
                          "\n"
                          "  -h, --help     affiche cette aide et quitte\n"
                          "      --version  affiche la version et quitte\n")
        .arg(programName);
}
