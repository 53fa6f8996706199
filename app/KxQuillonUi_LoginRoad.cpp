#include "app/KxQuillonUi_LoginRoad.h"

#include <QPointer>
#include <QTimer>

#include "app/KxQuillonUi_Login.h"
#include "app/KxQuillonUi_MainWindow.h"
#include "market/KxQuillon_DataPool.h"

namespace {

// The program's road while the login link is not part of the build: every
// login ends as a link that closed without an answer, so the dialog reports
// the failure instead of pretending a session.
class ProgramRoad : public KxQuillonUi_LoginRoad
{
public:
    void startLink(KxQuillonUi_Login* dialog, const QString&, const QString&, const QString&,
                   quint16) override
    {
        QPointer<KxQuillonUi_Login> target(dialog);
        const int generation = ++m_generation;
        QTimer::singleShot(0, dialog, [this, target, generation] {
            if (target && generation == m_generation)
                target->slot_LoginEnd(QSharedPointer<KxQuillonUi_LoginResult>::create());
        });
    }
    void endLink(KxQuillonUi_Login*) override { ++m_generation; }
    void dropLink() override { ++m_generation; }
    void resetMarketData() override
    {
        if (auto* pool = KxQuillon_DataPool::instance())
            pool->clear();
    }
    void setLoggedIn(bool) override {}
    void acceptLogin(const QSharedPointer<KxQuillonUi_LoginResult>&) override {}
    void runMandatoryUpdate() override {}
    QWidget* mainWindow() const override { return KxQuillonUi_MainWindow::instance(); }

private:
    int m_generation = 0;
};

ProgramRoad programRoad;
KxQuillonUi_LoginRoad* installedRoad = nullptr;

} // namespace

KxQuillonUi_LoginRoad* KxQuillonUi_LoginRoad::current()
{
    return installedRoad ? installedRoad : &programRoad;
}

void KxQuillonUi_LoginRoad::install(KxQuillonUi_LoginRoad* road)
{
    installedRoad = road;
}
