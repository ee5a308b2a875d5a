#pragma once

// Helpers shared by the window tests: a private environment, modal boxes answered on the fly,
// and looks at the process table.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Readable failures for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A click as the user makes it: through the application, whose run-time error box catches what
// a handler raises.
inline void UserClick(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Points the store and the tool folder at temporary folders for one test.
class PrivateEnvironment
{
public:
    PrivateEnvironment()
    {
        chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    QString ToolDir() const { return m_runtime.path() + QLatin1Char('/'); }
    QString ConfigDir() const { return m_config.path(); }

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
};

// Answers every message box that opens while it lives, recording caption and text.
class ModalWatcher
{
public:
    struct Box
    {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    ModalWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || m_seen.contains(box))
                    continue;
                m_seen << box;
                boxes.push_back({ box->windowTitle(), box->text(), box->icon() });
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const Box &b : boxes)
            texts << b.text;
        return texts;
    }

    std::vector<Box> boxes;

private:
    QTimer m_timer;
    QList<QObject *> m_seen;
};

// Processes of this user whose executable file name is name (exact), and our zombie children.
inline int CountProcessesNamed(const QString &name)
{
    int count = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        pid.toInt(&ok);
        if (!ok)
            continue;
        QString exe = QFile::symLinkTarget("/proc/" + pid + "/exe");
        exe.remove(QStringLiteral(" (deleted)"));
        if (!exe.isEmpty() && exe.section('/', -1) == name)
            ++count;
    }
    return count;
}

inline int CountZombieChildren()
{
    int count = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        std::ifstream stat(("/proc/" + pid + "/stat").toStdString());
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        if (state == 'Z' && ppid == getpid())
            ++count;
    }
    return count;
}
