// A message list page, apart from the getter that downloads it so that it
// builds and runs alone (the fuzz targets feed it hostile pages).
#include "message/KxMessageListPage.h"

#include <QDomDocument>

#include "platform/KxText.h"

namespace {

QString firstText(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name)).text();
}

} // namespace

bool KxMessageListPage::read(const QByteArray& gbkText, QList<KxMessageListEntry>* entries)
{
    QDomDocument document;
    if (!document.setContent(KxText::fromGbk(gbkText), false))
        return false;
    entries->clear();
    const QDomElement root = document.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("item")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("item"))) {
        KxMessageListEntry entry;
        bool numeric = false;
        entry.id = firstText(e, "id").toInt(&numeric);
        if (!numeric)
            entry.id = 0;
        entry.md5 = firstText(e, "md5");
        entry.dt = QDateTime::fromString(firstText(e, "dt"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        entry.url = firstText(e, "url");
        entry.title = firstText(e, "title");
        entry.shortmsg = firstText(e, "shortmsg");
        entries->append(entry);
    }
    return true;
}
