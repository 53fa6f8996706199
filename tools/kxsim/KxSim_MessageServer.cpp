/*
 * Keeps messages in memory by category and id, and answers HTTP requests for them through a
 * responder installed on the HTTP server. A request is matched to a category by its path prefix,
 * then goes either to the list page, written as XML from the stored fields, or to the stored
 * content bytes. Contents are held as GBK from the moment they are made, so digests are taken over
 * the very bytes that are served. The ways of adding generated messages all end in putMessage,
 * which fills in a missing digest.
 */
#include "tools/kxsim/KxSim_MessageServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include "platform/KxText.h"

KxSim_MessageServer::KxSim_MessageServer(KxSim_HttpServer* http, QObject* parent)
    : QObject(parent), m_http(http)
{
    // The lambda holds this, so the object has to exist for as long as http may call its
    // responder.
    m_http->setResponder(
        [this](const QString& target, KxSim_HttpReply* reply) { return respond(target, reply); });
}

QByteArray KxSim_MessageServer::md5Of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

void KxSim_MessageServer::addCategory(const QString& base)
{
    // The subscript inserts an empty category if there is none and leaves an existing one as it
    // is. An empty category still answers its list query, with no items.
    m_categories[base];
}

QString KxSim_MessageServer::categoryUrl(const QString& base)
{
    return QStringLiteral("http://127.0.0.1") + base;
}

void KxSim_MessageServer::putMessage(const QString& base, const Message& message)
{
    Message m = message;
    // A digest set by the caller is kept even if it differs from the content's; contentMd5
    // computes its own from the content and so doesn't return this one.
    if (m.md5.isEmpty())
        m.md5 = QString::fromLatin1(md5Of(m.content));
    m_categories[base].insert(m.id, m);
}

void KxSim_MessageServer::removeMessage(const QString& base, int id)
{
    m_categories[base].remove(id);
}

KxSim_MessageServer::Message KxSim_MessageServer::message(const QString& base, int id) const
{
    // An unknown base or id yields a default Message, recognisable by its id 0.
    return m_categories.value(base).value(id);
}

QList<int> KxSim_MessageServer::ids(const QString& base) const
{
    return m_categories.value(base).keys();
}

QString KxSim_MessageServer::contentMd5(const QString& url, int id) const
{
    // Only the path of the address is compared, which is why host and port make no difference.
    const auto category = m_categories.constFind(QUrl(url).path());
    if (category == m_categories.constEnd() || !category->contains(id))
        return QString();
    return QString::fromLatin1(md5Of(category->value(id).content));
}

void KxSim_MessageServer::fillCategory(const QString& base, const QString& titleStem, int n)
{
    addCategory(base);
    const QDateTime now = QDateTime::currentDateTime();
    for (int id = 1; id <= n; ++id) {
        Message m;
        m.id = id;
        // With n = 23, message 1 is dated 22 hours back and message 23 now, so higher ids are
        // newer.
        m.dt = now.addSecs(-3600 * (n - id)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        m.title = QStringLiteral("%1（第%2号）").arg(titleStem).arg(id);
        m.shortmsg = QStringLiteral("%1，详见正文").arg(m.title);
        m.content = KxText::toGbk(QStringLiteral("<h3>%1</h3><p>本所第%2号%3。请各位会员留意交易安排，"
                                                 "如有疑问请联系客服。</p>")
                                      .arg(m.title)
                                      .arg(id)
                                      .arg(titleStem));
        putMessage(base, m);
    }
}

void KxSim_MessageServer::loadDemo()
{
    fillCategory(QStringLiteral("/notice/"), QStringLiteral("交易所公告"), 23);
    fillCategory(QStringLiteral("/inform/"), QStringLiteral("会员通知"), 7);
    fillCategory(QStringLiteral("/news/"), QStringLiteral("行情资讯"), 14);
}

int KxSim_MessageServer::postMessage(const QString& base, const QString& title, const QString& shortmsg)
{
    const QMap<int, Message>& category = m_categories[base];
    Message m;
    // The map is sorted by id, so lastKey is the highest. After the highest message is removed its
    // id is given out again: with 23 gone from 1..23, the next post is 23.
    m.id = category.isEmpty() ? 1 : category.lastKey() + 1;
    m.dt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    m.title = title;
    m.shortmsg = shortmsg;
    // Title and text are escaped here because they become HTML; the fields m.title and m.shortmsg
    // stay plain, as the XML writer escapes them in the list. Passing both to one arg call keeps a
    // "%2" inside the title from being replaced.
    m.content = KxText::toGbk(
        QStringLiteral("<h3>%1</h3><p>%2</p>").arg(title.toHtmlEscaped(), shortmsg.toHtmlEscaped()));
    putMessage(base, m);
    return m.id;
}

QByteArray KxSim_MessageServer::listPage(const QString& base, int count, int lessThan) const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("messages"));
    const QMap<int, Message> category = m_categories.value(base);
    int written = 0;
    // Walks the sorted map backwards to get the newest first. Skipped messages don't count toward
    // the limit: ids 1..23 with count 10 and lessThan 14 give 13 down to 4. A count of 0 or less
    // gives an empty list.
    for (auto it = category.end(); it != category.begin() && written < count;) {
        --it;
        const Message& m = it.value();
        if (lessThan != 0 && m.id >= lessThan)
            continue;
        xml.writeStartElement(QStringLiteral("item"));
        if (!m.withoutId)
            xml.writeTextElement(QStringLiteral("id"), QString::number(m.id));
        xml.writeTextElement(QStringLiteral("dt"), m.dt);
        xml.writeTextElement(QStringLiteral("url"),
                             categoryUrl(base) + QStringLiteral("c/%1.html").arg(m.id));
        xml.writeTextElement(QStringLiteral("md5"), m.md5);
        xml.writeTextElement(QStringLiteral("title"), m.title);
        xml.writeTextElement(QStringLiteral("shortmsg"), m.shortmsg);
        xml.writeEndElement();
        ++written;
    }
    xml.writeEndElement();
    // The writer fills a Unicode string and writes no declaration of its own, so the one naming
    // GBK is put in front of the converted bytes.
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n" + KxText::toGbk(text) + "\n";
}

bool KxSim_MessageServer::respond(const QString& target, KxSim_HttpReply* reply) const
{
    const QUrl url(target);
    const QString path = url.path();
    // A path that fits a base but neither of its two forms goes on to the next category; false at
    // the end leaves reply untouched.
    for (auto it = m_categories.constBegin(); it != m_categories.constEnd(); ++it) {
        const QString& base = it.key();
        if (!path.startsWith(base))
            continue;
        const QString rest = path.mid(base.size());
        if (rest == QLatin1String("query.php")) {
            const QUrlQuery query(url);
            bool hasCount = false;
            // A missing or non-numeric count falls back to 10, while an explicit 0 is obeyed. A
            // missing lt reads as 0, which listPage takes as no bound.
            const int count = query.queryItemValue(QStringLiteral("count")).toInt(&hasCount);
            const int lessThan = query.queryItemValue(QStringLiteral("lt")).toInt();
            reply->status = 200;
            reply->contentType = "text/xml; charset=GBK";
            reply->body = listPage(base, hasCount ? count : 10, lessThan);
            return true;
        }
        if (rest.startsWith(QLatin1String("c/")) && rest.endsWith(QLatin1String(".html"))) {
            bool numeric = false;
            // The 7 is "c/" plus ".html": "c/12.html" has 9 characters, leaving the 2 of "12". An
            // empty id fails the conversion and is refused.
            const int id = rest.mid(2, rest.size() - 7).toInt(&numeric);
            if (!numeric || !it->contains(id) || it->value(id).contentMissing)
                return false;
            reply->status = 200;
            reply->contentType = "text/html; charset=GBK";
            reply->body = it->value(id).content;
            return true;
        }
    }
    return false;
}
