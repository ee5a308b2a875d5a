#include "SettingsStore.h"

#include "UPathRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Long enough for any other copy to finish one write; a dead holder's lock is taken over at once.
constexpr int kLockWaitMs = 10000;

[[noreturn]] void Raise(const QString &text)
{
    throw ERegistryException(text.toStdString());
}

// The running executable's file name without folder and last extension.
QString RunningProgramName()
{
    const QString exe = QCoreApplication::instance()
        ? QCoreApplication::applicationFilePath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return ProgramNameOf(QFileInfo(exe).fileName());
}

QString Unreadable(const QString &path)
{
    return QStringLiteral("Fichier de réglages illisible : %1").arg(path);
}

QString WrongKind(const QString &name)
{
    return QStringLiteral("Type de données incorrect pour '%1'").arg(name);
}

QString GetDataFailed(const QString &name)
{
    return QStringLiteral("Echec à l'obtention des données pour '%1'").arg(name);
}

QString CreateKeyFailed(const QString &section)
{
    return QStringLiteral("Echec à la création de la clé %1").arg(section);
}

QString SetDataFailed(const QString &name)
{
    return QStringLiteral("Echec à la définition des données pour '%1'").arg(name);
}

// A missing file is an empty store; one that exists but cannot be read or parsed raises.
TStoreTree LoadTree(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        Raise(Unreadable(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Raise(Unreadable(path));
    auto tree = ParseStoreText(bytes);
    if (!tree)
        Raise(Unreadable(path));
    return *tree;
}

// Creates the missing folders of dir, each one private to the user.
bool MakePrivateFolder(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.exists())
        return info.isDir();
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !MakePrivateFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || errno == EEXIST;
}

// Replaces the whole file at once: a reader sees the old content or the new, never a part.
bool SaveTree(const QString &path, const TStoreTree &tree)
{
    // A file the user made read-only is left alone, though its folder would allow a rename.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = FormatStoreText(tree);
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

// Runs change on the current content under the lock and writes the result when change says so.
// Returns false when the file could not be written; an unreadable file raises and stays as is.
bool UpdateFile(const std::function<bool(TStoreTree &)> &change)
{
    const QString path = TSettingsStore::FilePath();
    if (!MakePrivateFolder(QFileInfo(path).path()))
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;
    TStoreTree tree = LoadTree(path);
    if (!change(tree))
        return true;
    return SaveTree(path, tree);
}

} // namespace

TSettingsStore::TSettingsStore()
    : TSettingsStore(RunningProgramName())
{ }

TSettingsStore::TSettingsStore(const QString &programName)
    : m_key(QStringLiteral("Software\\") + programName)
{
    const QString root = KeyPath(QString());
    if (LoadTree(FilePath()).Find(root))
        return;
    // The result is not checked, as the registry's open-or-create leaves it to later writes.
    UpdateFile([&root](TStoreTree &tree) {
        if (tree.Find(root))
            return false;
        tree.Ensure(root);
        return true;
    });
}

QString TSettingsStore::KeyPath(const QString &section) const
{
    QString path = QStringLiteral("HKEY_CURRENT_USER\\") + m_key;
    if (!section.isEmpty())
        path += u'\\' + section;
    return path;
}

std::optional<TStoreValue> TSettingsStore::Lookup(const QString &section, const QString &name) const
{
    const TStoreTree tree = LoadTree(FilePath());
    const TStoreKey *key = tree.Find(KeyPath(section));
    const TStoreValue *value = key ? key->Find(name) : nullptr;
    if (!value)
        return std::nullopt;
    return *value;
}

QString TSettingsStore::ReadString(const QString &section, const QString &name,
                                   const QString &def) const
{
    const auto value = Lookup(section, name);
    if (!value)
        return def;
    if (value->kind != TStoreValue::Kind::Text)
        Raise(WrongKind(name));
    return value->text;
}

int TSettingsStore::ReadInteger(const QString &section, const QString &name, int def) const
{
    const auto value = Lookup(section, name);
    if (!value)
        return def;
    switch (value->kind) {
    case TStoreValue::Kind::Text:
        return TextToInteger(value->text).value_or(def);
    case TStoreValue::Kind::Dword:
        return qint32(value->dword);
    case TStoreValue::Kind::Binary:
    case TStoreValue::Kind::Comment:
        break;
    }
    // Data that does not fit an integer fails before its kind is even looked at.
    if (value->bytes.size() > 4)
        Raise(GetDataFailed(name));
    Raise(WrongKind(name));
}

bool TSettingsStore::HasValues(const QString &section) const
{
    const TStoreTree tree = LoadTree(FilePath());
    const TStoreKey *key = tree.Find(KeyPath(section));
    if (!key)
        return false;
    return std::any_of(key->values.begin(), key->values.end(), [](const TStoreValue &value) {
        return value.kind != TStoreValue::Kind::Comment;
    });
}

void TSettingsStore::WriteString(const QString &section, const QString &name, const QString &value)
{
    SetValue(section, name, [&](const TStoreValue *) {
        TStoreValue v;
        v.kind = TStoreValue::Kind::Text;
        v.text = value;
        return v;
    });
}

void TSettingsStore::WriteInteger(const QString &section, const QString &name, int value)
{
    SetValue(section, name, [&](const TStoreValue *old) {
        TStoreValue v;
        if (old && old->kind == TStoreValue::Kind::Text) {
            v.kind = TStoreValue::Kind::Text;
            v.text = QString::number(value);
        } else {
            v.kind = TStoreValue::Kind::Dword;
            v.dword = quint32(value);
        }
        return v;
    });
}

void TSettingsStore::SetValue(const QString &section, const QString &name,
                              const std::function<TStoreValue(const TStoreValue *old)> &make)
{
    // A line break would end the key's header line and spoil the file for every later read.
    if (section.contains(u'\n') || section.contains(u'\r'))
        Raise(CreateKeyFailed(section));
    const QString root = KeyPath(QString());
    const QString path = KeyPath(section);
    bool sectionExisted = LoadTree(FilePath()).Find(path) != nullptr;
    const bool written = UpdateFile([&](TStoreTree &tree) {
        sectionExisted = tree.Find(path) != nullptr;
        tree.Ensure(root);
        TStoreKey &key = tree.Ensure(path);
        TStoreValue *old = key.Find(name);
        TStoreValue value = make(old);
        if (old) {
            value.name = old->name; // the registry keeps the name as first spelt
            *old = value;
        } else {
            value.name = name;
            key.values.append(value);
        }
        return true;
    });
    if (!written) {
        Raise(sectionExisted ? SetDataFailed(name) : CreateKeyFailed(section));
    }
}

QString TSettingsStore::FilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/movarin/registry.reg");
}

QString TSettingsStore::ProgramKey()
{
    return QStringLiteral("Software\\") + RunningProgramName();
}
