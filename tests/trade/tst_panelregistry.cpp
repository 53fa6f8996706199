// The trading panel registry: which panels a push or a refresh marks stale,
// which reload (the current tab of each tab widget, the hidden page's too),
// and that panels gone meanwhile are never touched.

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "tests/trade/FakePanel.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/tTSYPanData.h"

namespace {

// A trading area with four panels: "trading" current on the trading page,
// "assets" current on the hidden assets page, "other" behind "trading" and
// "loose" on no tab at all. Each panel notes its loads in `loads`.
//
// The area's own panels are taken off the tabs (they stay its children): a
// tab that a deleted fake leaves current would otherwise be one of them, and
// its load without a login link asks a box that nobody answers here.
struct PanelSet
{
    QStringList loads;
    std::unique_ptr<KxQuillonTessaryUi> area = std::make_unique<KxQuillonTessaryUi>();
    QPointer<FakePanel> trading = new FakePanel("trading", &loads);
    QPointer<FakePanel> other = new FakePanel("other", &loads);
    QPointer<FakePanel> assets = new FakePanel("assets", &loads);
    std::unique_ptr<FakePanel> loose = std::make_unique<FakePanel>("loose", &loads);

    PanelSet()
    {
        for (QTabWidget* tabs : {area->tabWidget(), area->tabWidget_2()})
            while (tabs->count() > 0)
                tabs->removeTab(0);
        area->tabWidget()->addTab(trading, "t");
        area->tabWidget()->addTab(other, "o");
        area->tabWidget()->setCurrentWidget(trading);
        area->tabWidget_2()->addTab(assets, "a");
        area->tabWidget_2()->setCurrentWidget(assets);
        for (FakePanel* p : panels())
            p->loaded = true;
        loads.clear();
        // The area's own lists wait for nothing: a text without a session
        // (an answer to 0) is not theirs here.
        for (tTSYPanData* panel : tTSYPanData::allPanels)
            panel->session = -1;
    }
    QList<FakePanel*> panels() const { return {trading, other, assets, loose.get()}; }
    QStringList stale() const
    {
        QStringList names;
        for (FakePanel* p : panels())
            if (!p->loaded)
                names << p->objectName();
        return names;
    }
};

} // namespace

class TestPanelRegistry : public QObject
{
    Q_OBJECT
private:
    // No load in these tests may ask anything: a box is closed at once and
    // fails the test, where it would otherwise wait for good.
    QTimer m_boxWatch;
    QStringList m_boxes;

private slots:
    void initTestCase()
    {
        m_boxWatch.setInterval(20);
        connect(&m_boxWatch, &QTimer::timeout, this, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                m_boxes.append(box->windowTitle());
                box->close();
            }
        });
    }
    void init()
    {
        m_boxes.clear();
        m_boxWatch.start();
    }
    void cleanup()
    {
        m_boxWatch.stop();
        QCOMPARE(m_boxes, QStringList());
    }

    void refresh_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("neverLoaded"); // panels that start not loaded
        QTest::addColumn<int>("otherMask");           // push mask of "other"
        QTest::addColumn<QStringList>("loads");
        QTest::addColumn<QStringList>("staleAfter");
        const QStringList none;
        QTest::newRow("order push: all stale, both current tabs reload, the hidden page's too")
            << 1 << none << 3 << QStringList{"assets", "trading"} << QStringList{"other", "loose"};
        QTest::newRow("deal push: the same")
            << 2 << none << 3 << QStringList{"assets", "trading"} << QStringList{"other", "loose"};
        QTest::newRow("every bit") << -1 << none << 3 << QStringList{"assets", "trading"}
                                   << QStringList{"other", "loose"};
        QTest::newRow("a panel deaf to the push stays loaded")
            << 1 << none << 2 << QStringList{"assets", "trading"} << QStringList{"loose"};
        QTest::newRow("mask 0: nothing stale, loaded current tabs send nothing")
            << 0 << none << 3 << none << none;
        QTest::newRow("mask 0: a current tab that never loaded loads")
            << 0 << QStringList{"assets", "other"} << 3 << QStringList{"assets"} << QStringList{"other"};
    }
    void refresh()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, neverLoaded);
        QFETCH(int, otherMask);
        QFETCH(QStringList, loads);
        QFETCH(QStringList, staleAfter);
        PanelSet set;
        set.other->pushMask = otherMask;
        for (FakePanel* p : set.panels())
            p->loaded = !neverLoaded.contains(p->objectName());
        tTSYPanData::refreshAll(mask);
        set.loads.sort();
        QCOMPARE(set.loads, loads);
        QCOMPARE(set.stale(), staleAfter);
    }

    void withoutTradingAreaOnlyFlags()
    {
        PanelSet set;
        set.area.reset(); // its tab pages go with it
        QVERIFY(!KxQuillonTessaryUi::instance());
        tTSYPanData::refreshAll(3);
        QVERIFY(set.loads.isEmpty());
        QVERIFY(!set.loose->loaded);
    }

    // A load that runs a nested event loop may see other panels destroyed:
    // the refresh goes on without touching them.
    void panelDestroyedDuringAnotherLoad()
    {
        PanelSet set;
        const int survivors = tTSYPanData::allPanels.size() - 3;
        auto killOthers = [&set](FakePanel* self) {
            for (FakePanel* p : set.panels())
                if (p && p != self && p != set.loose.get())
                    delete p;
            set.loose.reset();
        };
        set.trading->onRequest = [&] { killOthers(set.trading); };
        set.assets->onRequest = [&] { killOthers(set.assets); };
        tTSYPanData::refreshAll(3);
        QCOMPARE(set.loads.size(), 1);
        QCOMPARE(tTSYPanData::allPanels.size(), survivors);
    }

    void registryFollowsLifetimes()
    {
        const int before = tTSYPanData::allPanels.size();
        {
            FakePanel a("a", nullptr);
            auto b = std::make_unique<FakePanel>("b", nullptr);
            QCOMPARE(tTSYPanData::allPanels.size(), before + 2);
            QVERIFY(tTSYPanData::allPanels.contains(b.get()));
            b.reset();
            QCOMPARE(tTSYPanData::allPanels.size(), before + 1);
            QVERIFY(tTSYPanData::allPanels.contains(&a));
        }
        QCOMPARE(tTSYPanData::allPanels.size(), before);
    }

    void pushesReachTheRegistry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("stale");
        const QStringList all{"trading", "other", "assets", "loose"};
        QTest::newRow("order push") << "{\"command\":\"VovoZadud_Order_One\",\"session\":-1}"
                                    << QStringList{"other", "loose"};
        QTest::newRow("deal push with null session")
            << "{\"command\":\"VovoZadud_Deal_One\",\"session\":null}" << QStringList{"other", "loose"};
        QTest::newRow("push name with a session is an answer")
            << "{\"command\":\"VovoZadud_Order_One\",\"session\":3}" << QStringList();
        QTest::newRow("push name without a session is an answer to 0")
            << "{\"command\":\"VovoZadud_Order_One\"}" << QStringList();
        QTest::newRow("other pushes do nothing") << "{\"command\":\"Hello\",\"session\":-1}" << QStringList();
    }
    void pushesReachTheRegistry()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, stale);
        PanelSet set;
        set.area->dispatchMessage(text);
        QCOMPARE(set.stale(), stale);
    }
};

QTEST_MAIN(TestPanelRegistry)
#include "tst_panelregistry.moc"
