// Received bytes as the message centre's two GBK XML documents: the
// message-server list and a message list page. Both read the same documents
// as XML or neither does; a list holds no more classes than function codes
// exist, every category is numbered by its class and no category name can
// leave the cache folder.
#include "message/KxMessageListPage.h"
#include "message/KxMessageSetting.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    QList<tClassNode> classes;
    const bool listRead = KxMessageServerList::read(bytes, &classes);
    if (classes.size() > KxMessageServerList::MaxClasses)
        std::abort();
    for (int c = 0; c < classes.size(); ++c) {
        for (const tSettingPtr& item : qAsConst(classes.at(c).items)) {
            if (!item || item->classIndex != c)
                std::abort();
            const QString& name = item->name;
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                name.contains(QLatin1String("..")) || name.contains(QChar(0)))
                std::abort();
        }
    }

    QList<KxMessageListEntry> entries;
    const bool pageRead = KxMessageListPage::read(bytes, &entries);
    if (pageRead != listRead || (!pageRead && !entries.isEmpty()))
        std::abort();
    return 0;
}
