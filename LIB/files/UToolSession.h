#pragma once

#include <QString>

// The tools of one run of the program: where the encoder, the player and the prober are written
// (the user's private tool folder), what earlier runs left there, and their removal at the end.
struct TToolSession
{
    // Tool file paths, fixed by Locate; empty when the tool folder could not be had.
    QString ConvertExe;
    QString PlayExe;
    QString PthreadDll;
    QString ProbeExe;

    // Fixes the tool paths in the private tool folder (GetTempDir). Raises ERunTimeError when
    // that folder cannot be made or is not private; the paths then stay empty.
    void Locate();
    // The tool folder with its trailing slash, empty before Locate succeeded.
    QString Folder() const;
    // What earlier runs left: the temporary outputs of copies that were killed, then players
    // and encoders still running by name (another running copy's are spared).
    void ClearLeftovers();
    // Stops by name every player, then every encoder (the window is closing).
    void StopStrays();
    // Removes the tool files; missing ones are passed over.
    void DeleteToolFiles();
    // Write a tool out when it is not there yet; raise ERunTimeError when it cannot be written.
    void ExtractEncoder();
    void ExtractPlayer();
    void ExtractProber();
};
