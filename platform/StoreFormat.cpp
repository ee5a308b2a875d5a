#include "StoreFormat.h"

#include <QStringDecoder>

namespace {

const QLatin1StringView kHeader("REGEDIT4");

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'a' && u <= u'f')
        d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        d = u - u'A' + 10;
    return d < base ? d : -1;
}

// Reads a quoted text starting at pos (on the opening quote); pos ends after the closing quote.
bool ReadQuoted(const QString &s, qsizetype &pos, QString *out)
{
    if (pos >= s.size() || s.at(pos) != u'"')
        return false;
    ++pos;
    out->clear();
    while (pos < s.size()) {
        const QChar c = s.at(pos++);
        if (c == u'"')
            return true;
        if (c != u'\\') {
            out->append(c);
            continue;
        }
        if (pos >= s.size())
            return false;
        const QChar e = s.at(pos++);
        if (e == u'\\' || e == u'"')
            out->append(e);
        else if (e == u'n')
            out->append(u'\n');
        else if (e == u'r')
            out->append(u'\r');
        else
            return false;
    }
    return false;
}

QString Quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'"')
            out += u"\\\"";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else
            out += c;
    }
    out += u'"';
    return out;
}

std::optional<quint32> HexNumber(const QString &digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 v = 0;
    for (const QChar c : digits) {
        const int d = DigitValue(c, 16);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + quint32(d);
    }
    return v;
}

// "hex:01,02" or "hex(7):01,02" (continuation lines already joined).
bool ParseHex(const QString &data, TStoreValue *v)
{
    qsizetype colon = data.indexOf(u':');
    if (colon < 0)
        return false;
    const QString head = data.left(colon);
    if (head.compare(u"hex", Qt::CaseInsensitive) == 0) {
        v->type = 3;
    } else if (head.startsWith(u"hex(", Qt::CaseInsensitive) && head.endsWith(u')')) {
        const auto type = HexNumber(head.mid(4, head.size() - 5));
        if (!type)
            return false;
        v->type = *type;
    } else {
        return false;
    }
    v->kind = TStoreValue::Kind::Binary;
    v->bytes.clear();
    const QString list = data.mid(colon + 1).trimmed();
    if (list.isEmpty())
        return true;
    for (const QString &part : list.split(u',')) {
        const QString byte = part.trimmed();
        const auto b = byte.size() <= 2 ? HexNumber(byte) : std::nullopt;
        if (!b)
            return false;
        v->bytes.append(char(*b));
    }
    // A type 4 value of four bytes is a 32-bit integer written the long way.
    if (v->type == 4 && v->bytes.size() == 4) {
        const auto *p = reinterpret_cast<const uchar *>(v->bytes.constData());
        v->kind = TStoreValue::Kind::Dword;
        v->dword = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        v->bytes.clear();
    }
    return true;
}

bool ParseValueLine(const QString &line, TStoreValue *v, QString *why)
{
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
        v->name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, &v->name)) {
        *why = QStringLiteral("bad value name");
        return false;
    }
    if (pos >= line.size() || line.at(pos) != u'=') {
        *why = QStringLiteral("'=' expected");
        return false;
    }
    const QString data = line.mid(pos + 1);
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        v->kind = TStoreValue::Kind::Text;
        if (ReadQuoted(data, p, &v->text) && p == data.size())
            return true;
        *why = QStringLiteral("bad text");
        return false;
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const auto n = HexNumber(data.mid(6));
        v->kind = TStoreValue::Kind::Dword;
        v->dword = n.value_or(0);
        if (n)
            return true;
        *why = QStringLiteral("bad dword");
        return false;
    }
    if (data.startsWith(u"hex", Qt::CaseInsensitive) && ParseHex(data, v))
        return true;
    *why = QStringLiteral("unknown data");
    return false;
}

QString ValueLine(const TStoreValue &v)
{
    QString line = v.name.isEmpty() ? QStringLiteral("@") : Quoted(v.name);
    line += u'=';
    switch (v.kind) {
    case TStoreValue::Kind::Text:
        line += Quoted(v.text);
        break;
    case TStoreValue::Kind::Dword:
        line += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
        break;
    case TStoreValue::Kind::Binary: {
        line
            += v.type == 3 ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(v.type, 0, 16);
        QStringList bytes;
        for (const char b : v.bytes)
            bytes += QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
        line += bytes.join(u',');
        break;
    }
    case TStoreValue::Kind::Comment:
        return v.text;
    }
    return line;
}

} // namespace

TStoreValue *TStoreKey::Find(const QString &name)
{
    for (TStoreValue &v : values) {
        if (v.kind != TStoreValue::Kind::Comment && SameName(v.name, name))
            return &v;
    }
    return nullptr;
}

const TStoreValue *TStoreKey::Find(const QString &name) const
{
    return const_cast<TStoreKey *>(this)->Find(name);
}

TStoreKey *TStoreTree::Find(const QString &path)
{
    for (TStoreKey &k : keys) {
        if (SameName(k.path, path))
            return &k;
    }
    return nullptr;
}

const TStoreKey *TStoreTree::Find(const QString &path) const
{
    return const_cast<TStoreTree *>(this)->Find(path);
}

TStoreKey &TStoreTree::Ensure(const QString &path)
{
    if (TStoreKey *k = Find(path))
        return *k;
    keys.append(TStoreKey { path, {} });
    return keys.last();
}

std::optional<TStoreTree> ParseStoreText(const QByteArray &bytes, QString *reason)
{
    QString why;
    auto fail = [&](qsizetype lineIndex, const QString &what) {
        if (reason)
            *reason = QStringLiteral("line %1: %2").arg(lineIndex + 1).arg(what);
        return std::optional<TStoreTree>();
    };

    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return fail(0, QStringLiteral("not UTF-8"));

    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }

    TStoreTree tree;
    bool header = false;
    TStoreKey *key = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype first = i;
        QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        if (!header) {
            if (line != kHeader)
                return fail(i, QStringLiteral("REGEDIT4 expected"));
            header = true;
            continue;
        }
        if (line.startsWith(u';')) {
            TStoreValue comment;
            comment.kind = TStoreValue::Kind::Comment;
            comment.text = lines.at(i);
            if (key)
                key->values.append(comment);
            else
                tree.preamble.append(comment.text);
            continue;
        }
        if (line.startsWith(u'[')) {
            const QString path = line.mid(1, line.size() - 2);
            if (!line.endsWith(u']') || line.size() < 3 || path.startsWith(u'-'))
                return fail(i, QStringLiteral("bad key"));
            key = &tree.Ensure(path); // a key given twice gathers both parts
            continue;
        }
        if (!key)
            return fail(i, QStringLiteral("value outside a key"));
        while (line.endsWith(u'\\')) {
            if (++i >= lines.size())
                return fail(first, QStringLiteral("unfinished continuation"));
            line.chop(1);
            line += lines.at(i).trimmed();
        }
        TStoreValue value;
        if (!ParseValueLine(line, &value, &why))
            return fail(first, why);
        if (key->Find(value.name))
            return fail(first, QStringLiteral("value given twice"));
        key->values.append(value);
    }
    return tree;
}

QByteArray FormatStoreText(const TStoreTree &tree)
{
    QString out = kHeader + u'\n';
    for (const QString &line : tree.preamble)
        out += line + u'\n';
    for (const TStoreKey &key : tree.keys) {
        out += QStringLiteral("\n[") + key.path + QStringLiteral("]\n");
        for (const TStoreValue &v : key.values)
            out += ValueLine(v) + u'\n';
    }
    out += u'\n';
    return out.toUtf8();
}

std::optional<qint32> TextToInteger(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text.at(i) == u'$' || text.at(i) == u'x' || text.at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == u'0'
               && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return std::nullopt;
    // Hexadecimal spells a 32-bit pattern; decimal may reach 2^31 only with a minus sign.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 acc = 0;
    for (; i < n; ++i) {
        const int d = DigitValue(text.at(i), base);
        if (d < 0)
            return std::nullopt;
        acc = acc * quint64(base) + quint64(d);
        if (acc > limit)
            return std::nullopt;
    }
    const quint32 pattern = quint32(acc);
    return qint32(negative ? 0u - pattern : pattern);
}
