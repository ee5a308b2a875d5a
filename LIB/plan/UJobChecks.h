#pragma once

#include "UConversionSettings.h"

#include <QString>

// What the window hands over when the user asks for a conversion.
struct TJobRequest
{
    QString inputText; // the input path as typed
    QString outputText; // the output path as typed
    QString inputFolder; // a relative input is taken from here: the open dialog's folder
    QString outputFolder; // a relative output goes here: the save dialog's initial folder
    TConversionSettings settings;
};

// What the checks before a job found.
struct TJobCheck
{
    QString input; // the input as resolved (ResolveUserPath), to run on and to show
    QString output; // the output as resolved
    QString refusal; // the French text of the error box; empty when the job may start
};

// Resolves both paths against their folders, then refuses the job for the first of these, in
// this order, with the text given:
//  1. the input is not an existing file (a folder is not one): "Absence fichier à convertir : "
//     + input;
//  2. the output ends with '/' or is a folder (a link to one too): "La destination est un
//     dossier : " + output;
//  3. the output's folder (FolderPart) is not an existing folder: "Absence répertoire de
//     destination : " + folder;
//  4. the output is the input, whatever the spelling (a link, a hard link, "..": the same device
//     and inode; the same absolute path when either cannot be read): "La vidéo à convertir ne
//     peut pas être remplacée : " + output;
//  5. the settings are not ones the encoder can take: SettingsProblem's text.
// Reads the file system (stat) and changes nothing there.
TJobCheck CheckJob(const TJobRequest &request);

// The question before a job whose folder has less free space (availableBytes, below 0 when
// unknown) than the job is expected to write (expectedBytes, 0 when unknown): "Il reste 12 Mo
// sur le disque de /home/lea/Vidéos ; la vidéo en demande environ 24 Mo. Convertir quand
// même ?"; empty when there is room or nothing is known.
QString LowSpaceQuestion(qint64 expectedBytes, qint64 availableBytes, const QString &folder);
