#pragma once

// What must hold for any store file and any integer text: a file that is read is written back
// with everything it held, and the integer rule agrees with a plain reading of its wording.

#include "StoreFormat.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

namespace FuzzCheck {

inline std::string Show(const QString &text)
{
    return "\"" + text.toStdString() + "\"";
}

// A comment keeps its text; only carriage returns at its end, which no line format can tell
// from a line end, may be lost.
inline QString CommentText(QString text)
{
    while (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

inline std::string CompareValues(const TStoreValue &a, const TStoreValue &b)
{
    if (a.kind != b.kind)
        return "kind of value " + Show(a.name) + " changed";
    switch (a.kind) {
    case TStoreValue::Kind::Text:
        if (a.name != b.name || a.text != b.text)
            return "text value " + Show(a.name) + " changed";
        break;
    case TStoreValue::Kind::Dword:
        if (a.name != b.name || a.dword != b.dword)
            return "integer value " + Show(a.name) + " changed";
        break;
    case TStoreValue::Kind::Binary:
        if (a.name != b.name || a.type != b.type || a.bytes != b.bytes)
            return "binary value " + Show(a.name) + " changed";
        break;
    case TStoreValue::Kind::Comment:
        if (CommentText(a.text) != CommentText(b.text))
            return "comment " + Show(a.text) + " changed";
        break;
    }
    return {};
}

inline std::string CompareTrees(const TStoreTree &a, const TStoreTree &b)
{
    if (a.preamble.size() != b.preamble.size())
        return "the comments before the first key changed";
    for (qsizetype i = 0; i < a.preamble.size(); ++i) {
        if (CommentText(a.preamble[i]) != CommentText(b.preamble[i]))
            return "comment " + Show(a.preamble[i]) + " changed";
    }
    if (a.keys.size() != b.keys.size())
        return "the number of keys changed";
    for (qsizetype k = 0; k < a.keys.size(); ++k) {
        const TStoreKey &ka = a.keys[k], &kb = b.keys[k];
        if (ka.path != kb.path)
            return "key " + Show(ka.path) + " became " + Show(kb.path);
        if (ka.values.size() != kb.values.size())
            return "the values of key " + Show(ka.path) + " changed in number";
        for (qsizetype v = 0; v < ka.values.size(); ++v) {
            if (std::string why = CompareValues(ka.values[v], kb.values[v]); !why.empty())
                return why + " in key " + Show(ka.path);
        }
    }
    return {};
}

inline bool HasCommentEndingInReturn(const TStoreTree &tree)
{
    auto endsInReturn = [](const QString &text) { return text.endsWith(QLatin1Char('\r')); };
    if (std::any_of(tree.preamble.begin(), tree.preamble.end(), endsInReturn))
        return true;
    for (const TStoreKey &key : tree.keys) {
        for (const TStoreValue &v : key.values) {
            if (v.kind == TStoreValue::Kind::Comment && endsInReturn(v.text))
                return true;
        }
    }
    return false;
}

// A tree written out reads back the same, and writing it again changes nothing (a comment that
// ends in carriage returns loses one at each writing, which no line format can avoid).
inline std::string CheckWrittenTree(const TStoreTree &tree)
{
    const QByteArray written = FormatStoreText(tree);
    QString reason;
    const auto again = ParseStoreText(written, &reason);
    if (!again)
        return "a written file does not read back (" + reason.toStdString()
            + "): " + written.toStdString();
    if (std::string why = CompareTrees(tree, *again); !why.empty())
        return why + " after writing: " + written.toStdString();
    if (HasCommentEndingInReturn(*again))
        return {};
    const QByteArray rewritten = FormatStoreText(*again);
    const auto third = ParseStoreText(rewritten);
    if (!third || FormatStoreText(*third) != rewritten)
        return "writing does not settle: " + rewritten.toStdString();
    return {};
}

// The integer rule read plainly: blanks, a sign, a "$", "x" or "0x" prefix for hexadecimal,
// then digits only; hexadecimal gives a 32-bit pattern, decimal a signed 32-bit number.
inline std::optional<qint32> PlainInteger(const QString &text)
{
    std::string s;
    for (const QChar c : text)
        s += c.unicode() < 128 ? char(c.unicode()) : '\x01'; // never a digit, sign or blank
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos)
        return std::nullopt;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-')
        ++i;
    int base = 10;
    if (s.compare(i, 1, "$") == 0 || s.compare(i, 1, "x") == 0 || s.compare(i, 1, "X") == 0) {
        base = 16;
        i += 1;
    } else if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    std::string digits = s.substr(std::min(i, s.size()));
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits) {
        const bool ok = base == 16 ? std::isxdigit(uchar(c)) != 0 : (c >= '0' && c <= '9');
        if (!ok)
            return std::nullopt;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    quint64 magnitude = 0;
    if (!digits.empty())
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (base == 16) {
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
        const quint32 pattern = quint32(magnitude);
        return qint32(negative ? 0u - pattern : pattern);
    }
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    return qint32(negative ? -qint64(magnitude) : qint64(magnitude));
}

inline std::string CheckInteger(const QString &text)
{
    const auto got = TextToInteger(text);
    const auto plain = PlainInteger(text);
    if (got != plain)
        return "integer text " + Show(text) + " read as "
            + (got ? std::to_string(*got) : std::string("nothing")) + " instead of "
            + (plain ? std::to_string(*plain) : std::string("nothing"));
    return {};
}

// Every 32-bit number survives its decimal and hexadecimal spellings.
inline std::string CheckIntegerSpellings(qint32 value)
{
    const quint32 pattern = quint32(value);
    const QString spellings[] = {
        QString::number(value),
        QStringLiteral("   ") + QString::number(value),
        QStringLiteral("$") + QString::number(pattern, 16),
        QStringLiteral("0X") + QString::number(pattern, 16).toUpper(),
        QStringLiteral("x%1").arg(pattern, 8, 16, QLatin1Char('0')),
        QStringLiteral("-$") + QString::number(0u - pattern, 16), // the sign applies to the pattern
    };
    for (const QString &spelling : spellings) {
        const auto got = TextToInteger(spelling);
        if (!got || *got != value)
            return "integer text " + Show(spelling) + " does not read as " + std::to_string(value);
    }
    return {};
}

// The fuzzer's bytes: a whole store file; also a text value, an integer text and a number.
inline std::string CheckStoreInput(const QByteArray &bytes)
{
    if (const auto tree = ParseStoreText(bytes)) {
        if (std::string why = CheckWrittenTree(*tree); !why.empty())
            return why;
    }

    // Any name and text put into a key are read back as they were.
    const qsizetype cut = bytes.indexOf('\0');
    TStoreTree made;
    TStoreValue value;
    value.kind = TStoreValue::Kind::Text;
    value.name = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    value.text = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    made.Ensure(QStringLiteral("HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS"))
        .values.append(value);
    if (std::string why = CheckWrittenTree(made); !why.empty())
        return why;

    if (std::string why = CheckInteger(QString::fromUtf8(bytes)); !why.empty())
        return why;
    qint32 number = 0;
    std::memcpy(&number, bytes.leftJustified(4, '\0').constData(), 4);
    return CheckIntegerSpellings(number);
}

} // namespace FuzzCheck
