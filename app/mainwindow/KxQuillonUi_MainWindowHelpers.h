#pragma once

#include <QObject>
#include <QSet>
#include <QVariant>
#include <QVector>

#include "app/mainwindow/KxQuillonUi_MainWindow.h"

class QButtonGroup;
class QPushButton;

// The column of left buttons: the quote and chart views or the message
// classes, one button checked at a time.
class KxQuillonUi_MainWindow::LeftBtnHelper : public QObject
{
public:
    explicit LeftBtnHelper(KxQuillonUi_MainWindow* window);

    // Codes 7..107 show the message classes, every other code the quote set.
    void apply(int code);
    void applyQuoteSet(int code);
    void applyMessageSet(int code);

    QButtonGroup* group() const { return m_group; }

private:
    QVector<QPushButton*> buttons() const;

    KxQuillonUi_MainWindow* m_window;
    QButtonGroup* m_group;
};

// The back history: the views the user went through, newest last; the newest
// is the view shown now.
class KxQuillonUi_MainWindow::ReturnHelpper : public QObject
{
public:
    struct Entry
    {
        int code;
        QVariant para;
    };
    static constexpr int kMaxEntries = 30;

    explicit ReturnHelpper(KxQuillonUi_MainWindow* window);

    // True drops the call. "Back" (5) turns into the previous view's code and
    // argument; every other code may be recorded.
    bool filter(int& code, QVariant& para);
    bool shouldRecord(int code, const QVariant& para) const;
    void clear();

    const QVector<Entry>& entries() const { return m_entries; }

private:
    KxQuillonUi_MainWindow* m_window;
    QVector<Entry> m_entries;
    QSet<int> m_excluded;
};
