#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The settings file in memory: REGEDIT4 keys with their values, in file order.

struct TStoreValue
{
    enum class Kind {
        Text, // "Name"="text"
        Dword, // "Name"=dword:000003e8
        Binary, // "Name"=hex:..  or  "Name"=hex(N):..  (type N kept, 3 for plain hex:)
        Comment, // a ';' line kept in place; name unused
    };
    Kind kind = Kind::Text;
    QString name; // empty for the key's default value, written as @
    QString text; // Text; Comment: the whole line
    quint32 dword = 0;
    uint type = 3; // Binary: the registry data type
    QByteArray bytes; // Binary
};

struct TStoreKey
{
    QString path; // as in the header, without brackets
    QList<TStoreValue> values;

    // Names compare without regard to case, as the registry does; comments are passed over.
    TStoreValue *Find(const QString &name);
    const TStoreValue *Find(const QString &name) const;
};

struct TStoreTree
{
    QStringList preamble; // comment lines before the first key
    QList<TStoreKey> keys;

    TStoreKey *Find(const QString &path);
    const TStoreKey *Find(const QString &path) const;
    // The key, appended when missing.
    TStoreKey &Ensure(const QString &path);
};

// Reads the whole file. An empty (or blank) file is an empty tree. Anything that is not plainly
// understood (bad UTF-8, no REGEDIT4 header, a deletion entry, an unknown escape, a value twice
// in one key...) fails with a short reason, so that nothing the file holds is ever dropped.
std::optional<TStoreTree> ParseStoreText(const QByteArray &bytes, QString *reason = nullptr);

// The file as this program writes it: UTF-8, "\n" line ends, one blank line before each key.
QByteArray FormatStoreText(const TStoreTree &tree);

// Text read as a signed 32-bit integer: leading spaces skipped, an optional sign, hexadecimal
// digits after "$", "x", "X", "0x" or "0X", decimal ones otherwise. Hexadecimal gives the 32-bit
// pattern ("$FFFFFFFF" is -1) and the sign then applies to it; decimal must lie within the
// signed 32-bit range. Nothing when the text does not convert completely.
std::optional<qint32> TextToInteger(const QString &text);
