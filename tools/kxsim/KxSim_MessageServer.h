#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "tools/kxsim/KxSim_HttpServer.h"

// The exchange's message centre over HTTP: categories under base paths
// ("/notice/"), each a set of messages served as list pages
// ("<base>query.php?count=N[&lt=M]": the messages with ids below M, newest
// first, at most N, as GBK XML) and contents ("<base>c/<id>.html").
//
// Lists name contents by address without a port ("http://127.0.0.1/..."):
// clients fetch them on the category's port, as they do the lists.
class KxSim_MessageServer : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        int id = 0;
        QString dt; // "yyyy-MM-dd hh:mm:ss", sent as given
        QString title;
        QString shortmsg;
        QByteArray content; // served as is (GBK)
        // Sent instead of the content's MD5 when not empty.
        QString md5;
        // The list names the content, the server answers 404 for it.
        bool contentMissing = false;
        // The item has no <id> element.
        bool withoutId = false;
    };

    // Serves on http (which it does not own); the server's own fixed replies
    // still win over the message centre's.
    explicit KxSim_MessageServer(KxSim_HttpServer* http, QObject* parent = nullptr);

    static QByteArray md5Of(const QByteArray& bytes);

    // base: "/notice/". The category's address for clients is
    // "http://127.0.0.1" + base.
    void addCategory(const QString& base);
    static QString categoryUrl(const QString& base);
    // Adds or replaces a message; an empty md5 is filled with the content's.
    void putMessage(const QString& base, const Message& message);
    void removeMessage(const QString& base, int id);
    Message message(const QString& base, int id) const;
    QList<int> ids(const QString& base) const;
    // The MD5 of the content served for message id of the category at url
    // (a category's address, with or without a port); empty when there is
    // no such message.
    QString contentMd5(const QString& url, int id) const;
    // n messages with ids 1..n, one an hour up to now, GBK HTML contents.
    void fillCategory(const QString& base, const QString& titleStem, int n);
    // The demo set of the program: 公告 (23), 通知 (7), 资讯 (14).
    void loadDemo();
    // A new message above the others of the category; answers its id.
    int postMessage(const QString& base, const QString& title, const QString& shortmsg);

private:
    bool respond(const QString& target, KxSim_HttpReply* reply) const;
    QByteArray listPage(const QString& base, int count, int lessThan) const;

    KxSim_HttpServer* m_http;
    QMap<QString, QMap<int, Message>> m_categories;
};
