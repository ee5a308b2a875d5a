#pragma once

#include "DTools.h"
#include "StoreFormat.h"

#include <QString>

#include <functional>
#include <optional>

// The per-user settings store: a registry-like tree of keys with typed values (text or 32-bit
// integer), kept in one REGEDIT4 text file under $XDG_CONFIG_HOME. The program's key is
// HKEY_CURRENT_USER\Software\<program file name without folder and last extension>; a section
// is a subkey of it. Every write reaches the file at once, atomically and under a lock.
//
// A store file that exists but cannot be read or understood is never replaced: the constructor
// and every read or write that meets it raise "Fichier de réglages illisible : <path>".
class TSettingsStore
{
public:
    // Opens the store for this program and creates its key when missing. As with the registry's
    // open-or-create, a key that cannot be written is no error for a handler that only reads.
    TSettingsStore();
    // For tests and other programs' keys: the key name is "Software\" + programName.
    explicit TSettingsStore(const QString &programName);

    QString ReadString(const QString &section, const QString &name, const QString &def) const;
    int ReadInteger(const QString &section, const QString &name, int def) const;
    void WriteString(const QString &section, const QString &name, const QString &value);
    void WriteInteger(const QString &section, const QString &name, int value);
    // True when the section exists and holds at least one value (comments are no values), so
    // that a caller can tell settings saved before from a store that never had any.
    bool HasValues(const QString &section) const;

    // The file that holds every key of the user.
    static QString FilePath();
    // "Software\<name>" for the running executable.
    static QString ProgramKey();

private:
    QString KeyPath(const QString &section) const;
    std::optional<TStoreValue> Lookup(const QString &section, const QString &name) const;
    // Puts make(old value or null) in place of the value, creating the section when needed.
    void SetValue(const QString &section, const QString &name,
                  const std::function<TStoreValue(const TStoreValue *old)> &make);

    QString m_key;
};

// Failures of the store raise this; the text is the French message shown to the user.
class ERegistryException : public ERunTimeError
{
public:
    using ERunTimeError::ERunTimeError;
};
