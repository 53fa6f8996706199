// Received bytes of the chart-data link, whole and in socket-sized pieces,
// through the frame parser. Every answer handed on is complete and every bar
// time is a valid date, whatever seconds the server sent.
#include "FuzzSplitFeed.h"
#include "net/KxQuillon_GraphInterface.h"

#include "market/KxQuillon_Merp.h"

#include <QDataStream>

// The bar times' quick local-time helper lives with the market model, which
// this target does not build; the system's conversion stands in for it (the
// parser's own work is what is fuzzed here).
QDateTime localDateTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSplitFeed::check(data, size, [] {
        return [parser = KxQuillon_GraphFrameParser()](QByteArray& buffer, QByteArray& frames) mutable {
            QDataStream out(&frames, QIODevice::Append);
            const bool ok = parser.parse(buffer, [&](QSharedPointer<tGraphData> reply) {
                out << reply->marketId << reply->code << reply->period << qint32(reply->bars.size());
                for (const QSharedPointer<tBarData>& bar : qAsConst(reply->bars)) {
                    if (!bar || !bar->time.isValid() || bar->valueArray != bar->values)
                        std::abort();
                    out << bar->time;
                    out.writeRawData(reinterpret_cast<const char*>(bar->values), sizeof bar->values);
                }
            });
            if (parser.recordsExpected() < 0)
                std::abort();
            return ok;
        };
    });
    return 0;
}
