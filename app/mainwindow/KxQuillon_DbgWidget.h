#pragma once

#include <QWidget>
#include <memory>

class Ui_KxQuillon_DbgWidget;

// A developer's panel for trying the chart scripts by hand: it runs test
// scripts of the scripts folder's "general/", makes a widget from the script
// class TestWidget, and calls the chart page script's layout callbacks.
// Nothing in the program creates or shows it; the buttons that would reach
// the chart layouts start hidden.
class KxQuillon_DbgWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillon_DbgWidget(QWidget* parent = nullptr);
    ~KxQuillon_DbgWidget() override;

    int graphCount() const { return m_graphCount; }
    int hideDate() const { return m_hideDate; }

private slots:
    void on_test1_clicked();
    void on_gendata_clicked();
    void on_startfromCpp_clicked();
    void on_merpinfo_clicked();
    void on_loginok_clicked();
    void slot_ShowSixteenGraph();
    void slot_ShowFourGraph();
    void slot_ShowNineGraph();
    void slot_ShowDateGraph();
    void slot_NotShowDateGraph();
    void slot_ShowOneGraph();
    void slot_ShowOneDDGraph();
    void slot_ShowOneMerpMoreGraph();

private:
    // No button carries its name: a plain function, so that the form's
    // connection by name does not look for one.
    void on_distribute_clicked();

    std::unique_ptr<Ui_KxQuillon_DbgWidget> m_ui;
    qint32 m_graphCount = 4;
    qint32 m_hideDate = 0;
};
