#pragma once

#include <QString>

#include <memory>

// The tools of one running copy of the program: where the encoder, the player and the prober
// are written (a folder of this copy's own inside the user's private tool folder), what copies
// that are gone left there, and their removal at the end. Another running copy's folder, files
// and tools are never touched.
struct TToolSession
{
    // Tool file paths, fixed by Locate; empty when the tool folder could not be had.
    QString ConvertExe;
    QString PlayExe;
    QString PthreadDll;
    QString ProbeExe;

    // Fixes the tool paths in this copy's own folder, "copy-<pid>-<n>/" inside the private tool
    // folder (GetTempDir), and makes that folder 0700 (when it cannot be made yet, the first
    // tool written out makes it); the folder is held until the session (and every copy of it)
    // ends, and removed then when it is empty. Raises ERunTimeError when the private tool folder
    // cannot be made or is not private; the paths then stay empty.
    void Locate();
    // This copy's tool folder with its trailing slash, empty before Locate succeeded.
    QString Folder() const;
    // What copies that are gone left: their players and encoders still running, the temporary
    // outputs their journals name and their tool folders (pass logs included); then, when no
    // other copy runs, what older versions left directly in the private tool folder (tool files,
    // pass logs). Players and encoders running by name elsewhere are stopped as strays, but
    // those of another running copy.
    void ClearLeftovers();
    // Stops by name every player, then every encoder, but another running copy's (those it
    // started, and those run from its folder); this copy's own are stopped (the window closes).
    void StopStrays();
    // Removes this copy's tool files; when no other copy runs, also what older versions left
    // directly in the private tool folder. Missing files are passed over.
    void DeleteToolFiles();
    // Write a tool out when it is not there yet; raise ERunTimeError when it cannot be written
    // (also when this copy's folder, once made, was taken away).
    void ExtractEncoder();
    void ExtractPlayer();
    void ExtractProber();

private:
    struct THeldFolder;

    // Makes this copy's folder when it is missing and holds it for the copy's life; 0, else the
    // errno of what failed (EPERM: something not private is in its place).
    int HoldFolder();
    // The same for writing toolPath out: raises ERunTimeError naming it when the folder cannot
    // be had.
    void RequireFolder(const QString &toolPath);
    // Whether another copy of the program runs for this user (this process's other sessions
    // count as other copies).
    bool OtherCopyRuns() const;
    void RemoveOlderVersionsFiles() const;

    QString m_top; // the private tool folder, with its trailing slash
    QString m_name; // this copy's folder's name in it
    std::shared_ptr<THeldFolder> m_held;
    bool m_wasHeld = false;
};
