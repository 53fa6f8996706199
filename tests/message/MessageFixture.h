#pragma once

// A temporary DIRBASE and the local exchange's message server on a free
// port, shared by the message-centre tests.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "message/KxMessageSetting.h"
#include "platform/KxText.h"
#include "tools/kxsim/KxSim_HttpServer.h"
#include "tools/kxsim/KxSim_MessageServer.h"

struct MessageFixture
{
    QTemporaryDir dir;
    KxSim_HttpServer http;
    KxSim_MessageServer messages{&http};

    MessageFixture()
    {
        qApp->setProperty("DIRBASE", dir.path() + QStringLiteral("/"));
        QDir(dir.path()).mkdir(QStringLiteral("message"));
        const bool listening = http.listen(0);
        Q_ASSERT(listening);
        Q_UNUSED(listening);
    }
    ~MessageFixture() { qApp->setProperty("DIRBASE", QVariant()); }

    QString cache() const { return dir.path() + QStringLiteral("/message/"); }

    tSettingPtr setting(const QString& name, const QString& base) const
    {
        auto s = tSettingPtr::create();
        s->name = name;
        s->url = KxSim_MessageServer::categoryUrl(base);
        s->port = http.port();
        return s;
    }

    // Requests to paths under base, without the host, in arrival order.
    QStringList requestsUnder(const QString& base) const
    {
        QStringList list;
        for (const QString& target : http.requests())
            if (target.startsWith(base))
                list.append(target.mid(base.size()));
        return list;
    }

    // A server list (UTF-8 text, PORT replaced) written as GBK; answers its path.
    QString writeServerList(QString xml, const QString& fileName = QStringLiteral("servers.xml")) const
    {
        xml.replace(QStringLiteral("PORT"), QString::number(http.port()));
        const QString path = dir.path() + QStringLiteral("/") + fileName;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(KxText::toGbk(xml));
        return path;
    }
};

// The samples whose MD5 sums were worked out by hand.
inline QByteArray springNoticeGbk()
{
    return KxText::toGbk(QStringLiteral("<p>春节期间（2月18日至2月24日）休市，2月25日起恢复交易。</p>"));
}
inline QByteArray hiddenTailGbk()
{
    return QByteArray::fromHex("b5dad2bbd0d000d2feb2d8"); // "第一行" NUL "隐藏"
}
