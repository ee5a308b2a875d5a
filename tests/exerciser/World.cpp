/*
 * Lays out on disk what one run feeds the program, then points the process environment at it.
 * TClipCache::Make encodes the clips once; TWorld::Build copies them under awkward names, records
 * a path for each key and a digest of the input files, places earlier outputs and writes a
 * settings store whose state is drawn from the seed. Build expects an empty root, apart from a
 * disk already mounted at DiskFolderOf, and returns at the first failure, leaving what it had
 * made. ApplyEnvironment uses the folders Build has set, so it comes after it and before the
 * application starts.
 */
#include "World.h"

#include "Clip.h"
#include "SettingsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>

#include <sys/stat.h>

namespace {

struct CacheClip
{
    const char *file;
    const char *seconds;
    QSize size;
    int soundRate;
};

// The long clip lasts long enough for a stop at a random moment of its conversion (one to three
// seconds of encoding at the small sizes the worlds' settings ask for), the others a moment.
const CacheClip kCacheClips[] = {
    { "short.mp4", "1", { 320, 240 }, 44100 }, { "long.avi", "60", { 160, 120 }, 44100 },
    { "mute.mov", "2", { 176, 144 }, 0 },      { "odd.mkv", "2", { 161, 121 }, 48000 },
    { "clip.flv", "1", { 160, 120 }, 22050 },
};

// True when the whole array was accepted; an empty array passes too (0 == 0) and leaves an empty
// file, which the "empty" input and the empty store rely on.
bool Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// settingsLines must end each line with its own newline, since the next section header follows
// after a single one. The output folder is stored with a trailing slash.
QByteArray StoreText(const QByteArray &settingsLines, const QString &outFolder)
{
    const QByteArray key = "HKEY_CURRENT_USER\\" + TSettingsStore::ProgramKey().toUtf8();
    // A comment and another program's key: the store keeps what is not its own.
    return "REGEDIT4\n; écrit à la main\n\n[HKEY_CURRENT_USER\\Software\\Autre]\n"
           "\"Nom\"=\"valeur \\\"gardée\\\"\"\n\"Compte\"=dword:0000002a\n\n["
        + key + "]\n\n[" + key + "\\SETTINGS]\n" + settingsLines + "\n[" + key
        + "\\PATH]\n\"OUT\"=\"" + outFolder.toUtf8() + "/\"\n";
}

} // namespace

const char *StoreStateName(TStoreState state)
{
    switch (state) {
    case TStoreState::Absent:
        return "absent";
    case TStoreState::Valid:
        return "valid";
    case TStoreState::WrongKinds:
        return "wrong-kinds";
    case TStoreState::NotInList:
        return "not-in-list";
    case TStoreState::Garbage:
        return "garbage";
    case TStoreState::Unreadable:
        return "unreadable";
    case TStoreState::Empty:
        return "empty";
    }
    // Reached for a value outside the enumeration; with no default label, the compiler can warn
    // when a new state has no name here.
    return "?";
}

QString TClipCache::Make()
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make ") + folder;
    for (const CacheClip &clip : kCacheClips) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(clip.file);
        // The size of a missing file is 0 as well, so missing and empty clips are made, and those
        // with content are reused by later calls.
        if (QFileInfo(path).size() > 0)
            continue;
        ClipOptions options;
        options.seconds = QLatin1String(clip.seconds);
        options.size = clip.size;
        options.soundRate = clip.soundRate;
        if (!MakeClip(path, options))
            return QStringLiteral("the encoder did not make ") + path;
        // A sequence started as root gives up its rights before it copies the clips, so the files
        // must be readable, and the folder open, to other users.
        chmod(QFile::encodeName(path).constData(), 0644);
    }
    chmod(QFile::encodeName(folder).constData(), 0755);
    return {};
}

QByteArray FileDigest(const QString &path)
{
    QFile file(path);
    // The empty result stands for a file that cannot be opened; an empty file still gives a digest
    // of 64 hex digits, so the two stay distinct.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QString TWorld::DiskFolderOf(const QString &rootFolder)
{
    // The caller mounts the disk here before Build runs, and Build takes diskDir from the same
    // function, so the two cannot drift apart.
    return rootFolder + QStringLiteral("/disque");
}

QString TWorld::Build(const QString &rootFolder, const TClipCache &cache, std::uint64_t seed)
{
    // One generator serves the whole build, so the order of draws is part of what a seed means:
    // noise bytes, store state, stored folder, then the details of that state. A draw added or
    // moved changes what follows it for existing seeds.
    std::mt19937_64 random(seed ^ 0x5741524c44ull);
    root = rootFolder;
    clips = root + QStringLiteral("/vidéos d'entrée");
    diskDir = DiskFolderOf(root);
    outDir = diskDir + QStringLiteral("/sorties");
    fillerPath = diskDir + QStringLiteral("/remplissage.bin");
    readOnlyDir = root + QStringLiteral("/lecture seule");
    home = root + QStringLiteral("/maison");
    config = root + QStringLiteral("/config");
    runtime = root + QStringLiteral("/run");
    // mkpath accepts folders that exist, so a disk mounted beforehand is no obstacle. The last
    // entry is a folder with a video's extension, for the "folder" input.
    for (const QString &folder : { clips, outDir, readOnlyDir, home + QStringLiteral("/Videos"),
                                   config, runtime, clips + QStringLiteral("/dossier.avi") })
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot make ") + folder;
    // Qt warns about a runtime folder that others can enter, and the run records Qt's warnings.
    chmod(QFile::encodeName(runtime).constData(), 0700);

    // The inputs, under names with spaces, quotes, a colon, a leading dash, accents.
    const struct
    {
        const char *key;
        const char *cached;
        QString name;
    } inputs[] = {
        { "short", "short.mp4", QStringLiteral("vidéo courte.mp4") },
        { "long", "long.avi", QStringLiteral("l'été \"long\".avi") },
        { "mute", "mute.mov", QStringLiteral("-muet.mov") },
        { "odd", "odd.mkv", QStringLiteral("taille:impaire 161x121.mkv") },
        { "oldflv", "clip.flv", QStringLiteral("déjà converti.flv") },
    };
    for (const auto &input : inputs) {
        const QString path = clips + QLatin1Char('/') + input.name;
        // QFile::copy refuses to overwrite, so building twice in the same root fails here.
        if (!QFile::copy(cache.folder + QLatin1Char('/') + QLatin1String(input.cached), path))
            return QStringLiteral("cannot copy ") + QLatin1String(input.cached);
        QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        paths[QLatin1String(input.key)] = path;
        // The noise, empty, missing and folder inputs below stay out of this list, as they are no
        // clips to convert.
        goodClips << QLatin1String(input.key);
    }
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random());
    paths["noise"] = clips + QStringLiteral("/bruit aléatoire.avi");
    paths["empty"] = clips + QStringLiteral("/vide.mpg");
    if (!Put(paths["noise"], noise) || !Put(paths["empty"], QByteArray()))
        return QStringLiteral("cannot write the files that are no videos");
    // No file is made for this key, so it gets no digest below.
    paths["missing"] = clips + QStringLiteral("/absent.avi");
    paths["folder"] = clips + QStringLiteral("/dossier.avi");
    // Relative: the open dialog's folder is where the program looks for it.
    paths["relative-in"] = QStringLiteral("vidéo courte.mp4");
    // Digests are keyed by path, not by input key, and are taken once the inputs are written. The
    // relative path is left out: it would be looked up in the current folder, and its file is
    // already covered as "short".
    for (const char *key : { "short", "long", "mute", "odd", "oldflv", "noise", "empty" })
        inputDigests[paths[key]] = FileDigest(paths[key]);

    // Outputs.
    paths["out-new"] = outDir + QStringLiteral("/résultat final.flv");
    paths["out-existing"] = outDir + QStringLiteral("/existante.flv");
    paths["out-ro-existing"] = readOnlyDir + QStringLiteral("/ancienne.flv");
    paths["out-ro-new"] = readOnlyDir + QStringLiteral("/nouvelle.flv");
    // The folder "manquant" is never created here, so this output has no parent folder.
    paths["out-missing"] = root + QStringLiteral("/manquant/x.flv");
    paths["out-relative"] = QStringLiteral("film relatif.flv");
    paths["out-folder"] = outDir;
    paths["out-folder-slash"] = outDir + QLatin1Char('/');
    paths["out-dash"] = outDir + QStringLiteral("/-tiret.flv");
    paths["out-mp4"] = outDir + QStringLiteral("/vidéo.mp4");
    paths["out-webm"] = outDir + QStringLiteral("/vidéo.webm");
    paths["out-colon"] = outDir + QStringLiteral("/a:b \"c\".flv");
    if (!QFile::copy(cache.folder + QStringLiteral("/clip.flv"), paths["out-existing"])
        || !QFile::copy(cache.folder + QStringLiteral("/clip.flv"), paths["out-ro-existing"]))
        return QStringLiteral("cannot place the earlier outputs");
    // Mode 0555 forbids creating, renaming or removing entries, so the earlier output had to be
    // copied in first. That file keeps its own modes.
    chmod(QFile::encodeName(readOnlyDir).constData(), 0555);

    // The store.
    storePath = config + QStringLiteral("/movarin/registry.reg");
    // A valid store most often: its settings give every format on small pictures, which keeps
    // the real encodes short.
    static const TStoreState others[]
        = { TStoreState::Absent,  TStoreState::WrongKinds, TStoreState::NotInList,
            TStoreState::Garbage, TStoreState::Unreadable, TStoreState::Empty };
    // Draws 0 to 3 give a valid store (four in ten); 4 to 9 pick one of the six others, one in ten
    // each. A draw of 7 gives others[3], Garbage.
    const int storeDraw = std::uniform_int_distribution<int>(0, 9)(random);
    storeState = storeDraw < 4 ? TStoreState::Valid : others[storeDraw - 4];
    // Drawn even for states that store no folder, so the draws before the switch are the same in
    // number for each state.
    const QString storedOut = (random() % 2) ? outDir : clips;
    switch (storeState) {
    case TStoreState::Absent:
        break;
    case TStoreState::Valid: {
        static const char *const formats[] = { "FLV", "MP4", "WEBM" };
        static const QSize sizes[] = { { 160, 120 }, { 176, 144 }, { 240, 180 }, { 320, 240 } };
        const char *format = formats[random() % 3];
        const QSize size = sizes[random() % 4];
        // A dword takes eight hexadecimal digits, hence the width, base and zero padding: 320 by
        // 240 becomes 00000140 and 000000f0.
        storeOriginal = StoreText(
            QStringLiteral("\"FrameRate\"=\"25\"\n\"SoundRate\"=\"48\"\n\"BitRate\"=\"400\"\n"
                           "\"Width\"=dword:%1\n\"Height\"=dword:%2\n\"Format\"=\"%3\"\n"
                           "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"16\"\n")
                .arg(size.width(), 8, 16, QLatin1Char('0'))
                .arg(size.height(), 8, 16, QLatin1Char('0'))
                .arg(QLatin1String(format))
                .toUtf8(),
            storedOut);
        break;
    }
    case TStoreState::WrongKinds:
        // Either a rate that is text in the valid store comes as a number, or a width that is a
        // number comes as five raw bytes.
        storeOriginal = StoreText((random() % 2) ? "\"FrameRate\"=dword:0000001e\n"
                                                 : "\"Width\"=hex:01,02,03,04,05\n",
                                  storedOut);
        break;
    case TStoreState::NotInList:
        // These settings are text, as in the valid store, so the values alone are out of place and
        // not their kinds.
        storeOriginal = StoreText("\"FrameRate\"=\"31\"\n\"BitRate\"=\"801\"\n\"SoundRate\"=\"44,"
                                  "1\"\n\"Format\"=\"AVI\"\n\"RateMode\"=\"taille\"\n"
                                  "\"MaxSizeMB\"=\"0\"\n",
                                  storedOut);
        break;
    case TStoreState::Garbage:
        storeOriginal = QByteArray(3000, Qt::Uninitialized);
        for (char &c : storeOriginal)
            c = char(random());
        break;
    case TStoreState::Unreadable:
        // The text is well formed; the mode taken away after writing is what makes this state.
        storeOriginal = StoreText("\"FrameRate\"=\"25\"\n", storedOut);
        break;
    case TStoreState::Empty:
        // The file will exist with no bytes. storeOriginal is empty for Absent too, so storeState
        // must be asked to tell them apart.
        storeOriginal = QByteArray();
        break;
    }
    if (storeState != TStoreState::Absent) {
        // The store's own folder is made here and not with the others, so an absent store lacks
        // its folder as well.
        if (!QDir().mkpath(QFileInfo(storePath).path()) || !Put(storePath, storeOriginal))
            return QStringLiteral("cannot write the store");
        // This has to follow the write, which needs the file open. storeOriginal still holds the
        // bytes, while StoreBytes gives nothing until the mode changes.
        if (storeState == TStoreState::Unreadable)
            chmod(QFile::encodeName(storePath).constData(), 0);
    }
    return {};
}

void TWorld::ApplyEnvironment() const
{
    // Qt reads its platform when the application object is made, and child processes inherit these
    // values, so later calls would come too late for either.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The player needs no display and no sound card.
    qputenv("SDL_AUDIODRIVER", "dummy");
    qputenv("SDL_VIDEODRIVER", "dummy");
    // Without these, a child process that ignores the dummy drivers still finds no display of the
    // user's to open a window on.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // The user's desktop must not see the exerciser's jobs.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/movarin-exerciser");
    // Encoder error texts as the program meets them on a French desktop are its own; the
    // system's messages stay in one known language.
    qputenv("LC_ALL", "C.UTF-8");
}

std::optional<QByteArray> TWorld::StoreBytes() const
{
    QFile file(storePath);
    // An empty store gives an empty array, not nullopt, so callers can tell it from one that is
    // missing or unreadable.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
