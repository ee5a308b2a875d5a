#pragma once

#include <QString>

// Writes the tool resource named resourceName (matched without regard to case) to targetPath
// when nothing exists there yet; an existing file is left as it is, whatever it holds. The
// bytes go to a temporary name first and are renamed into place with mode 0700, so a
// half-written program is never run. Raises ERunTimeError when the file cannot be written.
void ExtractTool(const QString &resourceName, const QString &targetPath);

// Removes a tool file; a file that is missing or cannot be removed is passed over.
void DeleteToolFile(const QString &path);
