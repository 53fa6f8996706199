#include "viewer/CPageletView.h"

#include <QVBoxLayout>

#include "viewer/CWebCtrlInterFace.h"
#include "viewer/HtmlViewControl.h"

CPageletView::CPageletView(const QString& address, QWidget* parent)
    : QWidget(parent), m_address(address), m_control(new HtmlViewControl(this)),
      m_pWebCtrl(new CWebCtrlInterFace)
{
    m_pWebCtrl->AddRef();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_control);
    setFocusProxy(m_control);
}

CPageletView::~CPageletView()
{
    // The control may still hold the wrapper; it goes with its last reference,
    // when the control (a child, deleted after this) lets go of it.
    if (m_pWebCtrl) {
        m_pWebCtrl->Release();
        m_pWebCtrl = nullptr;
    }
}

void CPageletView::OnInitialUpdate()
{
    IOleClientSite* site = nullptr;
    if (SUCCEEDED(m_control->GetClientSite(&site)) && site) {
        // After a new document the control's site already is the wrapper:
        // handing the wrapper itself would make it forward to itself without
        // end, and lose the control's own site.
        if (site != static_cast<IOleClientSite*>(m_pWebCtrl))
            m_pWebCtrl->SetDefaultClientSite(site);
        site->Release();
    }
    m_control->SetClientSite(m_pWebCtrl);
    m_control->Navigate2(m_address);
    m_pWebCtrl->m_menuMode = Suppressed;
}

void CPageletView::printPage(QPrinter* printer, std::function<void(bool)> done)
{
    m_control->page()->print(printer, std::move(done));
}
