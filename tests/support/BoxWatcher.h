#pragma once

// Answers every message box that opens while it lives, as a user clicking its OK would (or the
// answer set for questions), and records what each one said.

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class BoxWatcher
{
public:
    struct Box
    {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    BoxWatcher();
    BoxWatcher(const BoxWatcher &) = delete;
    BoxWatcher &operator=(const BoxWatcher &) = delete;

    // A box that has this button (a question's Oui, Non, Annuler) is answered with it; others
    // with OK.
    void SetAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

    // Every box answered so far, in the order they opened.
    const std::vector<Box> &Boxes() const { return m_boxes; }
    QStringList Texts() const;
    // The texts of the boxes answered since the last call.
    QStringList Take();

private:
    void Answer();

    QTimer m_timer;
    // Guarded: a box deleted after its answer may leave its address to a new one.
    QList<QPointer<QMessageBox>> m_seen;
    std::vector<Box> m_boxes;
    size_t m_taken = 0;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};
