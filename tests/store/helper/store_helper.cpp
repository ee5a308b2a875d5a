// A second program using the store, for the tests: its key follows its own file name.
//   store_helper write <section> <name> <text>
//   store_helper read <section> <name>
//   store_helper write-many <section> <prefix> <count>   (one open and close per value)
// Prints what it read, or the store's error text and ends with status 3.
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    try {
        if (args.size() == 4 && args[0] == u"write") {
            TSettingsStore().WriteString(args[1], args[2], args[3]);
        } else if (args.size() == 3 && args[0] == u"read") {
            out << TSettingsStore().ReadString(args[1], args[2], QStringLiteral("<absent>"));
        } else if (args.size() == 4 && args[0] == u"write-many") {
            for (int i = 0; i < args[3].toInt(); ++i)
                TSettingsStore().WriteInteger(args[1], args[2] + QString::number(i), i);
        } else {
            out << "usage: write|read|write-many ...";
            return 2;
        }
    } catch (const ERegistryException &e) {
        out << QString::fromUtf8(e.what());
        return 3;
    }
    return 0;
}
