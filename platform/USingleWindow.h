#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QDBusConnection;

// One window for every start of the program on a desktop: the first copy owns the bus name
// io.github.movarin.Movarin and serves org.freedesktop.Application at /io/github/movarin/Movarin
// (what a desktop entry with DBusActivatable=true is opened through); a later start hands its
// files to it and ends. Without a session bus each copy works alone.

// The bus name and object path of the running copy, as the desktop entry's id gives them.
extern const char *const kApplicationBusName;
extern const char *const kApplicationObjectPath;

// The local files that uris name: "file:" URIs of this machine only (no host but "localhost",
// no query, no fragment), decoded to paths; any other scheme or shape is left out, so that a
// caller on the bus can only name files.
QStringList LocalFilesOfUris(const QStringList &uris);
// The URIs that name files (absolute paths), as Open takes them.
QStringList UrisOfFiles(const QStringList &files);

class TSingleWindow : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        Alone, // no session bus, or no answer from the copy that owns the name
        First, // this copy owns the name and serves the interface
        HandedOver, // another copy took the files (or was asked to show itself)
    };

    explicit TSingleWindow(QObject *parent = nullptr);
    ~TSingleWindow() override;

    // Takes the name, or hands files to the copy that has it and waits at most replyMs for its
    // answer. To be called once, after the application object is made and before any window.
    Start Claim(const QStringList &files, int replyMs = kDefaultReplyMs);

    static constexpr int kDefaultReplyMs = 10000;

signals:
    // Another start asked this copy to show itself (Activate, or Open with no file left).
    void Activated();
    // Another start handed files to this copy: local, absolute paths, in its order.
    void FilesOpened(const QStringList &files);

private:
    friend class TApplicationAdaptor;
    void Open(const QStringList &uris);

    bool m_owner = false; // the name is this copy's
};
