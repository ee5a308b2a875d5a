#pragma once

#include <QString>
#include <QStringList>

// Path rules of the main window. Paths use '/' and have no drive letters.

// Everything up to and including the last '/'; empty when there is none.
QString FolderPart(const QString &path);
// Everything after the last '/'.
QString FileNamePart(const QString &path);
// The file name without folder and without its extension (the text after its last dot).
QString BaseNameWithoutExtension(const QString &path);
// A folder as the save dialog keeps it: one trailing '/' dropped, unless the text is one character.
QString InitialDirOf(const QString &folder);
// The proposed output: the folder, a '/' unless it ends with one, and the chosen file's name
// with its extension replaced by the output format's extension, dot included (appended when the
// name has none).
QString ProposeOutputPath(const QString &initialDir, const QString &chosenFile,
                          const QString &extension = QStringLiteral(".flv"));
// The application title: the file name up to its first dot, every letter after the first in
// lower case ("Movarin.bin" gives "Movarin").
QString ApplicationTitleOf(const QString &fileName);
// The settings key name: the file name without its last extension.
QString ProgramNameOf(const QString &fileName);
// Where outputs go when nothing is stored: the program's folder when the user can write there,
// else the user's Videos folder, else the home folder.
QString DefaultOutputFolder(const QString &programFolder);

// A dialog filter written as "Label|pattern;pattern|Label|pattern" turned into the file dialog's
// name filters; the label is kept as written and "*.*" means every file.
QStringList QtNameFilters(const QString &filter);

// The open dialog's filter: the designed video types first under their designed label, then what
// people have today (Matroska, WebM, FLV, 3GP, transport streams, Ogg, M4V, ASF, DV), each in
// lower and upper case (a phone's ".MOV", a camcorder's ".MTS"), then every file.
QString InputDialogFilter();

// How the encoder is handed a path: as a file, never as a protocol or an option.
QString EncoderPathArgument(const QString &path);
// How a path is written as a filter's option value in the encoder's filter description: escaped
// for the option (\ ' :) and then for the description ([ ] , ; and those again), so that no
// character of it can end the value or start another filter.
QString FilterPathArgument(const QString &path);
