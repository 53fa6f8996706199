#pragma once

#include "app/mainwindow/KxQuillonUi_MessagePage.h"

class KxMessageForm;

// The main window's message page: the message-centre library's form, filling
// the page. The form reads the built-in server list unless the build setting
// "messages/serverlist" names a file (the local exchange's list).
class KxQuillonUi_MessagePageHost : public KxQuillonUi_MessagePage
{
    Q_OBJECT
public:
    explicit KxQuillonUi_MessagePageHost(QWidget* parent = nullptr);

    void init() override;
    void setPage(int classNumber) override;
    QStringList classNames() const override;
    KxMessageForm* form() const { return m_form; }

private:
    KxMessageForm* m_form;
};
