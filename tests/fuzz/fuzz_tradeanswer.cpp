// Received text of the trading channel through the answer reader into script
// values, and on through what the panels read of an answer: success, message,
// the list rows' cells in every column form, money members as fen. Money
// written as yuan digits reads back as the same fen.
#include "net/KxJsonReader.h"
#include "trade/KxQuillon_TSYListColumns.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <cstdlib>

namespace {

// Every column form of the lists, over the members the exchange sends.
const QStringList& columnKeys()
{
    static const QStringList keys{
        QStringLiteral("packCode"),    QStringLiteral("price"),        QStringLiteral("amount"),
        QStringLiteral("&morderType"), QStringLiteral("&tcreateTime"), QStringLiteral("&damount"),
        QStringLiteral("&DbasePrice"), QStringLiteral("&M1,2"),        QStringLiteral("&M9,0"),
        QStringLiteral("&M"),          QStringLiteral("&mstatus"),     QStringLiteral("&tpickupGoodsTime"),
        QStringLiteral("&mlogtype"),   QStringLiteral("&tcreatetime"), QStringLiteral("id")};
    return keys;
}

void checkFen(qint64 fen)
{
    // What the panels write they read back, while it stays within what a
    // user may type.
    if (fen < 0 || fen >= 100 * qint64(1e10))
        return;
    qint64 back = -1;
    if (!KxTradeMoney::parseYuan(KxTradeMoney::yuanDigits(fen), &back) || back != fen)
        std::abort();
}

} // namespace

// A script engine wants an application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QScriptEngine* engine = new QScriptEngine;
    static int runs = 0;
    const QString text = KxJsonReader::frameText(QByteArray(reinterpret_cast<const char*>(data), int(size)));

    const KxTradeAnswer::Message message = KxTradeAnswer::read(engine, text);
    // Text that is no JSON names no command (its session, by the script
    // conversion of a missing member, is 0: the login protocol's, which no
    // trading request uses).
    if (!message.value.isValid() && (!message.command.isEmpty() || message.session != 0))
        std::abort();
    if (message.session < -1)
        std::abort();

    const QScriptValue& answer = message.value;
    KxTradeAnswer::succeeded(answer);
    KxTradeAnswer::text(answer, QStringLiteral("message"));
    for (const char* member : {"money", "balance", "amount", "total"}) {
        const QScriptValue value = answer.property(QLatin1String(member));
        checkFen(KxTradeMoney::fenFromIntegerText(value));
        checkFen(KxTradeMoney::fenFromNumber(value));
        checkFen(KxTradeMoney::fenTruncated(value));
        KxTradeMoney::storageBalanceText(KxTradeMoney::fenFromNumber(value));
    }

    const QScriptValue payload = answer.property(QStringLiteral("payload"));
    payload.property(QStringLiteral("total")).toNumber();
    QScriptValueIterator it(payload.property(QStringLiteral("rows")));
    while (it.hasNext()) {
        it.next();
        const QScriptValue row = it.value();
        if (!row.isObject())
            continue;
        if (KxQuillon_TSYListColumns::rowTexts(columnKeys(), row).size() != columnKeys().size())
            std::abort();
    }

    if (++runs % 256 == 0)
        engine->collectGarbage();
    return 0;
}
