// The message-server list: classes ("classNode") with a name, a picture base
// name and their categories ("item" in the first "items"). Only the first
// element of each name counts; missing texts read as "".
#include <QDomDocument>

#include "message/KxMessageSetting.h"
#include "platform/KxText.h"

namespace {

QString firstText(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name)).text();
}

// The category name is the prefix of its cache files.
bool isSafeFileNamePart(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

} // namespace

bool KxMessageServerList::read(const QByteArray& gbkText, QList<tClassNode>* classes)
{
    QDomDocument document;
    if (!document.setContent(KxText::fromGbk(gbkText), false))
        return false;
    classes->clear();
    const QDomElement root = document.documentElement();
    for (QDomElement c = root.firstChildElement(QStringLiteral("classNode"));
         !c.isNull() && classes->size() < MaxClasses; c = c.nextSiblingElement(QStringLiteral("classNode"))) {
        tClassNode node;
        node.name = firstText(c, "name");
        node.ico = firstText(c, "ico");
        const QDomElement items = c.firstChildElement(QStringLiteral("items"));
        for (QDomElement i = items.firstChildElement(QStringLiteral("item")); !i.isNull();
             i = i.nextSiblingElement(QStringLiteral("item"))) {
            auto setting = tSettingPtr::create();
            setting->name = firstText(i, "name");
            setting->url = firstText(i, "url");
            // Missing or not a number: 0; a larger number keeps its low 16 bits.
            setting->port = quint16(firstText(i, "port").toInt());
            setting->classIndex = classes->size();
            setting->itemIndex = node.items.size();
            if (isSafeFileNamePart(setting->name))
                node.items.append(setting);
        }
        classes->append(node);
    }
    return true;
}
