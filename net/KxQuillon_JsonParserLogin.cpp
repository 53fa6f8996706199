#include "net/KxQuillon_JsonParserLogin.h"

#include "net/KxJsonValue.h"
#include "platform/KxVersion.h"

#include <QHash>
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

// "yyyy-MM-dd". The usual form is read digit by digit: the answer dates
// every product, and Qt's format parser (with a time-zone lookup for each
// start of day) was most of the time a login answer took to read, which the
// login waits for. Any other text goes to the format parser.
QDate isoDate(const QString& text)
{
    const auto digit = [&text](int i) { return text.at(i).unicode() - '0'; };
    const auto digits = [&text](int from, int to) {
        for (int i = from; i < to; ++i)
            if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
                return false;
        return true;
    };
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        digits(0, 4) && digits(5, 7) && digits(8, 10)) {
        return QDate(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3), digit(5) * 10 + digit(6),
                     digit(8) * 10 + digit(9));
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// The start of the day named under `name`, or an invalid time. Days met
// before in the same answer are taken from `days`.
QDateTime dateOf(const QVariant& object, const QString& name, QHash<QDate, QDateTime>* days)
{
    const QDate date = isoDate(textOf(object, name));
    if (!date.isValid())
        return QDateTime();
    auto found = days->constFind(date);
    if (found == days->constEnd())
        found = days->insert(date, date.startOfDay());
    return *found;
}

KxQuillon_LoginMerpEntry merpOf(const QVariant& object, QHash<QDate, QDateTime>* days)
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
    merp.initiationTime = dateOf(object, QStringLiteral("initiationTime"), days);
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

    QHash<QDate, QDateTime> days;
    for (const QVariant& object : objectElements(member(para, QStringLiteral("marketlist")))) {
        KxQuillon_LoginMarketEntry market;
        market.marketID = textOf(object, QStringLiteral("marketID"));
        market.name = textOf(object, QStringLiteral("name"));
        market.type = int32Of(object, QStringLiteral("type"));
        market.expiretime = dateOf(object, QStringLiteral("expiretime"), &days);
        for (const QVariant& merp : objectElements(member(object, QStringLiteral("merplist"))))
            market.merps.append(merpOf(merp, &days));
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
