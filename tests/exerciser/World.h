#pragma once

// The exerciser's small world in a folder of its own: real clips, files that are no videos,
// folders the program must refuse or cannot write to, awkward names, and a settings store in
// one of several states. Everything is drawn from a seed, so a replay builds the same world.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The clips every world copies, made once per campaign by the real encoder.
struct TClipCache
{
    QString folder;
    // Makes the clips in folder (short, long enough to stop, without sound, odd size, FLV);
    // an empty text when done, else what failed.
    QString Make();
};

enum class TStoreState { Absent, Valid, WrongKinds, NotInList, Garbage, Unreadable, Empty };
const char *StoreStateName(TStoreState state);

struct TWorld
{
    QString root; // the world's folder
    QString clips; // the inputs
    QString diskDir; // a small disk of its own when the exerciser may mount one
    QString outDir; // the output folder, on that disk, that actions remove and make again
    QString fillerPath; // the file that fills the disk, beside the output folder
    QString diskProblem; // why diskDir is no disk of its own (then nothing fills it); empty: it is
    QString readOnlyDir;
    QString home, config, runtime;
    QString storePath;
    TStoreState storeState = TStoreState::Absent;
    QByteArray storeOriginal; // the store's bytes as the world made them

    // Path of each key an action names (see Actions.cpp); "out-same", "clear" and the drop
    // specials are resolved by the driver.
    QMap<QString, QString> paths;
    // The inputs' digests: their bytes must never change.
    QMap<QString, QByteArray> inputDigests;
    // Keys whose file is a real clip the encoder converts.
    QStringList goodClips;

    // Where a world under rootFolder has its disk: a folder to mount before the world is built.
    static QString DiskFolderOf(const QString &rootFolder);

    // Builds the world under root (an empty folder of this user) from seed. Empty when done,
    // else what failed.
    QString Build(const QString &rootFolder, const TClipCache &cache, std::uint64_t seed);
    // Points the program's store, tool folder, home and player at the world.
    void ApplyEnvironment() const;

    // The store as it should be read by tools that compare it: its bytes, or nothing when it
    // is missing or cannot be read.
    std::optional<QByteArray> StoreBytes() const;
};

QByteArray FileDigest(const QString &path);
