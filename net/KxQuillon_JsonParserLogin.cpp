#include "net/KxQuillon_JsonParserLogin.h"

#include "net/KxJsonValue.h"
#include "platform/KxVersion.h"

#include <QStringList>
#include <cmath>

using namespace KxJsonValue;

namespace {

qint64 versionNumber(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    return ok ? number : 0;
}

QDateTime dateOf(const QVariant& object, const QString& name)
{
    const QDate date = QDate::fromString(textOf(object, name), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.startOfDay() : QDateTime();
}

KxQuillon_LoginMerpEntry merpOf(const QVariant& object)
{
    KxQuillon_LoginMerpEntry merp;
    merp.mpcode = textOf(object, QStringLiteral("mpcode"));
    merp.mpname = textOf(object, QStringLiteral("mpname"));
    merp.mpackid = int32Of(object, QStringLiteral("mpackid"));
    merp.allpacknum = int32Of(object, QStringLiteral("allpacknum"));
    merp.precision = int32Of(object, QStringLiteral("precision"));
    // A missing or malformed step is 0, never NaN.
    merp.diff = toNumber(member(object, QStringLiteral("diff")));
    if (!std::isfinite(merp.diff))
        merp.diff = 0;
    merp.initiationTime = dateOf(object, QStringLiteral("initiationTime"));
    for (const QVariant& entry : objectElements(member(object, QStringLiteral("OCTlist"))))
        merp.OCTlist.insert(int32Of(entry, QStringLiteral("index")));
    return merp;
}

} // namespace

int parseHalfHour(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // In 64 bits: a hostile "1073741824:00" must not overflow.
    const qint64 hours = parts.value(0).toInt();
    const qint64 minutes = parts.value(1).toInt();
    return int(hours * 2 + minutes / 30);
}

bool KxQuillon_JsonParserLogin::isNewerVersion(const QString& server, const QString& ours)
{
    return versionNumber(server) > versionNumber(ours);
}

void KxQuillon_JsonParserLogin::readAnswer(const QVariant& answer)
{
    rst = int32Of(answer, QStringLiteral("rst"));
    if (rst != 0)
        reason = textOf(answer, QStringLiteral("reason"));
    else
        parse(member(answer, QStringLiteral("para")));
}

void KxQuillon_JsonParserLogin::parse(const QVariant& para)
{
    if (rst != 0)
        return;
    needUpdate =
        isNewerVersion(textOf(para, QStringLiteral("version")), QString::fromLatin1(kQuillonVersion));
    GIP = textOf(para, QStringLiteral("GIP"));
    GPort = quint16(int32Of(para, QStringLiteral("GPort")));
    PIP = textOf(para, QStringLiteral("PIP"));
    PPort = quint16(int32Of(para, QStringLiteral("PPort")));
    UID = int32Of(para, QStringLiteral("UID"));
    parseOCTDic(member(para, QStringLiteral("OCTDic")));

    for (const QVariant& object : objectElements(member(para, QStringLiteral("marketlist")))) {
        KxQuillon_LoginMarketEntry market;
        market.marketID = textOf(object, QStringLiteral("marketID"));
        market.name = textOf(object, QStringLiteral("name"));
        market.type = int32Of(object, QStringLiteral("type"));
        market.expiretime = dateOf(object, QStringLiteral("expiretime"));
        for (const QVariant& merp : objectElements(member(object, QStringLiteral("merplist"))))
            market.merps.append(merpOf(merp));
        markets.append(market);
    }
}

void KxQuillon_JsonParserLogin::parseOCTDic(const QVariant& octDic)
{
    for (const QVariant& object : objectElements(octDic)) {
        const int index = int32Of(object, QStringLiteral("index"));
        const int open = parseHalfHour(textOf(object, QStringLiteral("OT")));
        const int close = parseHalfHour(textOf(object, QStringLiteral("CT")));
        KxQuillon_LoginTradingTime& entry = tradingTimes[index];
        entry.week = int32Of(object, QStringLiteral("week"));
        entry.OT = open;
        // A session ending after midnight wraps; equal times are the whole day.
        // Adding 48 until the span is positive, done in one step.
        qint64 span = qint64(close) - open;
        if (span < 1)
            span = 48 - (-span % 48);
        entry.span = int(span);
    }
}
