#pragma once

#include <QWidget>
#include <functional>

class CWebCtrlInterFace;
class HtmlViewControl;
class QPrinter;

// The viewer's view: the browser control filling the window, with the
// client-site wrapper installed in front of the control's own site so that
// the page shows no context menu.
class CPageletView : public QWidget
{
    Q_OBJECT
public:
    // address: the page address, read at every initial update.
    explicit CPageletView(const QString& address, QWidget* parent = nullptr);
    ~CPageletView() override;

    // Runs at start and again for every new or opened document: installs the
    // wrapper as the control's site and loads the address.
    void OnInitialUpdate();

    // Prints the page; done(ok) follows when the printer has it.
    void printPage(QPrinter* printer, std::function<void(bool)> done);

    HtmlViewControl* control() const { return m_control; }
    CWebCtrlInterFace* webCtrl() const { return m_pWebCtrl; }

private:
    QString m_address;
    HtmlViewControl* m_control = nullptr;
    CWebCtrlInterFace* m_pWebCtrl = nullptr;
};
