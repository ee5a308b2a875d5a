#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the program makes of its command line (the arguments after the program's name, Qt's own
// already taken out).
struct TCommandLine
{
    bool help = false; // --help, -h: the usage is printed and the program ends
    bool version = false; // --version: the version is printed and the program ends
    QString unknownOption; // the first other option; the program ends with an error
    QStringList files; // existing files, in order: the video or videos to convert
    QStringList ignored; // arguments that name no existing file
};
// "--" ends the options: what follows is a file name even when it starts with '-'. exists tells
// whether a path names an existing file (not a folder).
TCommandLine ParseCommandLine(const QStringList &arguments,
                              const std::function<bool(const QString &)> &exists);
// The usage --help prints, for the program named programName.
QString CommandLineUsage(const QString &programName);
