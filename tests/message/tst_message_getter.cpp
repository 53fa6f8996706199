// A category's downloader against the local exchange's message server: list
// paging, request ids, contents with their MD5 check and cache, pushes.
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "MessageFixture.h"
#include "message/ItemGetter.h"

namespace {

using Message = KxSim_MessageServer::Message;

// Both slashes are needed: tests append "query.php" or "c/57.html" directly, which gives targets
// such as /notice/query.php.
const QString kNotice = QStringLiteral("/notice/");

// Without an md5 the server announces the real sum of the content, so the download passes its
// check. An explicit md5 is announced as given, which lets a test stage a mismatch.
Message message(int id, const QByteArray& content, const QString& md5 = QString())
{
    Message m;
    m.id = id;
    m.dt = QStringLiteral("2015-03-07 09:05:00");
    m.title = QStringLiteral("第%1条").arg(id);
    m.shortmsg = QStringLiteral("短消息%1").arg(id);
    m.content = content;
    m.md5 = md5;
    return m;
}

void putMessages(KxSim_MessageServer& server, int from, int to)
{
    // Both bounds are included, and from > to puts nothing: putMessages(server, 1, 0) leaves the
    // server without messages.
    for (int id = from; id <= to; ++id)
        server.putMessage(kNotice, message(id, "<p>" + QByteArray::number(id) + "</p>"));
}

// Waits for the page that is running to end; answers its result.
bool waitPage(ItemGetter& getter)
{
    // The spy is attached after the request was started. That works because the reply is handled
    // in the event loop, which next runs inside wait(), so call this straight after requestList().
    // The signal is shared by both kinds of request, so with two running the first to end is the
    // one reported.
    QSignalSpy done(&getter, &ItemGetter::signal_GetListDone);
    if (!done.wait(10000))
        return false;
    // The first signal argument is the success flag. A wait of 10 s without a signal also answers
    // false.
    return done.first().first().toBool();
}

// Waits for the report of this id and answers the item's status: 0 not fetched, 1 downloading, 2
// ready, 3 failed, or -1 when the id is not held. Reports for other ids do not end the wait. It
// lasts at most 20 rounds of 500 ms, 10 s when no report comes, and must start before the report
// is sent.
int waitContent(ItemGetter& getter, int id)
{
    QSignalSpy done(&getter, &ItemGetter::signal_GetFileDone);
    for (int i = 0; i < 20 && !(done.size() && done.last().first().toInt() == id); ++i)
        done.wait(500);
    return getter.item(id) ? getter.item(id)->status : -1;
}

// The keys come from a sorted map, so the ids are ascending whatever order the pages brought them
// in.
QList<int> heldIds(const ItemGetter& getter)
{
    return getter.items().keys();
}

} // namespace

// Tests share no getter or server: those that need them build their own MessageFixture and then
// the ItemGetter. Keep that order, as locals are destroyed in reverse and the getter has to go
// before the servers it talks to. Request lists and counts are compared exactly, so one extra
// request in a test body breaks the expectations below it.
class TestMessageGetter : public QObject
{
    Q_OBJECT
private slots:
    void verifyMd5_data();
    void verifyMd5();
    void olderPagesToTheEnd_data();
    void olderPagesToTheEnd();
    void olderPageOfHeldIds_data();
    void olderPageOfHeldIds();
    void newestPageNeverEndsTheList();
    void oneRequestOfEachKind();
    void sameKindFromTheDoneSlotIsRefused();
    void failedPageCanBeAskedAgain();
    void hungRequestEndsByTimeOut();
    void contents_data();
    void contents();
    void cachedContentIsNotFetchedAgain();
    void failedContentIsFetchedAgain();
    void contentIsShownUpToItsFirstZeroByte();
    void relistedMessageKeepsItsStatus();
    void relistedMessageWithNewMd5IsFetchedAgain();
    void oddItems();
    void updates_data();
    void updates();
    void updateDuringDownloadLeavesOneWriter();
    void pushDuringNewestRequestIsKept();
    void burstOfTwelveLeavesNoGap();
    void burstWithFailingFollowUp_data();
    void burstWithFailingFollowUp();
    void removedMessageIgnoresItsDownload();
    void deletingGetterStopsItsRequests();
};

void TestMessageGetter::verifyMd5_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("match");
    QTest::newRow("GBK notice with its sum")
        << springNoticeGbk() << "15af8c0de2c68985cd84981c8da8d1f4" << true;
    // The sum covers the whole file. Hashing it as a C string would stop at the zero byte and miss
    // the tail.
    QTest::newRow("bytes after a zero byte count")
        << hiddenTailGbk() << "98e1141fdc8d2e83446d0b4afe375be1" << true;
    // Same digits as the first row, but sums are compared as text with lower-case hex, so the case
    // alone makes it fail.
    QTest::newRow("upper-case sum never matches")
        << springNoticeGbk() << "15AF8C0DE2C68985CD84981C8DA8D1F4" << false;
    QTest::newRow("another file's sum") << hiddenTailGbk() << "15af8c0de2c68985cd84981c8da8d1f4" << false;
    QTest::newRow("empty sum") << springNoticeGbk() << "" << false;
}

void TestMessageGetter::verifyMd5()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, md5);
    QFETCH(bool, match);
    QTemporaryDir dir;
    const QString path = dir.filePath("content");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes. verifyFileMd5 opens the file by its path and could
    // otherwise hash an incomplete file.
    file.close();
    QCOMPARE(verifyFileMd5(path, md5), match);
    // A file that cannot be opened counts as a mismatch, whatever sum is expected.
    QVERIFY(!verifyFileMd5(dir.filePath("missing"), md5));
}

// A page holds 10 messages, and an older page is asked with lt set to the lowest id held. A page
// with fewer than 10 ends the list.
void TestMessageGetter::olderPagesToTheEnd_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<QStringList>("queries");

    // The pages bring 23..14, then 13..4 below 14, then 3..1 below 4. The last has three messages,
    // so no fourth request follows.
    QTest::newRow("23 messages: three pages")
        << 23 << QStringList{"query.php?count=10", "query.php?count=10&lt=14", "query.php?count=10&lt=4"};
    QTest::newRow("7 messages end with the first page") << 7 << QStringList{"query.php?count=10"};
    // The page 10..1 is full and cannot show that nothing follows. Only the empty answer below 1
    // ends the list.
    QTest::newRow("exactly 10 need an empty page to end")
        << 10 << QStringList{"query.php?count=10", "query.php?count=10&lt=1"};
    QTest::newRow("no messages") << 0 << QStringList{"query.php?count=10"};
}

void TestMessageGetter::olderPagesToTheEnd()
{
    QFETCH(int, messages);
    QFETCH(QStringList, queries);
    MessageFixture f;
    // The row with 0 messages puts nothing, so the category is registered on its own to have a
    // list to answer with.
    f.messages.addCategory(kNotice);
    putMessages(f.messages, 1, messages);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy rows(&getter, &ItemGetter::signal_newItemGetted);

    int pages = 0;
    // requestList(false) answers false once the end was reached, which is what stops this loop.
    // While it still accepts a request, isEnd() has to be false.
    while (getter.requestList(false)) {
        QVERIFY(!getter.isEnd());
        QVERIFY(waitPage(getter));
        ++pages;
        // Bounds the loop: a getter that never finds the end fails here instead of asking for
        // pages forever.
        QVERIFY(pages <= queries.size());
    }
    QCOMPARE(f.requestsUnder(kNotice), queries);
    QVERIFY(getter.isEnd());
    QCOMPARE(getter.items().size(), messages);
    // Each page's new ids once, newest first.
    QList<int> reported;
    // Each signal carries the new ids of one page. Joining them in order shows duplicates, gaps
    // and a wrong order in one comparison.
    for (const QList<QVariant>& signal : rows)
        reported += signal.first().value<QList<int>>();
    QList<int> expected;
    for (int id = messages; id >= 1; --id)
        expected.append(id);
    QCOMPARE(reported, expected);
    // Older pages are kept as the category's item page.
    QVERIFY(QFile::exists(f.cache() + QStringLiteral("公告_c0i0_item.html")));
    // The front file belongs to newest-page requests, and this test made none.
    QVERIFY(!QFile::exists(f.cache() + QStringLiteral("公告_c0i0_front.html")));
}

void TestMessageGetter::olderPageOfHeldIds_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("ends");
    QTest::newRow("a short page ends the list") << 7 << true;
    // A full page says more may follow; asked below the lowest id already, it
    // is not asked again on its own.
    QTest::newRow("a full page asked below its ids neither ends nor repeats") << 10 << false;
}

void TestMessageGetter::olderPageOfHeldIds()
{
    QFETCH(int, messages);
    QFETCH(bool, ends);
    MessageFixture f;
    f.messages.addCategory(kNotice);
    putMessages(f.messages, 1, messages);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    // The newest page fills the getter with all messages and leaves its raw reply in the front
    // file, which is replayed below as the answer to an older request.
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The server answers the same page again, whatever is asked.
    QFile front(f.cache() + QStringLiteral("公告_c0i0_front.html"));
    QVERIFY(front.open(QIODevice::ReadOnly));
    // A reply set on the path without a query answers every query on it, so lt=1 gets the old page
    // too.
    f.http.setReply(kNotice + QStringLiteral("query.php"), 200, front.readAll());

    QSignalSpy rows(&getter, &ItemGetter::signal_newItemGetted);
    QVERIFY(getter.requestList(false));
    QVERIFY(waitPage(getter));
    QCOMPARE(getter.isEnd(), ends);
    // The replayed page has no id that is not already held, so there is nothing to report even
    // though the request succeeded.
    QCOMPARE(rows.size(), 0);
    QCOMPARE(f.requestsUnder(kNotice), (QStringList{"query.php?count=10", "query.php?count=10&lt=1"}));
    // After the short page of 7 the list has ended and a further older request is refused. After
    // the full page of 10 it is accepted again, but only because the caller asks.
    QCOMPARE(getter.requestList(false), !ends);
}

void TestMessageGetter::newestPageNeverEndsTheList()
{
    MessageFixture f;
    f.messages.addCategory(kNotice);
    // Three messages make a short page, which would end the list if it came from an older request.
    // A newest page must not decide that.
    putMessages(f.messages, 1, 3);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy front(&getter, &ItemGetter::signal_frontItemGetted);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    QVERIFY(!getter.isEnd());
    QCOMPARE(front.size(), 1);
    QCOMPARE(front.first().first().value<QList<int>>(), (QList<int>{3, 2, 1}));
    // Nothing new: no announcement.
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    QCOMPARE(front.size(), 1);
    QCOMPARE(f.requestsUnder(kNotice), (QStringList{"query.php?count=10", "query.php?count=10"}));
}

void TestMessageGetter::oneRequestOfEachKind()
{
    MessageFixture f;
    f.messages.addCategory(kNotice);
    // With 12 messages the first page is full, 12..3. Fewer than 10 would end the list, and the
    // later requestList(false) would be refused for that reason.
    putMessages(f.messages, 1, 12);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy done(&getter, &ItemGetter::signal_GetListDone);
    QVERIFY(getter.requestList(false));
    // The two kinds are tracked separately: a running older request blocks a second older one but
    // not a newest one, and the other way round.
    QVERIFY(!getter.requestList(false));
    QVERIFY(getter.requestList(true));
    QVERIFY(!getter.requestList(true));
    QTRY_COMPARE(done.size(), 2);
    QVERIFY(getter.requestList(false));
    QVERIFY(getter.requestList(true));
    QTRY_COMPARE(done.size(), 4);
}

// The done signal is sent while its own kind still counts as running, so a slot cannot start the
// same kind from inside it. The other kind is free.
void TestMessageGetter::sameKindFromTheDoneSlotIsRefused()
{
    MessageFixture f;
    f.messages.addCategory(kNotice);
    // 30 messages keep the list from ending after one page, so the refusal can only come from the
    // running request.
    putMessages(f.messages, 1, 30);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QList<bool> answers;
    connect(&getter, &ItemGetter::signal_GetListDone, this,
            [&] { answers << getter.requestList(false) << getter.requestList(true); });
    QVERIFY(getter.requestList(false));
    QTRY_VERIFY(!answers.isEmpty());
    // The newest request started in the slot ends later and calls the slot again, adding further
    // answers. Only the first pair belongs to the older page.
    QCOMPARE(answers.mid(0, 2), (QList<bool>{false, true}));
}

void TestMessageGetter::failedPageCanBeAskedAgain()
{
    MessageFixture f;
    f.messages.addCategory(kNotice);
    putMessages(f.messages, 1, 5);
    f.http.setReply(kNotice + QStringLiteral("query.php"), 500, "<html>error</html>");
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy rows(&getter, &ItemGetter::signal_newItemGetted);
    QVERIFY(getter.requestList(false));
    QCOMPARE(waitPage(getter), false);
    // An error page is no empty list.
    QVERIFY(!getter.isEnd());
    QCOMPARE(rows.size(), 0);
    // Without the canned reply the server answers from its own messages again. The same older
    // request must be accepted, as the failure neither ended the list nor left the kind marked as
    // running.
    f.http.removeReply(kNotice + QStringLiteral("query.php"));
    QVERIFY(getter.requestList(false));
    QCOMPARE(waitPage(getter), true);
    QCOMPARE(getter.items().size(), 5);
}

void TestMessageGetter::hungRequestEndsByTimeOut()
{
    MessageFixture f;
    f.messages.addCategory(kNotice);
    putMessages(f.messages, 1, 5);
    KxSim_HttpReply hang;
    hang.hang = true;
    f.http.setReply(kNotice + QStringLiteral("query.php"), hang);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    // 200 ms is far below the 10 s of waitPage, so the false result comes from the getter's own
    // time-out.
    getter.setTransferTimeout(200);
    QVERIFY(getter.requestList(true));
    getter.requestFrontWhenFree(); // a push meanwhile
    QCOMPARE(waitPage(getter), false);
    // From here the list is answered normally, so the request made for the kept push can bring the
    // 5 messages.
    f.http.removeReply(kNotice + QStringLiteral("query.php"));
    // The kept push runs once the hung request ended.
    QTRY_COMPARE(getter.items().size(), 5);
    QVERIFY(!getter.isRequesting(true));
}

// The status column holds what the item ends with: 2 for a file that passed its MD5 check, 3 for a
// failed download or check.
void TestMessageGetter::contents_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<int>("status");

    QTest::newRow("content matching its sum is ready") << springNoticeGbk() << QString() << false << 2;
    QTest::newRow("upper-case sum fails")
        << springNoticeGbk() << "15AF8C0DE2C68985CD84981C8DA8D1F4" << false << 3;
    QTest::newRow("wrong sum fails") << springNoticeGbk() << "98e1141fdc8d2e83446d0b4afe375be1" << false << 3;
    QTest::newRow("content the server does not have fails") << springNoticeGbk() << QString() << true << 3;
}

void TestMessageGetter::contents()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, md5);
    QFETCH(bool, missing);
    QFETCH(int, status);
    MessageFixture f;
    Message m = message(57, content, md5);
    m.contentMissing = missing;
    f.messages.putMessage(kNotice, m);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    QCOMPARE(getter.fetchContent(57), 1);
    // The second call answers 1 because the download is running, and starts nothing. The request
    // count of 1 further down proves it.
    QCOMPARE(getter.fetchContent(57), 1); // one download at a time
    QCOMPARE(waitContent(getter, 57), status);
    // The file name is the category's prefix with the message id, and it is set for failed
    // downloads as well.
    QCOMPARE(getter.item(57)->localFile, f.cache() + QStringLiteral("公告_c0i0_57"));
    QCOMPARE(f.http.requestCount(kNotice + QStringLiteral("c/57.html")), 1);
    // An id that is not held answers 0 and starts no download.
    QCOMPARE(getter.fetchContent(99), 0);
}

void TestMessageGetter::cachedContentIsNotFetchedAgain()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    // The name has to equal the localFile the getter will form for id 57, or the file is not found
    // as its cache.
    QFile cached(f.cache() + QStringLiteral("公告_c0i0_57"));
    QVERIFY(cached.open(QIODevice::WriteOnly));
    cached.write(springNoticeGbk());
    cached.close();
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The file exists and matches the listed sum, so the answer is 2 at once, without status 1 and
    // without a request.
    QCOMPARE(getter.fetchContent(57), 2);
    QCOMPARE(f.http.requestCount(kNotice + QStringLiteral("c/57.html")), 0);
}

void TestMessageGetter::failedContentIsFetchedAgain()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    f.http.setReply(kNotice + QStringLiteral("c/57.html"), 500, "busy");
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    getter.fetchContent(57);
    QCOMPARE(waitContent(getter, 57), 3);
    // A failed download leaves no file behind.
    QVERIFY(!QFile::exists(getter.item(57)->localFile));
    f.http.removeReply(kNotice + QStringLiteral("c/57.html"));
    // Status 3 is not final: asking again starts a new download, which answers 1 and then ends as
    // 2.
    QCOMPARE(getter.fetchContent(57), 1);
    QCOMPARE(waitContent(getter, 57), 2);
}

void TestMessageGetter::contentIsShownUpToItsFirstZeroByte()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(56, hiddenTailGbk()));
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The announced sum is that of the complete content, including the bytes after the zero byte.
    // The download is checked against it, while readMessageContent stops at the zero byte.
    QCOMPARE(getter.item(56)->md5, QStringLiteral("98e1141fdc8d2e83446d0b4afe375be1"));
    getter.fetchContent(56);
    QCOMPARE(waitContent(getter, 56), 2);
    QString text;
    QVERIFY(readMessageContent(getter.item(56)->localFile, &text));
    QCOMPARE(text, QStringLiteral("第一行"));
}

void TestMessageGetter::relistedMessageKeepsItsStatus()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    getter.fetchContent(57);
    QCOMPARE(waitContent(getter, 57), 2);
    // Kept to compare the pointer later: a relisted message must be updated in its existing
    // record, so that holders of the pointer see the new title and time.
    const KxMessageItemPtr record = getter.item(57);

    // The content is unchanged and so is its sum, which is why status 2 survives. Only the title
    // and the time differ.
    Message changed = message(57, springNoticeGbk());
    changed.title = QStringLiteral("关于春节休市的通知（更新）");
    changed.dt = QStringLiteral("2015-03-08 10:00:00");
    f.messages.putMessage(kNotice, changed);
    QSignalSpy front(&getter, &ItemGetter::signal_frontItemGetted);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // Id 57 was held already, so the page counts as bringing nothing new, although the record
    // changed.
    QCOMPARE(front.size(), 0);
    QCOMPARE(getter.item(57), record);
    QCOMPARE(record->status, 2);
    QCOMPARE(record->title, changed.title);
    QCOMPARE(record->dt, QDateTime(QDate(2015, 3, 8), QTime(10, 0)));
}

void TestMessageGetter::relistedMessageWithNewMd5IsFetchedAgain()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    getter.fetchContent(57);
    QCOMPARE(waitContent(getter, 57), 2);

    // The address c/57.html stays the same and only the sum differs. The status therefore goes
    // from 2 back to 0, then through 1 to 2 with a second request.
    f.messages.putMessage(kNotice, message(57, hiddenTailGbk()));
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The cached file is the old content: not ready any more.
    QCOMPARE(getter.item(57)->status, 0);
    QCOMPARE(getter.fetchContent(57), 1);
    QCOMPARE(waitContent(getter, 57), 2);
    QCOMPARE(f.http.requestCount(kNotice + QStringLiteral("c/57.html")), 2);
}

void TestMessageGetter::oddItems()
{
    MessageFixture f;
    Message badTime = message(56, "x");
    // Slashes and missing seconds do not fit the format of the list. The item is still held, with
    // an invalid time.
    badTime.dt = QStringLiteral("2015/03/06 08:00");
    f.messages.putMessage(kNotice, badTime);
    // The ids 3 and 2 only fix the order on the server, which lists the highest first: 56, then 甲,
    // then 乙. Both items without an id are read as id 0.
    Message noId1 = message(3, "a");
    noId1.withoutId = true;
    noId1.title = QStringLiteral("甲");
    Message noId2 = message(2, "b");
    noId2.withoutId = true;
    noId2.title = QStringLiteral("乙");
    f.messages.putMessage(kNotice, noId1);
    f.messages.putMessage(kNotice, noId2);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy front(&getter, &ItemGetter::signal_frontItemGetted);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    QCOMPARE(heldIds(getter), (QList<int>{0, 56}));
    QVERIFY(!getter.item(56)->dt.isValid());
    // The later item without an id overwrote the first.
    QCOMPARE(getter.item(0)->title, QStringLiteral("乙"));
    // Id 0 is announced once, although two items of the page had it.
    QCOMPARE(front.first().first().value<QList<int>>(), (QList<int>{56, 0}));
}

// The id arrives as a QVariant holding a double and is cut to an int, so 57.9 means 57. 1e300 fits
// no int and must not hit a held message.
void TestMessageGetter::updates_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<bool>("applied");
    QTest::newRow("held id as a double") << QVariant(57.0) << true;
    QTest::newRow("fraction truncated") << QVariant(57.9) << true;
    QTest::newRow("id not held changes nothing") << QVariant(58.0) << false;
    QTest::newRow("missing id is 0, not held") << QVariant() << false;
    QTest::newRow("huge id") << QVariant(1e300) << false;
}

void TestMessageGetter::updates()
{
    QFETCH(QVariant, id);
    QFETCH(bool, applied);
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    getter.fetchContent(57);
    QCOMPARE(waitContent(getter, 57), 2);
    const QString url = getter.item(57)->url;

    // The md5 differs from that of the fetched content, so an applied update takes the status from
    // 2 to 0. The url is deliberately not the item's own, to show that an update leaves the
    // address alone.
    QMap<QString, QVariant> data{{"md5", "98e1141fdc8d2e83446d0b4afe375be1"},
                                 {"title", "关于春节休市的通知（更新）"},
                                 {"shortmsg", "休市安排有变"},
                                 {"url", KxSim_MessageServer::categoryUrl(kNotice)}};
    // An invalid QVariant stands for a push without an id, so the key is left out altogether.
    if (id.isValid())
        data.insert("id", id);
    getter.updateItem(data);
    const KxMessageItemPtr record = getter.item(57);
    QCOMPARE(getter.items().size(), 1);
    QCOMPARE(record->title, applied ? data.value("title").toString() : QStringLiteral("第57条"));
    QCOMPARE(record->status, applied ? 0 : 2);
    // The content address and time are the list's.
    QCOMPARE(record->url, url);
    QCOMPARE(record->dt, QDateTime(QDate(2015, 3, 7), QTime(9, 5)));
}

void TestMessageGetter::updateDuringDownloadLeavesOneWriter()
{
    MessageFixture f;
    // 200000 bytes in chunks of 1000, one each 20 ms, take about 4 s. The first download is thus
    // still writing when the update arrives.
    Message m = message(57, QByteArray(200000, 'a'));
    f.messages.putMessage(kNotice, m);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The first download streams slowly.
    KxSim_HttpReply slow;
    slow.body = m.content;
    slow.chunkSize = 1000;
    slow.chunkIntervalMs = 20;
    f.http.setReply(kNotice + QStringLiteral("c/57.html"), slow);
    QSignalSpy files(&getter, &ItemGetter::signal_GetFileDone);
    QCOMPARE(getter.fetchContent(57), 1);
    // The slow request must have reached the server before the reply is replaced, or the first
    // download would get the new content itself.
    QTRY_COMPARE(f.http.requestCount(kNotice + QStringLiteral("c/57.html")), 1);

    // New content announced: the running download ends without a report.
    const QByteArray fresh = springNoticeGbk();
    f.http.setReply(kNotice + QStringLiteral("c/57.html"), 200, fresh);
    getter.updateItem({{"id", 57.0},
                       {"md5", QString::fromLatin1(KxSim_MessageServer::md5Of(fresh))},
                       {"title", "t"},
                       {"shortmsg", "s"}});
    QCOMPARE(getter.item(57)->status, 0);
    // The answer is 1 for a new download of the same file, so the old one must have stopped
    // writing by now.
    QCOMPARE(getter.fetchContent(57), 1);
    QTRY_COMPARE(files.size(), 1);
    QCOMPARE(files.first(), (QList<QVariant>{57, true}));
    QCOMPARE(getter.item(57)->status, 2);
    QFile file(getter.item(57)->localFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An exact comparison: any chunk of the old download written late would show up as extra or
    // wrong bytes.
    QCOMPARE(file.readAll(), fresh);
    // Leaves time for a late report of the stopped download, which would raise the count to 2.
    QTest::qWait(50);
    QCOMPARE(files.size(), 1);
}

void TestMessageGetter::pushDuringNewestRequestIsKept()
{
    MessageFixture f;
    putMessages(f.messages, 1, 3);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QSignalSpy front(&getter, &ItemGetter::signal_frontItemGetted);
    // With no newest request running this starts one at once. While one runs, the call is only
    // remembered.
    getter.requestFrontWhenFree();
    QVERIFY(getter.isRequesting(true));
    // A new message and its push while the first page is on its way.
    putMessages(f.messages, 4, 4);
    getter.requestFrontWhenFree();
    getter.requestFrontWhenFree(); // several pushes, one more page
    QTRY_COMPARE(f.requestsUnder(kNotice).size(), 2);
    QTRY_VERIFY(!getter.isRequesting(true));
    QCOMPARE(heldIds(getter), (QList<int>{1, 2, 3, 4}));
    // A request per push would show up as a third one during this wait.
    QTest::qWait(50);
    QCOMPARE(f.requestsUnder(kNotice).size(), 2);
}

void TestMessageGetter::burstOfTwelveLeavesNoGap()
{
    MessageFixture f;
    putMessages(f.messages, 1, 23);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    // The newest page brought 23..14. Ids 13..1 stay on the server and are not part of the gap
    // tested below.
    QCOMPARE(getter.items().firstKey(), 14);

    putMessages(f.messages, 24, 35);
    QSignalSpy front(&getter, &ItemGetter::signal_frontItemGetted);
    QSignalSpy older(&getter, &ItemGetter::signal_newItemGetted);
    // The newest page is now 35..26, and its lowest id is above 23, the highest held, so 24 and 25
    // are missing. The page below 26 brings 25..16, which reaches held ids and closes the gap.
    getter.requestFrontWhenFree();
    // The newest request has to count as running until the gap is closed, since the held ids are
    // compared right after this.
    QTRY_VERIFY(!getter.isRequesting(true));
    QList<int> expected;
    for (int id = 14; id <= 35; ++id)
        expected.append(id);
    QCOMPARE(heldIds(getter), expected);
    QCOMPARE(f.requestsUnder(kNotice),
             (QStringList{"query.php?count=10", "query.php?count=10", "query.php?count=10&lt=26"}));
    // One announcement for the newest page; the rest come as rows.
    QCOMPARE(front.size(), 1);
    QCOMPARE(older.size(), 1);
    QCOMPARE(older.first().first().value<QList<int>>(), (QList<int>{25, 24}));
    QVERIFY(!getter.isEnd());
}

void TestMessageGetter::burstWithFailingFollowUp_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<int>>("delays"); // empty: the getter's own
    QTest::newRow("failing once: asked again after the first delay") << 1 << QList<int>{};
    // Four failures are the first attempt and one retry for each of the three delays of 5 ms,
    // after which the getter stops asking on its own.
    QTest::newRow("failing on every retry: asked again at the next newest page") << 4 << QList<int>{5, 5, 5};
}

// Held are 1..10. Closing the gap takes two pages below the newest: 25..16 below 26, which fails
// at first, and then 15..6 below 16, of which 15..11 are new.
void TestMessageGetter::burstWithFailingFollowUp()
{
    QFETCH(int, failures);
    QFETCH(QList<int>, delays);
    MessageFixture f;
    putMessages(f.messages, 1, 10);
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    if (!delays.isEmpty())
        getter.setGapRetryDelays(delays);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));

    // 25 new messages: the newest page brings 26..35, the pages below it fail.
    putMessages(f.messages, 11, 35);
    // The reply is set on the target with its query, so just this page fails while the newest page
    // is still answered.
    const QString followUp = kNotice + QStringLiteral("query.php?count=10&lt=26");
    f.http.setReply(followUp, 500, "busy");
    // It fails exactly that often: the reply goes right after the last
    // failure was sent, whenever the getter asks again.
    QObject context;
    int seen = 0;
    connect(&f.http, &KxSim_HttpServer::requestReceived, &context, [&](const QString& target) {
        if (target == followUp && ++seen == failures)
            QMetaObject::invokeMethod(
                &context, [&] { f.http.removeReply(followUp); }, Qt::QueuedConnection);
    });
    QList<int> listed;
    const auto collect = [&listed](const QList<int>& ids) { listed += ids; };
    connect(&getter, &ItemGetter::signal_frontItemGetted, this, collect);
    connect(&getter, &ItemGetter::signal_newItemGetted, this, collect);
    getter.requestFrontWhenFree();
    QTRY_COMPARE(f.http.requests().count(followUp), failures);
    QTRY_VERIFY(!getter.isRequesting(true));
    // True only for the row with 4 failures and 3 delays. With the getter's own delays the retry
    // comes by itself and no second push is needed.
    if (failures > delays.size() && !delays.isEmpty()) {
        // The retries are used up: the next newest page brings the gap back.
        QCOMPARE(getter.items().size(), 20);
        getter.requestFrontWhenFree();
    }
    QTRY_COMPARE(getter.items().size(), 35);
    // One successful request follows the failures, so the page below 26 is not asked for again
    // once it arrived.
    QCOMPARE(f.http.requests().count(followUp), failures + 1);
    // The ids come through two signals and in page order. Sorted, they must be 11..35 exactly, so
    // a message announced twice fails as well as a missing one.
    std::sort(listed.begin(), listed.end());
    QList<int> expected;
    for (int id = 11; id <= 35; ++id)
        expected.append(id);
    QCOMPARE(listed, expected);
    QTRY_VERIFY(!getter.isRequesting(true));
    QVERIFY(!getter.isEnd());
}

void TestMessageGetter::removedMessageIgnoresItsDownload()
{
    MessageFixture f;
    f.messages.putMessage(kNotice, message(57, springNoticeGbk()));
    ItemGetter getter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    QVERIFY(getter.requestList(true));
    QVERIFY(waitPage(getter));
    QSignalSpy files(&getter, &ItemGetter::signal_GetFileDone);
    getter.fetchContent(57);
    getter.removeItem(57);
    QVERIFY(!getter.item(57));
    // Makes sure the download really reached the server. Without this, the missing report would
    // prove nothing.
    QTRY_COMPARE(f.http.requestCount(kNotice + QStringLiteral("c/57.html")), 1);
    QTest::qWait(100);
    QCOMPARE(files.size(), 0);
}

void TestMessageGetter::deletingGetterStopsItsRequests()
{
    MessageFixture f;
    KxSim_HttpReply hang;
    hang.hang = true;
    f.http.setReply(kNotice + QStringLiteral("query.php"), hang);
    // Created on the heap so that it can be deleted in the middle of the test, while both requests
    // are open.
    auto* getter = new ItemGetter(f.setting(QStringLiteral("公告"), kNotice), nullptr);
    bool reported = false;
    connect(getter, &ItemGetter::signal_GetListDone, this, [&] { reported = true; });
    QVERIFY(getter->requestList(true));
    QVERIFY(getter->requestList(false));
    // Both hanging requests have to be at the server before the delete, so that there is something
    // to stop. Neither may send its done signal while the getter is destroyed or afterwards.
    QTRY_COMPARE(f.http.requests().size(), 2);
    delete getter;
    QTest::qWait(50);
    QVERIFY(!reported);
}

// The class with Q_OBJECT is defined in a .cpp, so its moc code has to be included here, after the
// definition.
QTEST_MAIN(TestMessageGetter)
#include "tst_message_getter.moc"
