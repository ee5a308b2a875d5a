/*
 * Subtracts 32 from a to z in a copy: b (98) becomes B (66), é stays.
 */
#include "UText.h"

QString AsciiUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    return upper;
}
