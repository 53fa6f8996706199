#pragma once
// Stands in for the program's quit after a logout answer and notes when it
// came, counted from the answer (which comes before the delay starts, so the
// quit cannot be seen earlier than it came): the program ends 1.5 s after
// the answer, not at once.
#include <QElapsedTimer>

#include "trade/KxQuillonUi_TSYQuitDialog.h"

struct QuitWatch
{
    QElapsedTimer sinceAnswer;
    qint64 quitAfterMs = -1;
    int quits = 0;

    QuitWatch()
    {
        KxQuillonUi_TSYQuitDialog::setQuitAction([this] {
            ++quits;
            quitAfterMs = sinceAnswer.elapsed();
        });
    }
    ~QuitWatch() { KxQuillonUi_TSYQuitDialog::setQuitAction({}); }
    QuitWatch(const QuitWatch&) = delete;
    QuitWatch& operator=(const QuitWatch&) = delete;

    // Called by the test's dialog catcher just before it answers.
    void answered() { sinceAnswer.start(); }
};
