/*
 * Walks the accessibility tree breadth first from a top widget and gives the first widget below it
 * whose own accessible name, or whose label's name, equals the wanted one exactly. Only label
 * names go through Spoken first.
 */
#include "AccessibleFind.h"

#include <QAccessible>
#include <QList>
#include <QWidget>

namespace {

QString Spoken(QString caption)
{
    caption.remove(QLatin1Char('&'));
    // "&Son :" gives "Son"; a colon without the space before it stays.
    if (caption.endsWith(QStringLiteral(" :")))
        caption.chop(2);
    return caption;
}

} // namespace

QWidget *ByAccessibleName(QWidget *top, const QString &name)
{
    QList<QAccessibleInterface *> pending { QAccessible::queryAccessibleInterface(top) };
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeFirst();
        if (!node)
            continue;
        bool named = node->text(QAccessible::Name) == name;
        for (const auto &[label, relation] : node->relations(QAccessible::Label))
            named = named || Spoken(label->text(QAccessible::Name)) == name;
        // A match on top itself is passed over, yet its children are still queued.
        if (named && node->object() && node->object()->isWidgetType() && node->object() != top)
            return static_cast<QWidget *>(node->object());
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
    return nullptr;
}
