// The message centre's page, panels, rows, pushes, pop-ups and message window,
// shown offscreen, against the local exchange's message server.
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QUrlQuery>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MessageFixture.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_TitleBtn.h"
#include "message/ItemGetter.h"
#include "message/KxMessageForm.h"
#include "message/KxMessageNotifyHelper.h"
#include "message/KxMessageNotifyRightBottomWidget.h"
#include "message/KxMessageNotifyWidget.h"
#include "message/KxMessageWidget.h"
#include "platform/KxBuildSettings.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

using Message = KxSim_MessageServer::Message;

// Long enough for the panels a login puts off to be built by themselves.
constexpr int kPanelWaitMs = KxMessageForm::PanelBuildDelayMs + 20000;

// The base paths start and end with a slash, so that base + "query.php" is a whole request target
// and requestsUnder(base) cuts "/news/query.php?count=10" down to "query.php?count=10".
const QString kNotice = QStringLiteral("/notice/");
const QString kInform = QStringLiteral("/inform/");
const QString kNews = QStringLiteral("/news/");

// Two classes with three categories: two title buttons, three panels. PORT is a placeholder,
// filled with the fixture server's port by writeServerList() and with 8123 in serverList(). The
// text goes through KxText::toGbk() before it is read, so the bytes agree with the encoding the
// XML header names.
const QString kTwoClasses = QStringLiteral(R"(<?xml version="1.0" encoding="GBK"?>
<servers>
  <classNode>
    <name>交易所公告</name>
    <ico>msg0</ico>
    <items>
      <item><name>公告</name><url>http://127.0.0.1/notice/</url><port>PORT</port></item>
      <item><name>通知</name><url>http://127.0.0.1/inform/</url><port>PORT</port></item>
    </items>
  </classNode>
  <classNode>
    <name>行情资讯</name>
    <ico>msg1</ico>
    <items>
      <item><name>资讯</name><url>http://127.0.0.1/news/</url><port>PORT</port></item>
    </items>
  </classNode>
</servers>
)");

// The middle class has no categories but still takes index 1, so 丙 must stay at index 2 and get
// the third button.
const QString kEmptyMiddle = QStringLiteral(R"(<?xml version="1.0" encoding="GBK"?>
<servers>
  <classNode><name>甲</name><ico>msg0</ico><items>
    <item><name>公告</name><url>http://127.0.0.1/notice/</url><port>PORT</port></item>
  </items></classNode>
  <classNode><name>乙</name><ico>msg1</ico><items/></classNode>
  <classNode><name>丙</name><ico>msg2</ico><items>
    <item><name>资讯</name><url>http://127.0.0.1/news/</url><port>PORT</port></item>
  </items></classNode>
</servers>
)");

// Two categories named alike at two addresses, and two that share a name and
// an address.
const QString kSameNames = QStringLiteral(R"(<?xml version="1.0" encoding="GBK"?>
<servers>
  <classNode><name>甲</name><ico>msg0</ico><items>
    <item><name>公告</name><url>http://127.0.0.1/notice/</url><port>PORT</port></item>
  </items></classNode>
  <classNode><name>乙</name><ico>msg1</ico><items>
    <item><name>公告</name><url>http://127.0.0.1/news/</url><port>PORT</port></item>
    <item><name>公告</name><url>http://127.0.0.1/news/</url><port>PORT</port></item>
  </items></classNode>
</servers>
)");

// The same id gives the same message, so a test can call message(3) again, alter one field and
// know that nothing else differs. All share one date and time, so the order of rows in these tests
// can come from the ids alone.
Message message(int id, const QString& title = QString())
{
    Message m;
    m.id = id;
    m.dt = QStringLiteral("2015-03-07 09:05:00");
    // An empty title means the default one, so this helper cannot make a message without a title.
    m.title = title.isEmpty() ? QStringLiteral("消息%1").arg(id) : title;
    m.shortmsg = QStringLiteral("摘要%1").arg(id);
    // The content is kept as GBK bytes, the form in which it is served and in which its MD5 is
    // taken.
    m.content = KxText::toGbk(QStringLiteral("<p>正文%1</p>").arg(id));
    return m;
}

// Both ends are included. With from greater than to, as in fill(server, base, 1, 0), the category
// is added and stays empty.
void fill(KxSim_MessageServer& server, const QString& base, int from, int to)
{
    server.addCategory(base);
    for (int id = from; id <= to; ++id)
        server.putMessage(base, message(id));
}

QLabel* label(QWidget* w, const char* name)
{
    // The search goes through the whole tree below w and gives null when nothing has that name.
    // The callers use the result at once, so the names passed here have to match the object names
    // in the forms.
    return w->findChild<QLabel*>(QLatin1String(name));
}

QPushButton* button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QLatin1String(name));
}

QList<int> rowIds(KxMessageWidget* panel)
{
    // The ids keep the order of rows(), so comparing the list checks the order of the rows as well
    // as which ones are there.
    QList<int> ids;
    for (KxMessageWidgetItem* row : panel->rows())
        ids.append(row->id());
    return ids;
}

// A form whose title buttons are plain buttons in a holder, as the main window
// makes them.
struct FormFixture : MessageFixture
{
    // The holder owns the title buttons. It is declared before form and so is destroyed after it,
    // which leaves the form free to deal with its buttons while it goes.
    QWidget holder;
    // Entries are added and not removed: a button the form deletes leaves a null entry behind.
    // After two init() calls with two classes the list therefore holds four entries, the first two
    // null.
    QList<QPointer<QPushButton>> buttons;
    std::unique_ptr<KxMessageForm> form;

    // The base fixture is constructed first, so DIRBASE and its message folder exist by the time
    // the form is made and purges its cache.
    FormFixture() : form(std::make_unique<KxMessageForm>())
    {
        // The signal hands over the address of a button pointer, and the slot has to fill it
        // before the emit returns. That is why the connection is direct.
        QObject::connect(
            form.get(), &KxMessageForm::signal_CreateTitleBtn, &holder,
            [this](QPushButton** b) {
                *b = new QPushButton(&holder);
                buttons.append(*b);
            },
            Qt::DirectConnection);
        form->resize(1000, 600);
    }
    // The form goes first, while the holder, the HTTP server and the temporary folder are still
    // there for it.
    ~FormFixture() { form.reset(); }

    void init(const QString& xml)
    {
        // The path has to be set before init(), which reads the list. The server has been
        // listening since the base constructor, so the port written into the list is the real one.
        // Showing the form is left to the test, because a shown form opens messages by itself.
        form->setServerListPath(writeServerList(xml));
        form->init();
    }
    // The panel of this login's category at base. Reaching for a panel needs
    // it, as every user of the form does: the panels init() put off are built.
    KxMessageWidget* panel(const QString& base) const
    {
        form->buildPanels();
        // The first category with this address wins. Under kSameNames two categories share the
        // news address, so a test that needs both has to look through the panels itself.
        for (const tClassNode& node : form->classes())
            for (const tSettingPtr& s : node.items)
                if (s->url == KxSim_MessageServer::categoryUrl(base))
                    return s->panel;
        // No category of the present list has this address, which is also the answer after a
        // malformed list.
        return nullptr;
    }
    // Counts the panels that exist without causing any to be built, so it can be used while they
    // are still put off, where panel() would spoil the check. Panels waiting for deferred deletion
    // are still children and still count.
    int panelCount() const { return form->findChildren<KxMessageWidget*>().size(); }
    QString paneTitle() const { return label(form.get(), "ftitle")->text(); }
    // This is the label's raw text with its markup, hence expected values such as "<p>正文3</p>".
    QString paneContent() const { return label(form.get(), "fcontent")->text(); }
};

// Counts message panels moved from one parent to another once made: each
// move restyles the panel and its rows under the main window's style sheet.
class PanelMoves : public QObject
{
public:
    // A filter on the application object sees the events of every object in the GUI thread, so
    // panels need not be known beforehand. Make the counter before the init() that is to be
    // watched.
    PanelMoves() { qApp->installEventFilter(this); }
    ~PanelMoves() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While the QWidget part of a panel is under construction, qobject_cast does not yet see a
        // KxMessageWidget. A parent given to the constructor is therefore not counted, and a later
        // setParent() or insertion into another parent's layout is.
        if (event->type() == QEvent::ParentChange && qobject_cast<KxMessageWidget*>(watched))
            ++count;
        // Returning false lets the event go on to its receiver; the filter watches and changes
        // nothing.
        return false;
    }
    int count = 0;
};

// Emits the login link's three pushes from its own thread.
class PushSource : public QObject
{
    Q_OBJECT
signals:
    // The argument types must fit the strings in the SIGNAL() and SLOT() macros that connect these
    // signals, since those are matched by text at run time.
    void signal_NewMessage(QString url);
    void signal_UpdateItemData(QMap<QString, QVariant> data);
    void signal_DeleteItemData(QString url, int id);
};

// Presses the left button at press (window coordinates), moves the pointer by
// drag and lets go there, as a hand would: the release is where the pointer
// is on the screen, wherever the window went meanwhile.
void dragOn(QWindow* window, const QPoint& press, const QPoint& drag)
{
    // The release point is fixed on the screen before the press, because the window may move
    // during the drag. With the window at (100, 100), press (2, 300) and drag (-50, 0) the target
    // is (52, 400). Once the left edge has followed to x = 50, that point is (2, 300) in the
    // window again.
    const QPoint target = window->mapToGlobal(press) + drag;
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    // The move is given in window coordinates while the window is still where it was pressed, so
    // press + drag is the same screen point as target.
    QTest::mouseMove(window, press + drag);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(target));
}

void connectPushes(PushSource* source, KxMessageForm* form)
{
    // With source and form in one thread these connections are direct: the slot has run when the
    // emit returns. Tests rely on it when they check isRequesting(true) or the number of panels on
    // the next line. A source in another thread gets queued calls instead and needs a wait.
    QObject::connect(source, SIGNAL(signal_NewMessage(QString)), form, SLOT(slot_NeedNewFront(QString)));
    QObject::connect(source, SIGNAL(signal_UpdateItemData(QMap<QString, QVariant>)), form,
                     SLOT(slot_UpdateItemData(QMap<QString, QVariant>)));
    QObject::connect(source, SIGNAL(signal_DeleteItemData(QString, int)), form,
                     SLOT(slot_DeleteItemData(QString, int)));
}

// A list server of the test's own for messages 1..count (newest first, "lt"
// honoured, contents answered 404) that holds requests when told to, so
// that two pages can be made to end in a chosen order.
class HoldingListServer : public QObject
{
public:
    // Messages 1 to count exist, and a page holds at most ten of them. With 25, the pages are 25
    // to 16, 15 to 6 and 5 to 1.
    int count = 0;
    // The next requests that wait for release().
    int holdNext = 0;
    // Whole request targets in the order they arrived, held ones included. Requests for contents
    // are recorded too, so a test about pages filters for "query.php".
    QStringList targets;

    HoldingListServer()
    {
        // One newConnection signal may stand for several waiting connections, hence the loop. The
        // sockets are children of m_server and nothing here deletes them, so the raw pointers used
        // as keys in m_buffers stay distinct while the server lives.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        });
    }
    // Port 0 lets the system choose a free port, so port() means something only after this has
    // returned true.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    void release()
    {
        // The held requests are copied and the list cleared before the first answer goes out. They
        // are answered in the order they came, and a request whose socket is gone is passed over.
        const QList<QPair<QPointer<QTcpSocket>, QString>> held = m_held;
        m_held.clear();
        for (const auto& request : held)
            if (request.first)
                answer(request.first, request.second);
    }

private:
    void onReadyRead(QTcpSocket* socket)
    {
        // A request may arrive in several pieces. They are gathered per socket until the blank
        // line that ends the headers; until then nothing is recorded or answered.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The request line reads "GET /list/query.php?count=10 HTTP/1.1", so the second part
        // between blanks is the target. value(1) gives an empty string instead of failing when
        // there is no second part.
        const QString target = QString::fromLatin1(buffer.split(' ').value(1));
        buffer.clear();
        targets.append(target);
        // The count applies to the next requests of whatever kind, so a test sets it just before
        // the one it wants held and waits for that one to arrive.
        if (holdNext > 0) {
            --holdNext;
            m_held.append({socket, target});
        } else {
            answer(socket, target);
        }
    }
    void answer(QTcpSocket* socket, const QString& target)
    {
        const QUrl url(target);
        QByteArray status = "404 Not Found";
        QByteArray body;
        if (url.path().endsWith(QLatin1String("query.php"))) {
            // Without "lt" the value is empty and toInt() gives 0, which stands for no limit. Ids
            // start at 1, so 0 is free for this.
            const int lessThan = QUrlQuery(url).queryItemValue(QStringLiteral("lt")).toInt();
            QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><messages>");
            int written = 0;
            // Counts down from the newest and stops after ten. With count 25, "lt=16" skips 25 to
            // 16 and writes 15 to 6; "lt=6" leaves 5 to 1, a short page.
            for (int id = count; id >= 1 && written < 10; --id) {
                if (lessThan != 0 && id >= lessThan)
                    continue;
                // One arg() call replaces every %1, so the id goes into the number, the address,
                // the title and the short text alike.
                xml += QStringLiteral("<item><id>%1</id><dt>2015-03-07 09:05:00</dt>"
                                      "<url>http://127.0.0.1/list/c/%1.html</url><md5>0</md5>"
                                      "<title>消息%1</title><shortmsg>摘要%1</shortmsg></item>")
                           .arg(id);
                ++written;
            }
            xml += QStringLiteral("</messages>");
            status = "200 OK";
            // The page is encoded as GBK to match its XML header, and its length is taken
            // afterwards, in bytes. The same text has fewer characters than bytes.
            body = KxText::toGbk(xml);
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // The connection closes after the bytes already written have been sent, so the answer is
        // not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    // The guarded pointer turns null if a socket is deleted while its request waits, and release()
    // tests for that.
    QList<QPair<QPointer<QTcpSocket>, QString>> m_held;
};

// Lists three notices, then opens the newest one's pop-up in the message
// window while its content streams slowly (chunkSize bytes every intervalMs).
KxMessageNotifyWidget* viewNewestSlowly(FormFixture& f, int chunkSize, int intervalMs)
{
    KxMessageWidget* panel = f.panel(kNotice);
    // The argument true asks for the newest page, as a push does. This listing is what brings up
    // the pop-up.
    if (!panel->getter()->requestList(true))
        return nullptr;
    KxMessageNotifyHelper* helper = f.form->notifyHelper();
    // Three new messages in one page make a single pop-up, for the newest. Exactly one is waited
    // for, so the caller must not have other pop-ups open.
    if (!QTest::qWaitFor([&] { return helper->popups().size() == 1; }, 5000))
        return nullptr;
    KxSim_HttpReply slow;
    // The slow reply carries the content the server already has, so that once it is complete it
    // agrees with the MD5 in the list. "<p>正文3</p>" is 12 bytes in GBK: 2 bytes every 50 ms make
    // six chunks, about 0.3 s.
    slow.body = f.messages.message(kNotice, 3).content;
    slow.chunkSize = chunkSize;
    slow.chunkIntervalMs = intervalMs;
    // The reply is replaced only now, after the listing. Where the form is shown, an opened row
    // may have fetched the content at full speed before this point.
    f.http.setReply(kNotice + QStringLiteral("c/3.html"), slow);
    // The click opens the message window before it returns, which is why window() can be read
    // right after it. The callers check the result for null.
    button(helper->popups().first(), "btn_view")->click();
    return helper->window();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the one named without it, which then runs once per row. cleanup() follows each of
// these runs.
class TestMessageForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void serverList_data();
    void serverList();
    void initBuildsPanelsAndTitleButtons();
    void emptyClassOpensNothing();
    void initAgainReplacesEverything();
    void panelsPutOffUntilNeeded_data();
    void panelsPutOffUntilNeeded();
    void purge_data();
    void purge();
    void paneShowsMessage();
    void navigation();
    void rowsNewestFirst();
    void hiddenCategoryOpensNothing();
    void openingEmptyCategories();
    void failedPageOffersRetry();
    void rowTexts_data();
    void rowTexts();
    void rowDates_data();
    void rowDates();
    void rowMarker();
    void pushesFromTheLinkThread();
    void pushWhileOpenOnlyInTheWindow();
    void newMd5OfTheShownMessage();
    void sameNameCategoriesKeepTheirTexts();
    void sharedAddressPanelsEachListThePush();
    void olderPageBehindTheNewestKeepsMore();
    void serverContentIsInert_data();
    void serverContentIsInert();
    void popupSlide_data();
    void popupSlide();
    void popupAnimation();
    void hitTest_data();
    void hitTest();
    void maximized_data();
    void maximized();
    void windowEdges_data();
    void windowEdges();
    void maximisedWindowTakesTheWorkArea();
    void messageWindow();
    void reinitWithLivePopups();
    void titleButtonsInTheMainWindow();
};

void TestMessageForm::initTestCase()
{
    // A queued signal looks its argument types up by their normalised name, without the space
    // after the comma. Without this registration the update push could not be connected across
    // threads in pushesFromTheLinkThread().
    qRegisterMetaType<QMap<QString, QVariant>>("QMap<QString,QVariant>");
}

void TestMessageForm::cleanup()
{
    // The flag is static and outlives the form of the test that set it. Left on, it would add the
    // message id to the titles compared in later tests.
    KxMessageForm::sInDbg = false;
    // Pop-ups and windows delete themselves later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestMessageForm::serverList_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    // One string per class, "name/icon: category port, ...", in which P stands for the port put in
    // for PORT. A class without categories ends at the colon.
    QTest::addColumn<QStringList>("read"); // class: category port, ...

    QTest::newRow("two classes from GBK")
        << kTwoClasses << true << QStringList{"交易所公告/msg0: 公告 P, 通知 P", "行情资讯/msg1: 资讯 P"};
    QTest::newRow("an empty middle class stays")
        << kEmptyMiddle << true << QStringList{"甲/msg0: 公告 P", "乙/msg1:", "丙/msg2: 资讯 P"};
    // A list that cannot be parsed answers false and leaves no classes behind, not even the one it
    // had begun.
    QTest::newRow("malformed") << "<servers><classNode>" << false << QStringList{};
    // A missing port and one that is no number both read as 0. 70000 is kept to its low 16 bits:
    // 70000 - 65536 = 4464.
    QTest::newRow("ports: missing, not a number, beyond 16 bits")
        << "<s><classNode><name>c</name><items><item><name>a</name></item>"
           "<item><name>b</name><port>x1</port></item><item><name>c</name><port>70000</port></item>"
           "</items></classNode></s>"
        << true << QStringList{"c/: a 0, b 0, c 4464"};
    // The class has two names and two items elements; the first of each is taken, so the name is c
    // and category z does not appear. The unknown elements note and x do not end the reading.
    QTest::newRow("other elements are skipped, first of a name counts")
        << "<s><note/><classNode><name>c</name><name>d</name><items><item><name>a</name><port>PORT</port>"
           "</item><x/></items><items><item><name>z</name></item></items></classNode></s>"
        << true << QStringList{"c/: a P"};
    // Category names become the start of cache file names, as in "公告_c0i0_3", so a name with a
    // slash in it would lead to another folder. The rest of the class is still read.
    QTest::newRow("category names that leave the cache folder are dropped")
        << "<s><classNode><name>c</name><items><item><name>../a</name></item><item><name>b/c</name></item>"
           "<item><name>ok</name></item></items></classNode></s>"
        << true << QStringList{"c/: ok 0"};
}

void TestMessageForm::serverList()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, read);
    // The placeholder is filled with a fixed number, as no server is needed to read a list. Any
    // port that is not 8123 is printed as its number, which keeps the expected strings short.
    xml.replace(QStringLiteral("PORT"), QStringLiteral("8123"));
    QList<tClassNode> classes;
    QCOMPARE(KxMessageServerList::read(KxText::toGbk(xml), &classes), ok);
    QStringList seen;
    for (int i = 0; i < classes.size(); ++i) {
        QStringList items;
        for (const tSettingPtr& s : classes.at(i).items) {
            items << QStringLiteral("%1 %2").arg(s->name).arg(s->port == 8123 ? QStringLiteral("P")
                                                                              : QString::number(s->port));
            // The index stored in a setting has to be the class's place in the list, counting
            // classes without categories.
            QCOMPARE(s->classIndex, i);
        }
        seen << QStringLiteral("%1/%2:%3")
                    .arg(classes.at(i).name, classes.at(i).ico,
                         items.isEmpty() ? QString()
                                         : QStringLiteral(" ") + items.join(QStringLiteral(", ")));
    }
    QCOMPARE(seen, read);
}

void TestMessageForm::initBuildsPanelsAndTitleButtons()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kInform, 1, 2);
    fill(f.messages, kNews, 1, 4);
    // The form is shown first, so that the paint which sets off the building of the panels can
    // happen once init() has run.
    f.form->show();
    PanelMoves moves;
    f.init(kTwoClasses);
    // Built by themselves once the form has been painted.
    QTRY_COMPARE_WITH_TIMEOUT(f.panelCount(), 3, kPanelWaitMs);
    QVERIFY(!f.form->hasPendingPanels());
    // No panel changed its parent after it was made, so each was given its final place from the
    // start.
    QCOMPARE(moves.count, 0);
    QCOMPARE(f.form->classNames(), (QStringList{"交易所公告", "行情资讯"}));
    QCOMPARE(f.buttons.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // "func" tells the classes' buttons apart: 7 for the first class, 8 for the second. The
        // main window test picks its buttons by the same numbers.
        QCOMPARE(f.buttons.at(i)->property("func").toInt(), 7 + i);
        QCOMPARE(f.buttons.at(i)->text(), f.form->classNames().at(i));
        QVERIFY(!f.buttons.at(i)->property("ico").value<QPixmap>().isNull());
        QVERIFY(!f.buttons.at(i)->property("icoh").value<QPixmap>().isNull());
    }
    // No page is asked for before a class is opened.
    QCOMPARE(f.http.requests(), QStringList{});

    f.form->setPage(1);
    // By now the panels have been built, so reaching for one here changes nothing; what is checked
    // is that opening class 1 shows its panel and neither panel of class 0.
    QVERIFY(!f.panel(kNotice)->isVisible());
    QVERIFY(!f.panel(kInform)->isVisible());
    QVERIFY(f.panel(kNews)->isVisible());
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息4"));
    // The first page is asked for without "lt", as there is no oldest message yet to go below.
    QCOMPARE(f.requestsUnder(kNews).first(), QStringLiteral("query.php?count=10"));
    QCOMPARE(f.requestsUnder(kNotice), QStringList{});
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文4</p>"));
    // The pane writes the date with colons between its parts. The message window writes the same
    // time as "2015-03-07 09:05", so the two expected texts differ on purpose.
    QCOMPARE(label(f.form.get(), "ftime")->text(), QStringLiteral("2015:03:07 09:05:00"));

    // The first class opens its first category and closes the other.
    f.form->setPage(0);
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息3"));
    QVERIFY(f.panel(kInform)->isCollapsed());
    QVERIFY(!f.panel(kNotice)->isCollapsed());
    // Its other category opens by its title.
    button(f.panel(kInform), "mtitle")->click();
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息2"));
    QVERIFY(f.panel(kNotice)->isCollapsed());
    QVERIFY(!f.panel(kNotice)->findChild<QScrollArea*>("scrollArea")->isVisible());
    // Coming back to the class opens the category left open.
    f.form->setPage(1);
    // Class 0 was left with the second category open. It shows 消息2, the newest of that category,
    // and not 消息3 of the first.
    f.form->setPage(0);
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息2"));
}

void TestMessageForm::emptyClassOpensNothing()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 3);
    f.form->show();
    f.init(kEmptyMiddle);
    QCOMPARE(f.buttons.size(), 3);
    // Index 1 is the class without categories; 99 and -1 lie outside the list. All three must show
    // no panel and ask the server for nothing.
    for (int page : {1, 99, -1}) {
        f.form->setPage(page);
        // The panels are looked up as children and not through panel(), which would build those
        // put off and so change what is tested.
        for (KxMessageWidget* p : f.form->findChildren<KxMessageWidget*>())
            QVERIFY(!p->isVisible());
    }
    // The event loop runs for a moment, so that a request sent by mistake has time to reach the
    // server before the count is checked.
    QTest::qWait(50);
    QCOMPARE(f.http.requests(), QStringList{});
    QCOMPARE(f.paneTitle(), QString());
}

void TestMessageForm::initAgainReplacesEverything()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息3"));
    // The copy keeps guarded pointers to the first login's buttons, since f.buttons grows with the
    // next init().
    const QList<QPointer<QPushButton>> first = f.buttons;
    QPointer<KxMessageWidget> oldPanel = f.panel(kNotice);

    f.form->init();
    // There is no wait here: init() has to delete the old buttons before it returns. The old
    // panels may go later, which is why they are checked with a retry further down.
    for (const QPointer<QPushButton>& b : first)
        QVERIFY(b.isNull());
    QCOMPARE(f.buttons.size(), 4);
    QCOMPARE(f.paneTitle(), QString());
    QCOMPARE(f.paneContent(), QString());
    QVERIFY(!f.form->currentItem());
    // A push landing before the old panels are gone reaches the new ones only.
    PushSource source;
    connectPushes(&source, f.form.get());
    // The old panel has to be alive still, or the checks that follow would prove nothing about a
    // push that arrives in between.
    QVERIFY(oldPanel);
    emit source.signal_NewMessage(KxSim_MessageServer::categoryUrl(kNotice));
    // The slot ran inside the emit, so the request would show already. The old panel must not have
    // one, and the new panel for the same address must.
    QVERIFY(!oldPanel->getter()->isRequesting(true));
    QVERIFY(f.panel(kNotice) != oldPanel);
    QVERIFY(f.panel(kNotice)->getter()->isRequesting(true));
    QTRY_VERIFY(oldPanel.isNull());
    QTRY_COMPARE(f.panelCount(), 3);
    QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{3, 2, 1}));

    // A malformed list leaves the page empty.
    f.form->setServerListPath(f.writeServerList(QStringLiteral("<servers><classNode>"), "bad.xml"));
    // The second list cannot be read, so classes and buttons are gone at once. The panels
    // disappear when the event loop deletes them, hence the retry on the last check.
    f.form->init();
    QCOMPARE(f.form->classNames(), QStringList{});
    QCOMPARE(f.form->titleButtons(), QList<QPushButton*>{});
    QTRY_COMPARE(f.form->findChildren<KxMessageWidget*>().size(), 0);
}

void TestMessageForm::panelsPutOffUntilNeeded_data()
{
    // Each row names what makes the panels get built. The checks before the branch are the same
    // for all of them: buttons and class names at once, no panels yet.
    QTest::addColumn<QString>("need");
    QTest::newRow("the form's paint builds them") << "paint";
    QTest::newRow("a second login before the paint leaves its own only") << "login";
    QTest::newRow("opening a class builds them at once") << "page";
    QTest::newRow("a new-message push builds them at once") << "push";
}

// init() hands out the title buttons at once and builds the panels a while
// after the next paint of the form's window, or sooner where they are needed.
void TestMessageForm::panelsPutOffUntilNeeded()
{
    QFETCH(QString, need);
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 4);
    PushSource source;
    connectPushes(&source, f.form.get());
    f.form->show();
    f.init(kTwoClasses);
    // This must come straight after init(), before the event loop runs again, or the paint could
    // already have set the building off.
    QCOMPARE(f.panelCount(), 0);
    QVERIFY(f.form->hasPendingPanels());
    QCOMPARE(f.buttons.size(), 2);
    QCOMPARE(f.form->classNames(), (QStringList{"交易所公告", "行情资讯"}));

    if (need == "paint") {
        QTRY_COMPARE_WITH_TIMEOUT(f.panelCount(), 3, kPanelWaitMs);
    } else if (need == "login") {
        const QList<QPointer<QPushButton>> first = f.buttons;
        // The second init() arrives while the panels of the first are still put off. Three panels
        // in the end, not six, show that the first login's were dropped.
        f.form->init();
        for (const QPointer<QPushButton>& b : first)
            QVERIFY(b.isNull());
        QCOMPARE(f.form->titleButtons().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(f.panelCount(), 3, kPanelWaitMs);
        for (KxMessageWidget* p : f.form->findChildren<KxMessageWidget*>()) {
            bool current = false;
            // Settings are shared pointers, so contains() compares identity. A panel left from the
            // first login has a setting with equal texts but another object, and is found out.
            for (const tClassNode& node : f.form->classes())
                current = current || node.items.contains(p->setting());
            QVERIFY(current);
        }
    } else if (need == "page") {
        f.form->setPage(1);
        // There is no retry: setPage() has to build the panels before it returns, as it needs one
        // to show.
        QCOMPARE(f.panelCount(), 3);
        QVERIFY(f.panel(kNews)->isVisible());
        QVERIFY(!f.panel(kNotice)->isVisible());
        QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文4</p>"));
    } else {
        // A push needs the panel that keeps its category's list. All three panels get built for
        // it, but just the category named in the push asks the server.
        emit source.signal_NewMessage(KxSim_MessageServer::categoryUrl(kNotice));
        QCOMPARE(f.panelCount(), 3);
        QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{3, 2, 1}));
        QCOMPARE(f.form->notifyHelper()->popups().size(), 1);
        QCOMPARE(f.requestsUnder(kNews), QStringList{});
    }
    QVERIFY(!f.form->hasPendingPanels());
}

void TestMessageForm::purge_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("stays");
    const qint64 day = 24 * 3600;
    // The age limit is two days, and a file of exactly that age stays: 172800 seconds stay, 172801
    // go. The names are of the kinds the cache holds, a message and two lists, and make no
    // difference to the outcome.
    QTest::newRow("47 hours old stays") << "公告57" << 47 * 3600LL << false << true;
    QTest::newRow("exactly two days old stays") << "公告56" << 2 * day << false << true;
    QTest::newRow("two days and a second old goes") << "公告front.html" << 2 * day + 1 << false << false;
    QTest::newRow("a month old goes") << "公告item.html" << 30 * day << false << false;
    // However old they are, hidden files and folders are left alone.
    QTest::newRow("an old hidden file stays") << ".hidden" << 30 * day << false << true;
    QTest::newRow("an old folder stays") << "sub" << 30 * day << true << true;
}

void TestMessageForm::purge()
{
    QFETCH(QString, name);
    QFETCH(qint64, ageSeconds);
    QFETCH(bool, folder);
    QFETCH(bool, stays);
    QTemporaryDir dir;
    // A fixed time is passed in, so the boundary rows do not depend on the clock or on how long
    // the test takes.
    const QDateTime now(QDate(2015, 3, 7), QTime(9, 5));
    const QString path = dir.filePath(name);
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush(); // a later write would set the time anew
        QVERIFY(file.setFileTime(now.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    purgeMessageCache(dir.path(), now);
    QCOMPARE(QFileInfo::exists(path), stays);

    // The form purges its cache folder when it is made.
    MessageFixture f;
    QFile old(f.cache() + QStringLiteral("公告1"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The constructor purges by the real time, so this file is dated from the present. Three days
    // is well past the limit. Nothing is written to the file, so closing it does not renew its
    // date.
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    old.close();
    // The fixture has to exist before the form, since it sets the DIRBASE under which the form
    // looks for its cache folder.
    KxMessageForm form;
    QVERIFY(!old.exists());
}

void TestMessageForm::paneShowsMessage()
{
    MessageFixture f;
    KxMessageForm form;
    auto* prev = button(&form, "btn_prev");
    auto* next = button(&form, "btn_next");
    // Nothing shown: a refresh only disables the buttons.
    form.updateContent(KxMessageItemPtr());
    QVERIFY(!prev->isEnabled() && !next->isEnabled());
    QVERIFY(form.currentItem().isNull());

    // The record is filled in by hand and belongs to no panel, so the pane is tested without a
    // server list or any download.
    auto record = KxMessageItemPtr::create();
    record->id = 57;
    record->title = QStringLiteral("ABC<b>");
    record->dt = QDateTime(QDate(2015, 3, 7), QTime(9, 5));
    record->localFile = f.cache() + QStringLiteral("公告57");
    record->status = KxMessageItemData::Ready;
    // The file has to be in place before updateContent(), which reads a Ready message from its
    // localFile.
    QFile file(record->localFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(hiddenTailGbk());
    file.close();

    KxMessageForm::sInDbg = true;
    form.updateContent(record);
    // With the debug flag on, the id follows the title: "ABC<b>" and 57. The label is plain text,
    // so the tag in the title is shown as typed.
    QCOMPARE(label(&form, "ftitle")->text(), QStringLiteral("ABC<b>57"));
    QCOMPARE(label(&form, "ftitle")->textFormat(), Qt::PlainText);
    QCOMPARE(label(&form, "ftime")->text(), QStringLiteral("2015:03:07 09:05:00"));
    // The file holds more bytes after a NUL. The text ends at the NUL, so the second part does not
    // appear.
    QCOMPARE(label(&form, "fcontent")->text(), QStringLiteral("第一行"));

    // The same record again is not read again.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(springNoticeGbk());
    file.close();
    // The file has other contents now, but the pane keeps the text it has for this message while
    // the status does not change.
    form.updateContent(record);
    QCOMPARE(label(&form, "fcontent")->text(), QStringLiteral("第一行"));

    record->status = KxMessageItemData::Downloading;
    // A null record means: refresh the message already shown. Its status is now Downloading, so
    // the old text goes and the spinner appears.
    form.updateContent(KxMessageItemPtr());
    QVERIFY(form.isWaiting());
    QCOMPARE(label(&form, "fcontent")->text(), QString());
    // The download's end refreshes the pane from the file.
    record->status = KxMessageItemData::Ready;
    // Having left Ready, the message counts as new content, so this time the file is read again
    // and the text written above appears.
    form.updateContent(KxMessageItemPtr());
    QVERIFY(!form.isWaiting());
    QCOMPARE(label(&form, "fcontent")->text(),
             QString::fromUtf8("<p>春节期间（2月18日至2月24日）休市，2月25日起恢复交易。</p>"));

    record->status = KxMessageItemData::Failed;
    form.updateContent(KxMessageItemPtr());
    // A failed message shows the error in place of its content and keeps its title, so that the
    // user sees which message it was.
    QCOMPARE(label(&form, "fcontent")->text(), QStringLiteral("文件校验错误"));
    QCOMPARE(label(&form, "ftitle")->text(), QStringLiteral("ABC<b>57"));

    form.clearContent();
    QCOMPARE(label(&form, "ftitle")->text(), QString());
    QCOMPARE(label(&form, "fcontent")->text(), QString());
}

void TestMessageForm::navigation()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 13);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息13"));
    auto* prev = button(f.form.get(), "btn_prev");
    auto* next = button(f.form.get(), "btn_next");
    KxMessageWidget* panel = f.panel(kNotice);
    // The first page holds ten of the thirteen messages, so 4 is the oldest one loaded and three
    // are left for a second page.
    QCOMPARE(rowIds(panel), (QList<int>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4}));
    // "Next" leads to newer messages and "previous" to older ones. At the newest, only the way
    // back is open.
    QVERIFY(!next->isEnabled());
    QVERIFY(prev->isEnabled());

    prev->click();
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息12"));
    QVERIFY(next->isEnabled());
    QCOMPARE(panel->getCurBtn()->id(), 12);
    next->click();
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息13"));

    // At the oldest loaded message "上一篇" fetches an older page and keeps
    // the pane.
    panel->rows().last()->click();
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息4"));
    // The content must have arrived before the click, so that the later check can tell a kept pane
    // from one that is still loading.
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文4</p>"));
    prev->click();
    QTRY_COMPARE(rowIds(panel).size(), 13);
    // The older page is asked for below the lowest id held, 4. It brings 3, 2 and 1, fewer than
    // the ten asked for, and so the list counts as ended.
    QCOMPARE(f.requestsUnder(kNotice).filter("query.php").last(), QStringLiteral("query.php?count=10&lt=4"));
    QCOMPARE(f.paneTitle(), QStringLiteral("消息4"));
    QVERIFY(panel->getter()->isEnd());

    // The list has ended: at the oldest message "上一篇" is disabled.
    panel->rows().last()->click();
    // Once the list has ended there is nothing older to fetch, so "previous" is disabled here,
    // while at message 4 it was not.
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息1"));
    QVERIFY(!prev->isEnabled());
    QVERIFY(next->isEnabled());
    QVERIFY(!button(panel, "btn_new")->isVisible());
}

void TestMessageForm::rowsNewestFirst()
{
    FormFixture f;
    f.init(kTwoClasses);
    // The page gives its items out of order, 5, 9, 7, with an unknown element between them. The
    // rows must still come out newest first.
    const QByteArray page = KxText::toGbk(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><m><item><id>5</id></item><skip/><item><id>9</id></item>"
        "<item><id>7</id></item></m>"));
    // The reply is set for the path without its query, so it answers the page request whatever
    // count is asked for.
    f.http.setReply(kNotice + QStringLiteral("query.php"), 200, page);
    f.http.setReply(kNews + QStringLiteral("query.php"), 200, page);
    KxMessageWidget* notice = f.panel(kNotice);
    KxMessageWidget* news = f.panel(kNews);
    QVERIFY(notice->getter()->requestList(true));
    QVERIFY(news->getter()->requestList(true));
    QTRY_COMPARE(rowIds(notice), (QList<int>{9, 7, 5}));
    QTRY_COMPARE(rowIds(news), (QList<int>{9, 7, 5}));
    // "更多" stays below the rows.
    auto* layout = button(notice, "btn_new")->parentWidget()->layout();
    // Three rows take places 0 to 2 of the layout, so the button has to be at 3.
    QCOMPARE(layout->indexOf(button(notice, "btn_new")), 3);
    // One checked row per panel.
    QCOMPARE(notice->getCurBtn()->id(), 9);
    // Checking a row unchecks the others in its own panel. The news panel has rows with the same
    // ids and must keep 9 checked, which shows that the panels do not share one selection.
    notice->rows().at(2)->click();
    QVERIFY(!notice->rows().at(0)->isChecked());
    QCOMPARE(notice->getCurBtn()->id(), 5);
    QCOMPARE(news->getCurBtn()->id(), 9);
    QVERIFY(news->rows().at(0)->isChecked());
}

void TestMessageForm::hiddenCategoryOpensNothing()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 3);
    fill(f.messages, kInform, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    // The pane has to settle on its message first, or a late arrival could be mistaken for a row
    // opened by the listings below.
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息3"));
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文3</p>"));

    // Rows of a hidden class, and of a collapsed category: newest checked,
    // nothing opened.
    for (const QString& base : {kNews, kInform}) {
        KxMessageWidget* panel = f.panel(base);
        QVERIFY(panel->getter()->requestList(true));
        QTRY_COMPARE(rowIds(panel), (QList<int>{3, 2, 1}));
        QVERIFY(panel->getCurBtn()->isChecked());
        // The status still has its starting value, so checking the newest row of a panel that is
        // not open did not start a download.
        QCOMPARE(panel->getter()->item(3)->status, 0);
    }
    // All three categories have a message 3, so the title alone could not show which one is open;
    // the item's panel does.
    QCOMPARE(f.form->currentItem()->panel.data(), f.panel(kNotice));
    QCOMPARE(f.paneContent(), QStringLiteral("<p>正文3</p>"));
}

void TestMessageForm::openingEmptyCategories()
{
    FormFixture f;
    // The category exists but has no messages. Its first page comes back empty and ends the list,
    // unlike the category below, whose page does not come at all.
    f.messages.addCategory(kNotice);
    fill(f.messages, kInform, 1, 2);
    KxSim_HttpReply hang;
    // The request is taken and left without an answer, which keeps the panel in the state of
    // waiting for its first page.
    hang.hang = true;
    f.http.setReply(kInform + QStringLiteral("query.php"), hang);
    f.form->show();
    f.init(kTwoClasses);

    // A category whose list has not ended waits with the spinner until its
    // first page arrives.
    f.form->setPage(0);
    button(f.panel(kInform), "mtitle")->click();
    QVERIFY(f.form->isWaiting());
    // While the page is on its way the button shows two blanks instead of its usual text.
    QCOMPARE(button(f.panel(kInform), "btn_new")->text(), QStringLiteral("  "));
    f.http.removeReply(kInform + QStringLiteral("query.php"));
    // An empty category whose list has ended clears the pane.
    button(f.panel(kNotice), "mtitle")->click();
    QTRY_VERIFY(f.panel(kNotice)->getter()->isEnd());
    // The spinner belonged to the other category. It must stop when this one proves empty,
    // although the hanging request was not answered.
    QTRY_VERIFY(!f.form->isWaiting());
    button(f.panel(kInform), "mtitle")->click();
    // The list is known to have ended by now, so the pane is cleared inside the click and the next
    // lines need no retry.
    button(f.panel(kNotice), "mtitle")->click();
    QCOMPARE(f.paneTitle(), QString());
    QVERIFY(f.form->currentItem().isNull());
    QVERIFY(!button(f.panel(kNotice), "btn_new")->isVisible());
}

void TestMessageForm::failedPageOffersRetry()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    f.http.setReply(kNotice + QStringLiteral("query.php"), 500, "down");
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    // One button serves for "more" and for the retry; its text tells which. That is why it can be
    // looked up before the page has failed.
    QPushButton* more = button(f.panel(kNotice), "btn_new");
    QTRY_COMPARE(more->text(), QStringLiteral("获取列表失败(重试)"));
    f.http.removeReply(kNotice + QStringLiteral("query.php"));
    // The error reply was removed before the click, so the retry gets the real page. It then goes
    // on as a first page would: newest message opened, button hidden as the list has ended.
    more->click();
    QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{3, 2, 1}));
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息3"));
    QVERIFY(!more->isVisible());
}

void TestMessageForm::rowTexts_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("painted");
    // 15 characters is the longest title shown whole. One of 16 is cut to 12 characters and three
    // dots, which makes 15 again.
    QTest::newRow("15 characters whole") << "一二三四五六七八九十一二三四五"
                                         << "一二三四五六七八九十一二三四五";
    QTest::newRow("16 become 12 and dots") << "一二三四五六七八九十一二三四五六"
                                           << "一二三四五六七八九十一二...";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMessageForm::rowTexts()
{
    QFETCH(QString, title);
    QFETCH(QString, painted);
    QCOMPARE(rowTitleText(title), painted);
}

void TestMessageForm::rowDates_data()
{
    QTest::addColumn<QDateTime>("dt");
    QTest::addColumn<QString>("text");
    const QDate today(2015, 3, 7);
    QTest::newRow("today: the time") << QDateTime(today, QTime(9, 5, 7)) << "09:05:07";
    // The calendar day decides, not the hours passed. With "now" at 18:00, this time is 18 hours
    // and a minute ago and still counts as yesterday.
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(23, 59)) << "昨天";
    QTest::newRow("two days ago") << QDateTime(today.addDays(-2), QTime(12, 0)) << "03月05日";
    // A date after today is written as month and day, like one from before yesterday. An invalid
    // time gives an empty text.
    QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(0, 0)) << "03月08日";
    QTest::newRow("no valid time") << QDateTime() << "";
}

void TestMessageForm::rowDates()
{
    QFETCH(QDateTime, dt);
    QFETCH(QString, text);
    // The present time is an argument, so the rows hold on any day the test is run.
    QCOMPARE(rowDateText(dt, QDateTime(QDate(2015, 3, 7), QTime(18, 0))), text);
}

void TestMessageForm::rowMarker()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 2);
    f.form->show();
    f.init(kTwoClasses);
    KxMessageWidget* panel = f.panel(kNotice);
    QVERIFY(panel->getter()->requestList(true));
    QTRY_COMPARE(panel->rows().size(), 2);
    KxMessageWidgetItem* checked = panel->rows().at(0);
    KxMessageWidgetItem* other = panel->rows().at(1);
    QVERIFY(checked->isChecked());
    QCOMPARE(checked->height(), 32);
    // Renders the row at once and reads one pixel inside its marker. Moving the marker or changing
    // the row's height means choosing the point anew.
    const auto marker = [](QWidget* w) { return w->grab().toImage().pixelColor(2, 9); };
    QCOMPARE(marker(checked), QColor(32, 125, 242));
    QCOMPARE(marker(other), QColor(206, 206, 206));
    // The events are sent by hand, so the hover colour does not depend on where the pointer is.
    // Leaving must bring back the colour of an unchecked row.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(other, &enter);
    QCOMPARE(marker(other), QColor(255, 255, 255));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(other, &leave);
    QCOMPARE(marker(other), QColor(206, 206, 206));
}

void TestMessageForm::pushesFromTheLinkThread()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    QTRY_COMPARE(f.paneTitle(), QStringLiteral("消息3"));

    QThread thread;
    PushSource source;
    // The emits below happen in the source's thread, so the form's slots are queued into the GUI
    // thread. moveToThread() needs an object without a parent, which this one is.
    source.moveToThread(&thread);
    thread.start();
    // The connections are made here and not through connectPushes(), so that each result is
    // checked. A type not registered for queued calls would show up as false.
    QVERIFY(
        connect(&source, SIGNAL(signal_NewMessage(QString)), f.form.get(), SLOT(slot_NeedNewFront(QString))));
    QVERIFY(connect(&source, SIGNAL(signal_UpdateItemData(QMap<QString, QVariant>)), f.form.get(),
                    SLOT(slot_UpdateItemData(QMap<QString, QVariant>))));
    QVERIFY(connect(&source, SIGNAL(signal_DeleteItemData(QString, int)), f.form.get(),
                    SLOT(slot_DeleteItemData(QString, int))));
    const auto fromThread = [&](const std::function<void()>& emitIt) {
        // Waits until the emit has been made in the other thread. The form's slot is then queued
        // but has not run, so what it does is checked with a retry. Calling this from the source's
        // own thread would deadlock.
        QMetaObject::invokeMethod(&source, emitIt, Qt::BlockingQueuedConnection);
    };
    const QString noticeUrl = KxSim_MessageServer::categoryUrl(kNotice);
    KxMessageNotifyHelper* helper = f.form->notifyHelper();

    // New messages: one pop-up, announcing the first new item of the page.
    f.messages.putMessage(kNotice, message(4, QStringLiteral("关于春节休市的通知")));
    f.messages.putMessage(kNotice, message(5, QStringLiteral("第五条")));
    // Both messages are already on the server, so one push brings a page with two new items.
    fromThread([&] { emit source.signal_NewMessage(noticeUrl); });
    QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{5, 4, 3, 2, 1}));
    QCOMPARE(helper->popups().size(), 1);
    KxMessageNotifyRightBottomWidget* popup = helper->popups().first();
    // The page runs from newest to oldest, so its first new item is 5, and 4 gets a row but no
    // pop-up.
    QCOMPARE(popup->item()->id, 5);
    QCOMPARE(label(popup, "title")->text(), QStringLiteral("第五条"));
    QVERIFY(popup->isVisible());
    // The pane keeps the message that was open.
    QCOMPARE(f.paneTitle(), QStringLiteral("消息3"));
    // A key that names no category, and an empty page, change nothing.
    fromThread([&] { emit source.signal_NewMessage(noticeUrl.chopped(1)); });
    fromThread([&] { emit source.signal_NewMessage(noticeUrl); });
    // Three pages: the one from opening the class, the first push and the repeated push. The
    // address cut short by one character matched no category and sent nothing.
    QTRY_COMPARE(f.requestsUnder(kNotice).filter("query.php").size(), 3);
    QTRY_VERIFY(!f.panel(kNotice)->getter()->isRequesting(true));
    QCOMPARE(helper->popups().size(), 1);

    // An update of the open message: new texts, its content fetched again.
    const QByteArray fresh = KxText::toGbk(QStringLiteral("<p>休市安排有变</p>"));
    Message changed = message(3);
    changed.content = fresh;
    f.messages.putMessage(kNotice, changed);
    // The id comes as a double, 3.0, and has to find message 3. The MD5 is that of the new bytes,
    // which is what makes the content be fetched again.
    QMap<QString, QVariant> update{{"id", 3.0},
                                   {"md5", QString::fromLatin1(KxSim_MessageServer::md5Of(fresh))},
                                   {"title", QStringLiteral("消息3（更新）")},
                                   {"shortmsg", QStringLiteral("休市安排有变")},
                                   {"url", noticeUrl}};
    fromThread([&] { emit source.signal_UpdateItemData(update); });
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>休市安排有变</p>"));
    QCOMPARE(f.panel(kNotice)->getter()->item(3)->title, QStringLiteral("消息3（更新）"));
    // The same id under another category's key is not this message.
    QVERIFY(f.panel(kNews)->getter()->requestList(true));
    // Listing the news for the first time announces a message too, so there is a second pop-up
    // from here on.
    QTRY_COMPARE(helper->popups().size(), 2);
    // Both categories have a message 3. The address in the push decides which is meant, so the
    // notice keeps its title.
    update["url"] = KxSim_MessageServer::categoryUrl(kNews);
    update["title"] = QStringLiteral("别的");
    fromThread([&] { emit source.signal_UpdateItemData(update); });
    QTRY_COMPARE(f.panel(kNews)->getter()->item(3)->title, QStringLiteral("别的"));
    QCOMPARE(f.panel(kNotice)->getter()->item(3)->title, QStringLiteral("消息3（更新）"));

    // Withdrawn: the announced message loses its pop-up and row.
    QPointer<KxMessageNotifyRightBottomWidget> guard(popup);
    fromThread([&] { emit source.signal_DeleteItemData(noticeUrl, 5); });
    QTRY_VERIFY(guard.isNull());
    QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{4, 3, 2, 1}));
    // What is left is the pop-up of the news category, which the withdrawal of a notice must not
    // touch.
    QCOMPARE(helper->popups().size(), 1);
    QCOMPARE(f.paneTitle(), QStringLiteral("消息3（更新）"));
    // Withdrawn while open: the pane empties.
    fromThread([&] { emit source.signal_DeleteItemData(noticeUrl, 3); });
    QTRY_COMPARE(f.paneTitle(), QString());
    QVERIFY(f.form->currentItem().isNull());
    QTRY_COMPARE(rowIds(f.panel(kNotice)), (QList<int>{4, 2, 1}));

    // The thread is ended and waited for before the locals go, since a QThread must not be
    // destroyed while it is running.
    thread.quit();
    thread.wait();
}

void TestMessageForm::pushWhileOpenOnlyInTheWindow()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    // The form is not shown: its panels open nothing themselves.
    f.init(kTwoClasses);
    // The content streams slowly: the window waits for it.
    KxMessageNotifyWidget* window = viewNewestSlowly(f, 2, 50);
    QVERIFY(window);
    KxMessageWidget* panel = f.panel(kNotice);
    QVERIFY(window->isWaiting());
    QVERIFY(f.form->currentItem().isNull());
    // The download of the old content must have reached the server before the message changes, or
    // there would be no old download to overtake.
    QTRY_COMPARE(f.http.requestCount(kNotice + QStringLiteral("c/3.html")), 1);

    // Changed on the server and pushed, with the MD5 the server gives, while
    // the old content is still on its way.
    Message changed = message(3, QStringLiteral("消息3（更新）"));
    changed.content = KxText::toGbk(QStringLiteral("<p>休市安排有变</p>"));
    f.messages.putMessage(kNotice, changed);
    // With the slow reply gone, the next request gets the changed content at once, while the old
    // one is still streaming.
    f.http.removeReply(kNotice + QStringLiteral("c/3.html"));
    const QString url = KxSim_MessageServer::categoryUrl(kNotice);
    PushSource source;
    connectPushes(&source, f.form.get());
    emit source.signal_UpdateItemData({{"id", 3.0},
                                       {"md5", f.messages.contentMd5(url, 3)},
                                       {"title", changed.title},
                                       {"shortmsg", changed.shortmsg},
                                       {"url", url}});
    // The bytes of the old content may still arrive during this wait. The window has to end with
    // the new text, and with the item Ready under the new MD5.
    QTRY_COMPARE(label(window, "content")->text(), QStringLiteral("<p>休市安排有变</p>"));
    QVERIFY(!window->isWaiting());
    QCOMPARE(label(window, "title")->text(), changed.title);
    QCOMPARE(label(window, "time")->text(), QStringLiteral("2015-03-07 09:05"));
    QCOMPARE(panel->getter()->item(3)->status, int(KxMessageItemData::Ready));
}

void TestMessageForm::newMd5OfTheShownMessage()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    // The old text has to be on show first, as the point of the test is when it disappears.
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文3</p>"));

    Message changed = message(3);
    changed.content = KxText::toGbk(QStringLiteral("<p>正文3（改）</p>"));
    f.messages.putMessage(kNotice, changed);
    ItemGetter* getter = f.panel(kNotice)->getter();
    // What the pane shows when the page that names the new MD5 has been read.
    QObject context;
    QStringList atPageEnd;
    // Records the pane at the moment the signal is emitted; a check after the wait could come too
    // late, with the new content already there. Expected are "1", waiting, and an empty text: the
    // old content is gone before the page is reported done.
    connect(getter, &ItemGetter::signal_GetListDone, &context,
            [&] { atPageEnd << QString::number(f.form->isWaiting()) << f.paneContent(); });
    QVERIFY(getter->requestList(true));
    QTRY_VERIFY(!atPageEnd.isEmpty());
    QCOMPARE(atPageEnd, (QStringList{"1", QString()}));
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文3（改）</p>"));
    QVERIFY(!f.form->isWaiting());
    QCOMPARE(f.paneTitle(), QStringLiteral("消息3"));
}

void TestMessageForm::sameNameCategoriesKeepTheirTexts()
{
    FormFixture f;
    fill(f.messages, kNotice, 3, 3);
    // The id and the category name are the same as for the notice; the address and the content
    // differ. A cache file named by category and id alone would be shared by the two.
    Message other = message(3);
    other.content = KxText::toGbk(QStringLiteral("<p>资讯正文</p>"));
    f.messages.addCategory(kNews);
    f.messages.putMessage(kNews, other);
    f.form->show();
    f.init(kSameNames);

    // Each class is opened twice. The second round has to be served from the cache, as the request
    // counts after the loop show.
    for (int page : {0, 1, 0, 1}) {
        f.form->setPage(page);
        QTRY_COMPARE(f.paneContent(),
                     page == 0 ? QStringLiteral("<p>正文3</p>") : QStringLiteral("<p>资讯正文</p>"));
    }
    // Each content was fetched once, into a file of its own category.
    QCOMPARE(f.http.requestCount(kNotice + QStringLiteral("c/3.html")), 1);
    QCOMPARE(f.http.requestCount(kNews + QStringLiteral("c/3.html")), 1);
    // The name is made of the category's name, the class and category index and the message id.
    // The indexes keep "公告" of class 0 apart from "公告" of class 1.
    QVERIFY(QFile::exists(f.cache() + QStringLiteral("公告_c0i0_3")));
    QVERIFY(QFile::exists(f.cache() + QStringLiteral("公告_c1i0_3")));

    // A file changed behind the message's back is not shown as it.
    QFile file(f.cache() + QStringLiteral("公告_c0i0_3"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes no longer fit the message's MD5. Opening the class again has to notice this and
    // fetch the content a second time instead of showing the file.
    file.write(KxText::toGbk(QStringLiteral("<p>别的</p>")));
    file.close();
    f.form->setPage(0);
    QTRY_COMPARE(f.http.requestCount(kNotice + QStringLiteral("c/3.html")), 2);
    QTRY_COMPARE(f.paneContent(), QStringLiteral("<p>正文3</p>"));
}

void TestMessageForm::sharedAddressPanelsEachListThePush()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 1);
    fill(f.messages, kNews, 1, 2);
    f.init(kSameNames);
    f.form->buildPanels();
    // panel() would answer the first of the two categories at this address, so the panels are
    // gathered by hand.
    QList<KxMessageWidget*> shared;
    for (KxMessageWidget* p : f.form->findChildren<KxMessageWidget*>())
        if (p->setting()->url == KxSim_MessageServer::categoryUrl(kNews))
            shared.append(p);
    QCOMPARE(shared.size(), 2);
    PushSource source;
    connectPushes(&source, f.form.get());
    KxMessageNotifyHelper* helper = f.form->notifyHelper();

    emit source.signal_NewMessage(KxSim_MessageServer::categoryUrl(kNews));
    // One push names an address, not a panel, so both panels have to ask for their own page and
    // fill their own rows.
    for (KxMessageWidget* p : shared)
        QTRY_COMPARE(rowIds(p), (QList<int>{2, 1}));
    f.messages.putMessage(kNews, message(3));
    emit source.signal_NewMessage(KxSim_MessageServer::categoryUrl(kNews));
    for (KxMessageWidget* p : shared)
        QTRY_COMPARE(rowIds(p), (QList<int>{3, 2, 1}));
    // Two pushes with two panels make four pop-ups: each panel announces its own listing.
    QTRY_COMPARE(helper->popups().size(), 4);
    // The notice category has the same name but another address, so the pushes must not have
    // reached it.
    QCOMPARE(f.panel(kNotice)->rows().size(), 0);
    // The two panels write their newest page to different files. Their class index is the same, so
    // the category index, i0 or i1, keeps them apart.
    QVERIFY(QFile::exists(f.cache() + QStringLiteral("公告_c1i0_front.html")));
    QVERIFY(QFile::exists(f.cache() + QStringLiteral("公告_c1i1_front.html")));
}

void TestMessageForm::olderPageBehindTheNewestKeepsMore()
{
    // The server is declared before the form's fixture and so outlives the form and the requests
    // it may still have.
    HoldingListServer server;
    QVERIFY(server.listen());
    server.count = 25;
    FormFixture f;
    f.form->show();
    // The list names the holding server's port directly. It contains no PORT, so init() has
    // nothing to replace and the fixture's own server is not used for messages.
    f.init(QStringLiteral("<s><classNode><name>甲</name><items><item><name>列表</name>"
                          "<url>http://127.0.0.1/list/</url><port>%1</port></item></items></classNode></s>")
               .arg(server.port()));
    f.form->buildPanels();
    KxMessageWidget* panel = f.form->findChild<KxMessageWidget*>();
    QVERIFY(panel);

    // Opening the panel asks its first older page; the server holds it.
    server.holdNext = 1;
    f.form->setPage(0);
    // The held request must be the one from opening the panel, so it has to arrive before the push
    // sends the next.
    QTRY_COMPARE(server.targets.size(), 1);
    // A push's newest page runs beside it and is read first.
    PushSource source;
    connectPushes(&source, f.form.get());
    emit source.signal_NewMessage(QStringLiteral("http://127.0.0.1/list/"));
    // The push's page is answered at once and brings 25 to 16, the ten newest.
    QTRY_COMPARE(rowIds(panel).size(), 10);
    QTRY_VERIFY(!panel->getter()->isRequesting(true));

    // The held page brings only ids held now: asked again below them.
    server.release();
    // The held answer is 25 to 16 as well and adds no row. The panel then asks below 16, gets 15
    // to 6 and has twenty rows.
    QTRY_COMPARE(rowIds(panel).size(), 20);
    QTRY_VERIFY(!panel->getter()->isRequesting(false));
    QCOMPARE(server.targets.filter(QStringLiteral("query.php")),
             (QStringList{"/list/query.php?count=10", "/list/query.php?count=10",
                          "/list/query.php?count=10&lt=16"}));
    // A page without new ids must not be taken for the end of the list, since 5 to 1 are still to
    // come. "更多" therefore has to stay.
    QVERIFY(!panel->getter()->isEnd());
    QPushButton* more = button(panel, "btn_new");
    QVERIFY(more->isVisible());
    QCOMPARE(more->text(), QStringLiteral("更多"));

    // The oldest row is now 6. The page below it holds five messages, 5 to 1, and being short it
    // ends the list.
    more->click();
    QTRY_COMPARE(rowIds(panel).size(), 25);
    QVERIFY(server.targets.contains(QStringLiteral("/list/query.php?count=10&lt=6")));
    QTRY_VERIFY(panel->getter()->isEnd());
    QVERIFY(!more->isVisible());
}

void TestMessageForm::serverContentIsInert_data()
{
    // FIFO and IMAGE stand for the paths of a named pipe and of a picture.
    QTest::addColumn<QString>("html");
    // Both plain paths and file addresses are tried, as either could make a label open a local
    // file.
    QTest::newRow("pictures") << "<p>正文</p><img src=\"FIFO\"><img src=\"file://IMAGE\">";
    QTest::newRow("pictures of a given size") << "<p>正文</p><img src=\"FIFO\" width=\"8\" height=\"8\"><img "
                                                 "src=\"IMAGE\" width=\"8\" height=\"8\">";
    QTest::newRow("table and cell backgrounds")
        << "<table background=\"FIFO\"><tr><td background=\"file://IMAGE\">正文</td></tr></table>";
    QTest::newRow("page background and style sheet")
        << "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"FIFO\"></head>"
           "<body background=\"IMAGE\"><p>正文</p></body></html>";
    QTest::newRow("background pictures in styles")
        << "<style>p { background-image: url(FIFO) }</style><p style=\"background-image: "
           "url(file://IMAGE)\">正文</p>";
    // Pictures from the program's resources, from the network and inside the text itself do not
    // touch the two files, so for these the check of the labels' text at the end is what counts.
    QTest::newRow("resource and remote pictures")
        << "<p>正文</p><img src=\"qrc:/res/view.png\"><img src=\":/res/view.png\">"
           "<img src=\"http://127.0.0.1:1/x.png\"><img src=\"data:image/png;base64,AAAA\">";
}

void TestMessageForm::serverContentIsInert()
{
    QFETCH(QString, html);
    FormFixture f;
    const QString fifo = f.dir.filePath(QStringLiteral("pipe"));
    const QString image = f.dir.filePath(QStringLiteral("picture.png"));
    // A FIFO makes a wrong read visible: opening it to read blocks until there is a writer. If the
    // GUI thread tried to load it as a picture, it would stand still.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QImage(4, 4, QImage::Format_RGB32).save(image);
    // Any open of the picture is seen.
    const int watch = inotify_init1(IN_NONBLOCK);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    // The watch is added after the picture has been saved, so the test's own writing is not
    // reported.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(image).constData(), IN_OPEN) >= 0);

    // A reader blocked on the pipe is let go (and counted), so that a fault
    // fails the test instead of hanging it.
    // It also queues a call to the GUI thread when asked.
    std::atomic<bool> stop{false};
    std::atomic<bool> ping{false};
    std::atomic<bool> answered{false};
    std::atomic<int> readers{0};
    std::unique_ptr<QThread> probe(QThread::create([&] {
        while (!stop) {
            // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody reads it.
            // Success therefore means that something has it open or is blocked opening it, and
            // closing again lets that reader go on.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ++readers;
                ::close(fd);
            }
            // exchange() takes the request and clears it in one step, so one ping leads to one
            // queued call.
            if (ping.exchange(false))
                QMetaObject::invokeMethod(
                    qApp, [&] { answered = true; }, Qt::QueuedConnection);
            QThread::msleep(20);
        }
    }));
    probe->start();
    // The guard ends the thread when a failed check leaves the function early. It is declared
    // after the flags the thread uses, so it runs before they are destroyed. Stopping twice, as on
    // the normal way out, does no harm.
    const auto stopProbe = qScopeGuard([&] {
        stop = true;
        probe->wait();
    });

    html.replace(QStringLiteral("FIFO"), fifo).replace(QStringLiteral("IMAGE"), image);
    Message m = message(1);
    m.content = KxText::toGbk(html);
    // The range is empty: this adds the category without messages, so that the one with the
    // prepared content is the newest.
    fill(f.messages, kNotice, 1, 0);
    f.messages.putMessage(kNotice, m);
    f.form->show();
    f.init(kTwoClasses);
    f.form->setPage(0);
    QTRY_VERIFY(f.paneContent().contains(QStringLiteral("正文")));
    // The grab lays the label out and paints it at once, which is when a rich text would load its
    // pictures.
    f.form->grab();
    // The message window has a content label of its own, so the same message is shown and painted
    // there too.
    f.form->notifyHelper()->showItem(f.form->currentItem());
    KxMessageNotifyWidget* window = f.form->notifyHelper()->window();
    QTRY_VERIFY(label(window, "content")->text().contains(QStringLiteral("正文")));
    window->grab();

    // The GUI thread answers a call queued from another thread.
    ping = true;
    // The call can be answered only if the GUI thread is running its event loop and not stuck on
    // the pipe.
    QTRY_VERIFY(answered);
    stop = true;
    probe->wait();
    QCOMPARE(readers.load(), 0);
    // With the probe stopped, one last look for a reader that came after its final round. No
    // reader means -1 and ENXIO.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    // errno is saved at once, because the comparison that follows may call functions that change
    // it.
    const int error = errno;
    QCOMPARE(fd, -1);
    QCOMPARE(error, ENXIO);
    char events[4096];
    // The descriptor does not block, so -1 means that no event is waiting: the picture was not
    // opened.
    QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1));
    // Nothing the server named is left for the labels to load later.
    for (QLabel* shown : {label(f.form.get(), "fcontent"), label(window, "content")}) {
        QVERIFY(!shown->text().contains(fifo));
        QVERIFY(!shown->text().contains(QStringLiteral("picture.png")));
        QVERIFY(!shown->text().contains(QStringLiteral("view.png")));
        QVERIFY(!shown->text().contains(QStringLiteral("x.png")));
    }
}

void TestMessageForm::popupSlide_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QRect>("to");
    // The pop-up keeps 10 pixels from the right and from the bottom: 1920 - 223 - 10 = 1687 and
    // 1040 - 111 - 10 = 919. It starts at y = 1040, just below the work area, and slides up.
    QTest::newRow("work area at the origin")
        << QRect(0, 0, 1920, 1040) << QRect(1687, 1040, 223, 111) << QRect(1687, 919, 223, 111);
    // The heights are the same as in the first row and so are the results: y is reckoned from the
    // height of the work area, and its top of 40 does not enter.
    QTest::newRow("task bar on top: its offset is not added")
        << QRect(0, 40, 1920, 1040) << QRect(1687, 1040, 223, 111) << QRect(1687, 919, 223, 111);
}

void TestMessageForm::popupSlide()
{
    QFETCH(QRect, workArea);
    QFETCH(QRect, from);
    QFETCH(QRect, to);
    // The leading :: is needed, as this test method has the same name and would hide the function.
    const QPair<QRect, QRect> slide = ::popupSlide(workArea, QSize(223, 111));
    QCOMPARE(slide.first, from);
    QCOMPARE(slide.second, to);
}

void TestMessageForm::popupAnimation()
{
    // The pop-up lives on the stack and deletes itself on close, so this test must not close it.
    KxMessageNotifyRightBottomWidget popup(nullptr);
    auto* animation = popup.findChild<QPropertyAnimation*>();
    QVERIFY(animation);
    const QRect work = QGuiApplication::screens().value(0)->availableGeometry();
    // The expected places come from the tested function with the pop-up's size, so the test holds
    // on whatever screen it runs.
    const QPair<QRect, QRect> slide = ::popupSlide(work, QSize(223, 111));
    QCOMPARE(animation->propertyName(), QByteArray("geometry"));
    QCOMPARE(animation->duration(), 1000);
    QCOMPARE(animation->startValue().toRect(), slide.first);
    QCOMPARE(animation->endValue().toRect(), slide.second);
    QVERIFY(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(popup.testAttribute(Qt::WA_DeleteOnClose));
    // isVisibleTo() tells whether the label itself is hidden; isVisible() would be false here
    // anyway, as the pop-up has not been shown.
    QVERIFY(!label(&popup, "content")->isVisibleTo(&popup));
    // "查看" sits at the right, after the form's spacer.
    popup.show();
    QPushButton* view = button(&popup, "btn_view");
    QTRY_VERIFY(view->isVisible());
    QVERIFY(view->width() < popup.width() / 2);
    QVERIFY(view->geometry().left() > popup.width() / 2);

    // The short message is text inside the link.
    auto record = KxMessageItemPtr::create();
    record->title = QStringLiteral("<b>标题</b>");
    record->shortmsg = QStringLiteral("a<img src=x>&b");
    popup.setItem(record);
    // The short message is escaped before it goes into the link, so its tag and ampersand are
    // shown as text. The title needs no escaping, because its label is plain text.
    QCOMPARE(label(&popup, "content")->text(),
             QStringLiteral("<a href=\"notify\">a&lt;img src=x&gt;&amp;b</a>"));
    QCOMPARE(label(&popup, "title")->text(), record->title);
    QCOMPARE(label(&popup, "title")->textFormat(), Qt::PlainText);
}

void TestMessageForm::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("code");
    // The codes are those of the edges and corners in the row names, with 1 for the inside. The
    // points lie in a window of 800 by 560.
    QTest::newRow("top-left corner") << QPoint(2, 2) << false << 13;
    QTest::newRow("bottom edge") << QPoint(400, 558) << false << 15;
    QTest::newRow("bottom-right corner") << QPoint(799, 559) << false << 17;
    // Together with the next row this fixes the border at 4 pixels: x = 3 is still the edge, x = 4
    // is not. On the right the border starts at 800 - 4 = 796.
    QTest::newRow("inside the edge") << QPoint(4, 300) << false << 1;
    QTest::newRow("left edge") << QPoint(3, 300) << false << 10;
    QTest::newRow("right edge") << QPoint(796, 300) << false << 11;
    QTest::newRow("top edge") << QPoint(400, 0) << false << 12;
    QTest::newRow("top-right corner") << QPoint(799, 0) << false << 14;
    QTest::newRow("bottom-left corner") << QPoint(0, 559) << false << 16;
    QTest::newRow("maximised is all client") << QPoint(0, 0) << true << 1;
}

void TestMessageForm::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(bool, maximized);
    QFETCH(int, code);
    QCOMPARE(hitTestCode(point, QSize(800, 560), maximized), code);
}

void TestMessageForm::maximized_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QRect>("result"); // null: no change
    QTest::newRow("task bar below") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040)
                                    << QRect(0, 0, 1920, 1040);
    // The result is counted from the corner of its own screen: x is 1920 - 1920 = 0 and y is 30 -
    // 0 = 30.
    QTest::newRow("second screen, task bar on top")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 30, 1280, 994) << QRect(0, 30, 1280, 994);
    // A work area as large as the screen needs no correction, so the function gives no value. The
    // null rectangle stands for that in the column.
    QTest::newRow("no task bar") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << QRect();
}

void TestMessageForm::maximized()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, workArea);
    QFETCH(QRect, result);
    const std::optional<QRect> rect = maximizedRect(screen, workArea);
    // Checked first, so that a missing value fails here and the comparison below runs only when
    // there is one.
    QCOMPARE(rect.has_value(), !result.isNull());
    if (rect)
        QCOMPARE(*rect, result);
}

void TestMessageForm::windowEdges_data()
{
    QTest::addColumn<QPoint>("press"); // in the window, 800 x 560 at (100, 100)
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QRect>("geometry");
    // The dragged edge moves and the opposite one stays: left goes from 100 to 50 and the width
    // from 800 to 850, so the right edge remains at 900.
    QTest::newRow("left edge over the scroll area")
        << QPoint(2, 300) << QPoint(-50, 0) << QRect(50, 100, 850, 560);
    QTest::newRow("right edge over the scroll area")
        << QPoint(797, 300) << QPoint(40, 0) << QRect(100, 100, 840, 560);
    QTest::newRow("bottom edge over the scroll area")
        << QPoint(400, 557) << QPoint(0, 30) << QRect(100, 100, 800, 590);
    // The top border lies inside the band by which the window is dragged. The border has to win:
    // the top moves from 100 to 70 and the bottom stays at 660.
    QTest::newRow("top edge in the drag band resizes only")
        << QPoint(400, 1) << QPoint(0, -30) << QRect(100, 70, 800, 590);
    QTest::newRow("bottom-right corner") << QPoint(798, 558) << QPoint(20, 10) << QRect(100, 100, 820, 570);
    // At y = 10 the press is below the 4 pixel border, so the window moves by (30, 20) and keeps
    // its size.
    QTest::newRow("inside the border the band drags")
        << QPoint(400, 10) << QPoint(30, 20) << QRect(130, 120, 800, 560);
}

void TestMessageForm::windowEdges()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, drag);
    QFETCH(QRect, geometry);
    KxMessageNotifyWidget window;
    window.setGeometry(100, 100, 800, 560);
    window.show();
    // The drag goes through windowHandle(), so the window has to be on the screen before it
    // starts.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    dragOn(window.windowHandle(), press, drag);
    QTRY_COMPARE(window.geometry(), geometry);
}

void TestMessageForm::maximisedWindowTakesTheWorkArea()
{
    KxMessageNotifyWidget window;
    window.setGeometry(100, 100, 800, 560);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMaximized();
    QScreen* screen = window.screen();
    QTRY_COMPARE(window.geometry(), screen->availableGeometry());
    QVERIFY(window.isMaximized());
    // Maximised, the border is no edge any more.
    dragOn(window.windowHandle(), QPoint(2, 300), QPoint(-50, 0));
    // Lets a resize begun by mistake take effect before the geometry is compared.
    QCoreApplication::processEvents();
    QCOMPARE(window.geometry(), screen->availableGeometry());
    QVERIFY(window.isMaximized());
    window.showNormal();
    // The old geometry comes back unchanged, so the drag on the maximised window left no trace in
    // it either.
    QTRY_COMPARE(window.geometry(), QRect(100, 100, 800, 560));
}

void TestMessageForm::messageWindow()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    // The content streams slowly: the window waits with a spinner.
    KxMessageNotifyWidget* window = viewNewestSlowly(f, 4, 30);
    QVERIFY(window);
    KxMessageNotifyHelper* helper = f.form->notifyHelper();
    KxMessageWidget* panel = f.panel(kNotice);
    QVERIFY(window->isVisible());
    // The panel's rows may have fetched the content before the slow reply was
    // set: then it shows at once. Otherwise the window waits with a spinner.
    QVERIFY(window->isWaiting() || !label(window, "content")->text().isEmpty());
    QTRY_COMPARE(label(window, "content")->text(), QStringLiteral("<p>正文3</p>"));
    QVERIFY(!window->isWaiting());
    QCOMPARE(label(window, "title")->text(), QStringLiteral("消息3"));
    QCOMPARE(label(window, "time")->text(), QStringLiteral("2015-03-07 09:05"));
    // Viewing a message closes its pop-up. The later wait for exactly one pop-up depends on this.
    QTRY_VERIFY(helper->popups().isEmpty());
    QVERIFY(!button(window, "btn_next")->isEnabled());
    QVERIFY(button(window, "btn_prev")->isEnabled());

    // Older messages; one whose content fails.
    f.http.setReply(kNotice + QStringLiteral("c/2.html"), 404, "gone");
    // "Previous" leads from 3 to 2, whose content now fails. The window's error text is worded
    // differently from the pane's, so the two must not be compared with one string.
    button(window, "btn_prev")->click();
    QTRY_COMPARE(label(window, "content")->text(), QStringLiteral("文件验证错误"));
    QCOMPARE(label(window, "title")->text(), QStringLiteral("消息2"));
    // Another download ending refreshes the window without a new download.
    const int before = f.http.requests().size();
    panel->getter()->fetchContent(1);
    QTRY_COMPARE(panel->getter()->item(1)->status, 2);
    QTest::qWait(20);
    QCOMPARE(label(window, "content")->text(), QStringLiteral("文件验证错误"));
    // One request more, the one for message 1. The refresh that followed it must not have tried
    // the failed content of message 2 again.
    QCOMPARE(f.http.requests().size(), before + 1);

    // Closing hides; the next "查看" uses the same window.
    window->close();
    QVERIFY(!window->isVisible());
    f.messages.putMessage(kNotice, message(4));
    QVERIFY(panel->getter()->requestList(true));
    QTRY_COMPARE(helper->popups().size(), 1);
    button(helper->popups().first(), "btn_view")->click();
    // Closing only hid the window, so the helper has to show the same one again instead of making
    // another.
    QCOMPARE(helper->window(), window);
    QVERIFY(window->isVisible());
    QTRY_COMPARE(label(window, "title")->text(), QStringLiteral("消息4"));

    // The window's message withdrawn: both ways lead back into the list.
    QMetaObject::invokeMethod(f.form.get(), "slot_DeleteItemData",
                              Q_ARG(QString, KxSim_MessageServer::categoryUrl(kNotice)), Q_ARG(int, 4));
    window->updateContent(KxMessageItemPtr());
    // Message 4 has left the list, so it has no neighbours there. Its text stays in the window,
    // and both buttons are enabled to lead back to the remaining messages.
    QVERIFY(button(window, "btn_prev")->isEnabled());
    QVERIFY(button(window, "btn_next")->isEnabled());
    QCOMPARE(label(window, "title")->text(), QStringLiteral("消息4"));
    button(window, "btn_next")->click();
    // From the withdrawn message "next" goes to 1, the oldest message left, and not to 3.
    QTRY_COMPARE(label(window, "title")->text(), QStringLiteral("消息1"));
}

void TestMessageForm::reinitWithLivePopups()
{
    FormFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 3);
    f.form->show();
    f.init(kTwoClasses);
    QVERIFY(f.panel(kNotice)->getter()->requestList(true));
    QVERIFY(f.panel(kNews)->getter()->requestList(true));
    KxMessageNotifyHelper* helper = f.form->notifyHelper();
    // Two categories were listed, so there is one pop-up for each.
    QTRY_COMPARE(helper->popups().size(), 2);
    button(helper->popups().first(), "btn_view")->click();
    QPointer<KxMessageNotifyWidget> window = helper->window();
    QVERIFY(window);
    QList<QPointer<KxMessageNotifyRightBottomWidget>> popups;
    // Gathers the pop-ups still alive after the click, with guarded pointers, because init()
    // empties the helper's list.
    for (KxMessageNotifyRightBottomWidget* p : helper->popups())
        popups.append(p);

    f.form->init();
    // The pop-ups have to be gone when init() returns, as they point at messages of the old login.
    for (const auto& p : popups)
        QVERIFY(p.isNull());
    QVERIFY(helper->popups().isEmpty());
    // The helper lets go of the window at once, while the window itself is deleted later by the
    // event loop. Hence the plain check here and the retry for the guarded pointer.
    QVERIFY(!helper->window());
    QTRY_VERIFY(window.isNull());
}

void TestMessageForm::titleButtonsInTheMainWindow()
{
    MessageFixture f;
    fill(f.messages, kNotice, 1, 3);
    fill(f.messages, kNews, 1, 5);
    // The main window makes its message form itself, so the list's path is handed over by an
    // override. It is cleared right after the construction, so the path must have been taken by
    // then.
    KxBuildSettings::setOverride(KxBuildSettings::kMessageServerList, f.writeServerList(kTwoClasses));
    std::unique_ptr<KxQuillonUi_MainWindow> owner(new KxQuillonUi_MainWindow);
    KxQuillonUi_MainWindow* window = owner.get();
    KxBuildSettings::clearOverrides();
    window->show();
    QVERIFY(window->messagePage());
    auto* form = window->findChild<KxMessageForm*>();
    QVERIFY(form);
    window->initAfterLogin();
    // The panels wait for the window's paint; the class buttons do not.
    QVERIFY(form->hasPendingPanels());

    QList<KxQuillonUi_TitleBtn*> buttons;
    // The title bar holds other buttons as well. Those of the message classes have a "func" from 7
    // to 107.
    for (KxQuillonUi_TitleBtn* b : window->form()->title->findChildren<KxQuillonUi_TitleBtn*>())
        if (b->property("func").toInt() >= 7 && b->property("func").toInt() <= 107)
            buttons.append(b);
    QCOMPARE(buttons.size(), 2);
    // findChildren() gives no promise about the order of the classes, so the buttons are sorted by
    // "func" before they are used by index.
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) {
        return a->property("func").toInt() < b->property("func").toInt();
    });
    QCOMPARE(buttons.at(0)->text(), QStringLiteral("交易所公告"));
    QCOMPARE(buttons.at(1)->property("func").toInt(), 8);

    buttons.at(1)->click();
    // The click both brings the message page to the front and opens the class, so the page need
    // not be chosen first.
    QCOMPARE(window->form()->stack->currentWidget(), window->messagePage());
    QTRY_COMPARE(label(form, "ftitle")->text(), QStringLiteral("消息5"));
    buttons.at(0)->click();
    QTRY_COMPARE(label(form, "ftitle")->text(), QStringLiteral("消息3"));

    // A new login starts the page afresh, with new buttons.
    QPointer<KxQuillonUi_TitleBtn> old = buttons.at(0);
    // The panel is taken from the classes while they are still those of the first login; init()
    // replaces them.
    QPointer<KxMessageWidget> oldPanel = form->classes().at(0).items.at(0)->panel;
    QVERIFY(oldPanel);
    window->initAfterLogin();
    // As with plain buttons, the old ones are deleted before the call returns. The entries in the
    // list above dangle from here on and must not be used.
    QVERIFY(old.isNull());
    QVERIFY(!form->currentItem());
    QCOMPARE(label(form, "ftitle")->text(), QString());
    QTRY_VERIFY(oldPanel.isNull());
    // Built by the window's next paint, with nothing asking for them.
    QTRY_VERIFY_WITH_TIMEOUT(!form->hasPendingPanels(), kPanelWaitMs);
    // Three panels and not six: the first login's are gone and the new ones have been built.
    QCOMPARE(form->findChildren<KxMessageWidget*>().size(), 3);
}

// The macro supplies main() with a QApplication, which the fixture reaches through qApp. The moc
// file below is needed because PushSource and TestMessageForm use Q_OBJECT in a source file and
// not in a header.
QTEST_MAIN(TestMessageForm)
#include "tst_message_form.moc"
