#include "app/mainwindow/KxQuillonUi_MainWindowHelpers.h"

#include <QButtonGroup>
#include <QDebug>
#include <QPushButton>
#include <QStackedWidget>

#include "app/mainwindow/KxQuillonUi_MessagePage.h"
#include "app/mainwindow/KxQuillonUi_ViewCalls.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

// The left column's captions and the function code each one runs.
struct LeftEntry
{
    const char* text;
    int code;
};
const LeftEntry kLeftEntries[] = {
    {"行情报价", KxFunc::QuoteList}, {"多品种同列", KxFunc::MultiProduct}, {"分时图", KxFunc::TimeSharing},
    {"K线图", KxFunc::KLine},        {"多周期同列", KxFunc::MultiPeriod},
};

// For the codes 0..4: the entries shown, and the one checked.
struct LeftSet
{
    QVector<int> entries;
    int checked;
};
LeftSet leftSetOf(int code)
{
    static const QVector<int> quoteSet{0, 1};
    static const QVector<int> chartSet{2, 3, 4};
    switch (code) {
    case KxFunc::MultiProduct:
        return {quoteSet, 1};
    case KxFunc::MultiPeriod:
        return {chartSet, 4};
    case KxFunc::KLine:
        return {chartSet, 3};
    case KxFunc::TimeSharing:
        return {chartSet, 2};
    default:
        return {quoteSet, 0};
    }
}

bool isMessageCode(int code)
{
    return code >= KxFunc::FirstMessageClass && code <= KxFunc::LastMessageClass;
}

} // namespace

KxQuillonUi_MainWindow::LeftBtnHelper::LeftBtnHelper(KxQuillonUi_MainWindow* window)
    : QObject(window), m_window(window), m_group(new QButtonGroup(window))
{
    m_group->setExclusive(true);
    const auto leftButtons = window->form()->left->findChildren<QPushButton*>();
    for (QPushButton* button : leftButtons)
        m_group->addButton(button);
}

QVector<QPushButton*> KxQuillonUi_MainWindow::LeftBtnHelper::buttons() const
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    return {ui->lbtn0, ui->lbtn1, ui->lbtn2, ui->lbtn3};
}

void KxQuillonUi_MainWindow::LeftBtnHelper::apply(int code)
{
    if (isMessageCode(code))
        applyMessageSet(code);
    else
        applyQuoteSet(code);
}

void KxQuillonUi_MainWindow::LeftBtnHelper::applyQuoteSet(int code)
{
    const LeftSet set = leftSetOf(code);
    const QVector<QPushButton*> column = buttons();
    int next = 0;
    for (int entry : set.entries) {
        QPushButton* button = column.at(next++);
        if (entry == set.checked)
            button->setChecked(true);
        button->setVisible(true);
        button->setText(QString::fromUtf8(kLeftEntries[entry].text));
        button->setProperty("func", kLeftEntries[entry].code);
    }
    for (; next < column.size(); ++next)
        column.at(next)->setVisible(false);
}

void KxQuillonUi_MainWindow::LeftBtnHelper::applyMessageSet(int code)
{
    const KxQuillonUi_MessagePage* page = m_window->messagePage();
    if (!page)
        return;
    const QStringList names = page->classNames();
    const QVector<QPushButton*> column = buttons();
    // Buttons beyond the classes keep what they showed.
    for (int i = 0; i < names.size() && i < column.size(); ++i) {
        QPushButton* button = column.at(i);
        button->setText(names.at(i));
        button->setProperty("func", KxFunc::FirstMessageClass + i);
        button->setVisible(true);
        if (KxFunc::FirstMessageClass + i == code)
            button->setChecked(true);
    }
}

KxQuillonUi_MainWindow::ReturnHelpper::ReturnHelpper(KxQuillonUi_MainWindow* window)
    : QObject(window), m_window(window), m_excluded{KxFunc::UpdateCheck}
{
}

bool KxQuillonUi_MainWindow::ReturnHelpper::filter(int& code, QVariant& para)
{
    if (code == KxFunc::Back) {
        if (m_entries.size() < 2)
            return true;
        m_entries.removeLast();
        code = m_entries.last().code;
        para = m_entries.last().para;
    } else if (shouldRecord(code, para)) {
        m_entries.append({code, para});
        while (m_entries.size() > kMaxEntries)
            m_entries.removeFirst();
    }
    qDebug() << "redolist" << m_entries.size();
    return false;
}

bool KxQuillonUi_MainWindow::ReturnHelpper::shouldRecord(int code, const QVariant& para) const
{
    if (m_excluded.contains(code))
        return false;
    if (m_entries.isEmpty())
        return true;
    if (m_entries.last().code != code)
        return true;
    if (code != KxFunc::QuoteList || !para.isValid())
        return false;
    // The quote list again: a new entry for another page, or when the list
    // is not what the user sees now.
    const KxQuillonUi_ViewCalls& calls = KxQuillonUi_ViewCalls::current();
    if (!m_window || !calls.hasTrendWindow())
        return false;
    if (para.toInt() != calls.currentPage())
        return true;
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    return ui->stack->currentWidget() != ui->trend;
}

void KxQuillonUi_MainWindow::ReturnHelpper::clear()
{
    m_entries.clear();
}
