#include "app/mainwindow/KxQuillonUi_MessagePageHost.h"

#include <QVBoxLayout>

#include "message/KxMessageForm.h"
#include "platform/KxBuildSettings.h"

KxQuillonUi_MessagePageHost::KxQuillonUi_MessagePageHost(QWidget* parent)
    : KxQuillonUi_MessagePage(parent), m_form(new KxMessageForm(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    const QString list = KxBuildSettings::value(KxBuildSettings::kMessageServerList);
    if (!list.isEmpty())
        m_form->setServerListPath(list);
    // Direct: the form reads the button as soon as the emission returns.
    connect(m_form, &KxMessageForm::signal_CreateTitleBtn, this,
            &KxQuillonUi_MessagePage::signal_CreateTitleBtn);
}

void KxQuillonUi_MessagePageHost::init()
{
    m_form->init();
}

void KxQuillonUi_MessagePageHost::setPage(int classNumber)
{
    m_form->setPage(classNumber);
}

QStringList KxQuillonUi_MessagePageHost::classNames() const
{
    return m_form->classNames();
}
