#include "BoxWatcher.h"

#include <QAbstractButton>
#include <QApplication>

BoxWatcher::BoxWatcher()
{
    // A box runs its own event loop, so the timer fires while it waits for a click.
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
    m_timer.start();
}

void BoxWatcher::Answer()
{
    m_seen.removeAll(nullptr);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || m_seen.contains(box))
            continue;
        m_seen << box;
        m_boxes.push_back({ box->windowTitle(), box->text(), box->icon() });
        if (QAbstractButton *button = box->button(m_answer))
            button->click();
        else
            box->done(QMessageBox::Ok);
    }
}

QStringList BoxWatcher::Texts() const
{
    QStringList texts;
    for (const Box &b : m_boxes)
        texts << b.text;
    return texts;
}

QStringList BoxWatcher::Take()
{
    QStringList texts;
    for (; m_taken < m_boxes.size(); ++m_taken)
        texts << m_boxes[m_taken].text;
    return texts;
}
