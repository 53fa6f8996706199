#pragma once

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>

// One entry of the trading-time table: a weekday, the half-hour slot at which
// trading opens (hours * 2 + minutes / 30) and the session's length in
// half-hours (1..48, wrapped past midnight).
struct KxQuillon_LoginTradingTime
{
    qint32 week = 0;
    qint32 OT = 0;
    qint32 span = 0;
};

struct KxQuillon_LoginMerpEntry
{
    QString mpcode;
    QString mpname;
    qint32 mpackid = 0;
    double diff = 0;
    qint32 precision = 0;
    qint32 allpacknum = 0;
    QSet<int> OCTlist; // indexes into the trading-time table
    QDateTime initiationTime;
};

struct KxQuillon_LoginMarketEntry
{
    QString name;
    QString marketID;
    qint32 type = 0;
    QDateTime expiretime;
    QVector<KxQuillon_LoginMerpEntry> merps;
};

// The parsed answer to a login. Filled on the login link's thread, then handed
// to the GUI thread as a shared pointer and only read from then on.
class KxQuillon_JsonParserLogin
{
public:
    QMap<int, KxQuillon_LoginTradingTime> tradingTimes;
    QString GIP;
    QString PIP;
    bool needUpdate = false;
    quint16 GPort = 0; // ports are unsigned: 40000 stays 40000
    quint16 PPort = 0;
    qint32 UID = 0;
    qint32 rst = -1; // -1 until an answer is read
    QString reason;
    QVector<KxQuillon_LoginMarketEntry> markets;

    // Fills the record from the "para" object of a successful answer; does
    // nothing unless rst is 0.
    void parse(const QVariant& para);
    void parseOCTDic(const QVariant& octDic);

    // Reads a whole login answer (already parsed): "rst" (missing: 0), then
    // "reason" when it is not 0, or "para" when it is.
    void readAnswer(const QVariant& answer);

    // Whether a server version text names a newer program than `ours`: only
    // the digits count ("00.00.00.32" > "00.00.00.31"); a text that is then
    // not a number counts as 0.
    static bool isNewerVersion(const QString& server, const QString& ours);
};

// A time of day "hh:mm" to its half-hour slot (09:30 is 19, 24:00 is 48). A
// part that is missing or not a number counts as 0.
int parseHalfHour(const QString& text);

Q_DECLARE_METATYPE(QSharedPointer<KxQuillon_JsonParserLogin>)
