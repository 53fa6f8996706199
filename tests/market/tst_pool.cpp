// Quote and bar records, the data pool's markets, products, lookups and script
// tables, and the watch list file.

#include "PoolFixture.h"

#include <QDataStream>
#include <QFile>
#include <QSignalSpy>

using namespace PoolFixture;

// Checks the market data pool through Qt Test, which runs the private slots as tests and feeds a
// slot the rows of its matching _data slot. Record tests work on bare quote and bar structures,
// while pool tests build an Env that holds a pool and its Lua state, add markets and products,
// then compare C++ lookups with what scripts see. The watch list tests go through real files named
// after the global currentUserId, so they set that number before saving or loading and put it back
// to 0 at the end.
class TestPool : public QObject
{
    Q_OBJECT
private slots:
    // --- records ---------------------------------------------------------
    void serverTime_data()
    {
        QTest::addColumn<qint64>("serverSeconds");
        QTest::addColumn<qint64>("msecs");
        QTest::newRow("08:00 of 1970-01-01 at UTC+8 is the epoch") << qint64(28800) << qint64(0);
        QTest::newRow("zero is eight hours before the epoch") << qint64(0) << qint64(-28800000);
        QTest::newRow("after 2038 in 64 bits") << qint64(4102473600) << qint64(4102444800000);
    }
    // Server seconds count from midnight at UTC+8, so the conversion takes off 28800 before
    // scaling to milliseconds: 4102473600 - 28800 = 4102444800 seconds. The zero row lands before
    // the epoch, so the result has to stay signed.
    void serverTime()
    {
        QFETCH(qint64, serverSeconds);
        QFETCH(qint64, msecs);
        const QDateTime t = serverTimeToDateTime(serverSeconds);
        QCOMPARE(t.toMSecsSinceEpoch(), msecs);
        // The instant alone would also match for a UTC date-time. The bar code reads weekday and
        // time of day from such values, so the time spec has to be local.
        QCOMPARE(t.timeSpec(), Qt::LocalTime);
    }

    // Pins the 88 bytes in both directions: 20 fields of 4 bytes, field f at offset 4 * f, then 8
    // bytes of server seconds at offset 80. Field 6, for example, sits at 24 and e8030000 reads as
    // 0x3e8 = 1000.
    void quoteBlockLayout()
    {
        // Built the way the quote frame carries it: little-endian, 4 bytes a field.
        QByteArray bytes(88, '\0');
        bytes.replace(24, 4, QByteArray::fromHex("e8030000")); // field 6 = 1000
        bytes.replace(0, 4, QByteArray::fromHex("0000283f"));  // field 0 = 0.65625f
        bytes.replace(76, 4, QByteArray::fromHex("000080bf")); // field 19 = -1.0f
        // All bits set is -1 as an integer but NaN as a float, so value(18) gives -1.0 only if it
        // picks the integer reading for this field.
        bytes.replace(72, 4, QByteArray::fromHex("ffffffff")); // field 18 = -1
        bytes.replace(80, 8, QByteArray::fromHex("8070d26500000000"));
        const tQuoteBlock q = tQuoteBlock::fromBytes(bytes.constData());
        // The typed readers take the bits as the caller asks, while value() chooses by field kind
        // and widens to double. That is why field 6 is read both ways here.
        QCOMPARE(q.integer(6), 1000);
        QCOMPARE(q.value(6), 1000.0);
        QCOMPARE(q.real(0), 0.65625f);
        QCOMPARE(q.value(19), -1.0);
        QCOMPARE(q.value(18), -1.0);
        QCOMPARE(q.serverSeconds(), qint64(0x65d27080));

        // The written block is compared over its full 88 bytes, so a new block must start zeroed:
        // the fields not set here have to match the zero fill of the sample.
        tQuoteBlock w;
        w.setInteger(6, 1000);
        w.setReal(0, 0.65625f);
        w.setReal(19, -1.0f);
        w.setInteger(18, -1);
        w.setServerSeconds(0x65d27080);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(w.bytes), 88), bytes);
    }

    // Integer fields are 6 and the even numbers from 8 to 18; the other fields are floats.
    // Changing one kind changes how value() reads the same 4 bytes, and also the detail table
    // built from them.
    void quoteFieldKinds()
    {
        for (int f = 0; f < 20; ++f) {
            const bool integer = f == 6 || (f >= 8 && f <= 18 && f % 2 == 0);
            QCOMPARE(tQuoteBlock::isIntegerField(f), integer);
        }
    }

    // valueArray points into the record's own values. A plain memberwise copy would leave it aimed
    // at the source record, giving wrong numbers after a change there and a dangling pointer once
    // the source is gone, so both copy construction and assignment must set it anew.
    void barCopiesPointAtTheirOwnValues()
    {
        tBarData a;
        a.values[4] = 7;
        tBarData b(a);
        QCOMPARE(b.valueArray, b.values);
        QCOMPARE(b.valueArray[4], 7.0);
        tBarData c;
        c = a;
        QCOMPARE(c.valueArray, c.values);
        QCOMPARE(c.valueArray[4], 7.0);
    }

    void periodNamesAndMetaTypes()
    {
        const QStringList names{"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN", "S1"};
        // The position in this list is the period number used throughout, such as 4 for H1 and 9
        // for S1. A new period needs an entry in the list too, since at(p) must stay in range.
        for (int p = 0; p < kPeriodCount; ++p)
            QCOMPARE(QString::fromLatin1(periodNames[p]), names.at(p));
        // The lookup by name below finds a type only after it is registered under exactly that
        // spelling, which queued signals also rely on to carry these shared pointers.
        registerMarketRecordMetaTypes();
        QVERIFY(QMetaType::type("QSharedPointer<tPriceData>") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QSharedPointer<tGraphData>") != QMetaType::UnknownType);
    }

    // --- bar times ----------------------------------------------------------
    // Bars start on a grid counted from local midnight of 1970-01-01; day,
    // week and month bars may be dated by a trading day that opens the evening
    // before. The rows pin the rules; the sweep compares the seconds-based
    // arithmetic with the same rules written with date-time objects, across
    // the zone's daylight-saving days when it has them.
    void barStartRules_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("start");
        QTest::newRow("M1") << "2024-03-06 10:07:59" << 0 << true << "2024-03-06 10:07:00";
        QTest::newRow("S1 like M1") << "2024-03-06 10:07:59" << 9 << false << "2024-03-06 10:07:00";
        QTest::newRow("M5") << "2024-03-06 10:09:00" << 1 << false << "2024-03-06 10:05:00";
        QTest::newRow("M15") << "2024-03-06 10:29:00" << 2 << false << "2024-03-06 10:15:00";
        QTest::newRow("M30") << "2024-03-06 10:29:00" << 3 << false << "2024-03-06 10:00:00";
        QTest::newRow("H1") << "2024-03-06 10:59:00" << 4 << false << "2024-03-06 10:00:00";
        QTest::newRow("H4") << "2024-03-06 10:59:00" << 5 << false << "2024-03-06 08:00:00";
        QTest::newRow("Monday 08:30 before a 09:00 opening: Sunday's day bar")
            << "2024-03-04 08:30:00" << 6 << true << "2024-03-03 00:00:00";
        QTest::newRow("Monday 08:30 without the shift")
            << "2024-03-04 08:30:00" << 6 << false << "2024-03-04 00:00:00";
        QTest::newRow("Friday 21:30, opening 21:00: that day")
            << "2024-03-08 21:30:00" << 6 << true << "2024-03-08 00:00:00";
        QTest::newRow("week: Sunday") << "2024-03-03 00:00:00" << 7 << false << "2024-03-03 00:00:00";
        QTest::newRow("week: Saturday night") << "2024-03-09 23:59:59" << 7 << false << "2024-03-03 00:00:00";
        QTest::newRow("month") << "2024-02-29 23:00:00" << 8 << false << "2024-02-01 00:00:00";
        QTest::newRow("month, shifted back over the 1st")
            << "2024-03-01 08:00:00" << 8 << true << "2024-02-01 00:00:00";
        QTest::newRow("period 10") << "2024-03-06 10:07:59" << 10 << false << "";
    }
    // The shift moves the time back by the weekday's opening before the bar is cut. Monday 08:30
    // less 9 hours is Sunday 23:30, so Sunday's bar; Friday 2024-03-01 08:00 less 21 hours is 29
    // February 11:00, so February's bar.
    void barStartRules()
    {
        QFETCH(QString, time);
        QFETCH(int, period);
        QFETCH(bool, shift);
        QFETCH(QString, start);
        KxQuillon_Merp merp;
        // Keys are Qt weekdays, 1 for Monday to 7 for Sunday. The first number counts half hours
        // from midnight: 18 is 09:00 and 42 is 21:00.
        merp.tradingTimes.insert(1, {18, 5});  // Monday opens 09:00
        merp.tradingTimes.insert(5, {42, 11}); // Friday opens 21:00 (2024-03-01 is a Friday)
        const QDateTime t = local(time);
        // An unknown period gives a null date-time, which the last row writes as an empty text.
        QCOMPARE(barStart(&merp, t, period, shift), start.isEmpty() ? QDateTime() : local(start));
        // Without a product the time comes back unchanged for every row, even for the unknown
        // period 10.
        QCOMPARE(barStart(nullptr, t, period, shift), t);
    }

    // Walks a little over a year in uneven steps and compares barStart and liveBarSpan with the
    // two reference lambdas at every stop. Whoever changes a bar rule has to change it here as
    // well, since the references restate the rules on their own.
    void barTimesSweep()
    {
        KxQuillon_Merp merp;
        merp.tradingTimes.insert(1, {18, 5});
        merp.tradingTimes.insert(3, {42, 11});
        // Slot 1 opens Sunday at 00:30, so only the first half hour of that day belongs to the bar
        // before. Weekdays without an entry get no shift.
        merp.tradingTimes.insert(7, {1, 47});
        const QDateTime base = QDateTime::fromString("1970-01-01", "yyyy-MM-dd");
        // Cuts by integer division, which rounds down because the sampled times lie after 1970.
        // For the H1 bar, 10:59 is 659 minutes into its day, 659 / 60 = 10, so the bar starts at
        // 10:00.
        auto reference = [&](const QDateTime& t, int period, bool openingShift) {
            const qint64 minutes = base.secsTo(t) / 60;
            const qint64 shift = openingShift && merp.tradingTimes.contains(t.date().dayOfWeek())
                                     ? merp.tradingTimes.value(t.date().dayOfWeek()).openSlot
                                     : 0;
            static const qint64 units[] = {1, 5, 15, 30, 60, 240};
            // Minute and hour periods ignore the opening shift, so the sweep expects the same
            // start with the flag on and off.
            if (period <= 5)
                return base.addMSecs((minutes / units[period]) * units[period] * 60000);
            if (period == 9)
                return base.addMSecs(minutes * 60000);
            if (period == 6)
                return base.addMSecs(((minutes - 30 * shift) / 1440) * 86400000);
            if (period == 7) {
                // 1970-01-01 was a Thursday, so three days later is the first Sunday. Counting
                // whole weeks of 10080 minutes from there makes every week bar start on a Sunday.
                const QDateTime sunday = base.addDays(3);
                return sunday.addMSecs(((sunday.secsTo(t) / 60 - 30 * shift) / 10080) * 604800000);
            }
            // Months differ in length, so no division works here. The shifted time is cut to its
            // year and month and read back as the 1st.
            return QDateTime::fromString(t.addSecs(-1800 * shift).toString("yyyy-MM") + "-01", "yyyy-MM-dd");
        };
        // The span of the live day, week and month bar that holds t: the
        // times from its start plus the opening slot on, within t's day.
        auto liveReference = [&](const QDateTime& t, int period) {
            const int weekday = t.date().dayOfWeek();
            const qint64 shift =
                merp.tradingTimes.contains(weekday) ? 1800 * merp.tradingTimes.value(weekday).openSlot : 0;
            qint64 from = reference(t, period, true).toSecsSinceEpoch() + shift;
            qint64 to = 0;
            if (period == 6) {
                to = from + 86400;
            } else if (period == 7) {
                to = from + 604800;
            } else {
                // The month's end comes from the shifted date, so a time early on the 1st still
                // ends with the old month's bar. The opening is then added back to return to clock
                // time.
                const QDate shifted = t.addSecs(-shift).date();
                to = QDateTime(QDate(shifted.year(), shifted.month(), 1).addMonths(1), QTime(0, 0))
                         .toSecsSinceEpoch() +
                     shift;
            }
            // The weekday's opening holds for that one day only, so a span must not reach into a
            // neighbouring day, where another opening may apply.
            from = qMax(from, QDateTime(t.date(), QTime(0, 0)).toSecsSinceEpoch());
            to = qMin(to, QDateTime(t.date().addDays(1), QTime(0, 0)).toSecsSinceEpoch());
            // The upper end is exclusive. A time outside its own clipped span is reported as 0-0,
            // which stands for no live bar.
            if (t.toSecsSinceEpoch() < from || t.toSecsSinceEpoch() >= to)
                from = to = 0;
            return qMakePair(from, to);
        };
        QDateTime t = local("2023-12-30 00:00:00");
        const QDateTime end = local("2025-01-03 00:00:00");
        int checked = 0;
        while (t < end) {
            // The faster seconds conversion has to agree with Qt at each sampled time, since an
            // offset error around a clock change would move every bar start built on it.
            QCOMPARE(localSecsSinceEpoch(t), t.toSecsSinceEpoch());
            for (int period = 0; period < kPeriodCount; ++period) {
                for (bool shift : {false, true}) {
                    const QDateTime expected = reference(t, period, shift);
                    if (barStart(&merp, t, period, shift) != expected) {
                        QFAIL(qPrintable(QString("%1 period %2 shift %3: %4, expected %5")
                                             .arg(t.toString(Qt::ISODate))
                                             .arg(period)
                                             .arg(shift)
                                             .arg(barStart(&merp, t, period, shift).toString(Qt::ISODate),
                                                  expected.toString(Qt::ISODate))));
                    }
                }
            }
            // Times one day apart lie one day bar apart, and the distance is given in seconds
            // rather than in bars.
            QCOMPARE(barDistance(&merp, t, t.addSecs(-86400), 6, false), 86400);
            for (int period : {6, 7, 8}) {
                const QPair<qint64, qint64> expected = liveReference(t, period);
                const tLiveBar live = liveBarSpan(&merp, t, period);
                if (live.from != expected.first || live.to != expected.second)
                    QFAIL(qPrintable(QString("%1 period %2: live bar %3-%4, expected %5-%6")
                                         .arg(t.toString(Qt::ISODate))
                                         .arg(period)
                                         .arg(live.from)
                                         .arg(live.to)
                                         .arg(expected.first)
                                         .arg(expected.second)));
            }
            // The step of 2231 seconds shares no factor with a day, so the time of day keeps
            // drifting and the samples reach all parts of the grid instead of repeating the same
            // clock times.
            t = t.addSecs(37 * 60 + 11);
            ++checked;
        }
        // Guards against a loop that ends early and passes without checking much. The span of 370
        // days gives about 14,300 stops.
        QVERIFY(checked > 10000);
        // With no product the times are not cut to bars, so the plain difference of 10 seconds
        // remains, although both times fall in the same M30 bar.
        QCOMPARE(barDistance(nullptr, local("2024-01-01 00:00:10"), local("2024-01-01 00:00:00"), 3, true),
                 10);
        // Period 10 has no bar start for either time, and the distance is then 0 instead of the 10
        // seconds between them.
        QCOMPARE(barDistance(&merp, local("2024-01-01 00:00:10"), local("2024-01-01 00:00:00"), 10, true), 0);
    }

    // --- pool and script tables -------------------------------------------
    void newProductHoldsZeroQuote()
    {
        Env env;
        // Taken before the product exists, so that together with the later clock reading it
        // brackets the receive time set on creation.
        const QDateTime before = QDateTime::currentDateTime();
        const int m = env.pool->addMarket("A", "5", 0, QDateTime());
        const int p = env.pool->addMerp(m, "C", "N", 0.01, 3, QDateTime());
        KxQuillon_Merp* merp = env.pool->merpByUuid(p);
        QVERIFY(merp);
        for (int f = 0; f < 20; ++f)
            QCOMPARE(merp->quote->block.value(f), 0.0);
        QCOMPARE(merp->quote->block.serverSeconds(), qint64(0));
        QVERIFY(merp->quote->receiveTime >= before);
        QVERIFY(merp->quote->receiveTime <= QDateTime::currentDateTime());
        QCOMPARE(merp->dataStates, QVector<int>(10, 0));
        QVERIFY(merp->bars.isEmpty());
        // This is the number read from the text "5", not the uuid that addMarket returned.
        // Products are added by uuid but found by this id.
        QCOMPARE(merp->marketId, 5);
        QCOMPARE(merp->owner, env.pool);
        QCOMPARE(merp->priceRunList.mergeSamePrice, 1);
        QCOMPARE(merp->volumeStepList.mergeSamePrice, 0);
    }

    // Scripts reach a market by its id and its products by position from 1, in the order they were
    // added. The tables carry uuids and shared metatables from the Lua registry.
    void scriptTables()
    {
        Env env;
        // Adding markets pushes many Lua values on the way, so the stack height is compared to
        // show that all of them were taken off again.
        const int top = lua_gettop(env.L);
        const int m = env.addMarket(12, 2, 2);
        QCOMPARE(lua_gettop(env.L), top);
        const QVariantList r = env.run(R"(
            local mk = datapool[12]
            return getmetatable(datapool) == DataPoolMeta, mk.__uuid, getmetatable(mk) == debug.getregistry()["market.meta"],
                   #mk.merps, mk.merps[1].__uuid, getmetatable(mk.merps[2]) == debug.getregistry()["merp.meta"],
                   mk.merps[2].__uuid, rawget(mk, "name")
        )");
        QCOMPARE(r.size(), 8);
        QCOMPARE(r[0].toBool(), true);
        QCOMPARE(r[1].toInt(), m);
        QCOMPARE(r[2].toBool(), true);
        QCOMPARE(r[3].toInt(), 2);
        QCOMPARE(r[4].toInt(), env.pool->findMerp(12, "C1")->uuid());
        QCOMPARE(r[5].toBool(), true);
        QCOMPARE(r[6].toInt(), env.pool->findMerp(12, "C2")->uuid());
        // rawget skips metamethods, and nil arrives as an invalid variant: the market's name is
        // not stored in the script table itself.
        QVERIFY(!r[7].isValid());
    }

    void marketIdText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id");
        QTest::newRow("decimal") << "17" << 17;
        QTest::newRow("not a number") << "x1" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("hex is not read") << "0x10" << 0;
    }
    // The text is read as a plain decimal number and falls back to 0, so markets with unreadable
    // ids share id 0 and follow the rule for duplicates.
    void marketIdText()
    {
        QFETCH(QString, text);
        QFETCH(int, id);
        Env env;
        const int uuid = env.pool->addMarket("A", text, 1, QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        QCOMPARE(env.pool->markets.value(uuid)->id, id);
        QCOMPARE(env.pool->marketUuids.value(id), uuid);
        QCOMPARE(env.pool->markets.value(uuid)->expireTime.date(), QDate(2030, 1, 1));
    }

    void addMarketFromLoginEntry()
    {
        // A type local to this function cannot be named elsewhere, so addMarket has to be a
        // template that reaches these members by their spelling. Renaming one here or there breaks
        // the build.
        struct Entry
        {
            QString name = "Stamps";
            QString marketID = "3";
            int type = 2;
            QDateTime expiretime;
        } entry;
        Env env;
        const int uuid = env.pool->addMarket(entry);
        QCOMPARE(env.pool->markets.value(uuid)->name, QString("Stamps"));
        QCOMPARE(env.pool->markets.value(uuid)->type, 2);
    }

    // Both markets stay in the map by uuid, but the id lookup and the script table datapool[7]
    // each have one place per id, and the later market takes it.
    void duplicateMarketIds()
    {
        Env env;
        const int first = env.addMarket(7, 1);
        const int second = env.pool->addMarket("later", "7", 0, QDateTime());
        env.pool->addMerp(second, "X", "x", 0.1, 1, QDateTime());
        QCOMPARE(env.pool->markets.size(), 2);
        QVERIFY(env.pool->markets.contains(first));
        QVERIFY(!env.pool->findMerp(7, "C1")); // only the later market is searched
        QVERIFY(env.pool->findMerp(7, "X"));
        QCOMPARE(env.run("return datapool[7].__uuid").value(0).toInt(), second);
    }

    // The two lookups differ on purpose in this check: findMerp by market and code gives the
    // latest product, findMerpByCode the earliest. The script list keeps both, in the order they
    // were added.
    void duplicateProductCodes()
    {
        Env env;
        const int m = env.pool->addMarket("A", "1", 0, QDateTime());
        const int p1 = env.pool->addMerp(m, "SAME", "one", 0.1, 1, QDateTime());
        const int p2 = env.pool->addMerp(m, "SAME", "two", 0.1, 2, QDateTime());
        QCOMPARE(env.pool->findMerp(1, "SAME")->uuid(), p2);
        QCOMPARE(env.pool->findMerpByCode("SAME")->uuid(), p1);
        const QVariantList r = env.run("local t = datapool[1].merps return t[1].__uuid, t[2].__uuid");
        QCOMPARE(r.value(0).toInt(), p1);
        QCOMPARE(r.value(1).toInt(), p2);
    }

    void lookups()
    {
        Env env;
        const int empty = env.pool->addMarket("Empty", "1", 0, QDateTime());
        const int full = env.addMarket(2, 2, 5);
        KxQuillon_Merp* c2 = env.pool->findMerp(2, "C2");
        QVERIFY(c2);
        QVERIFY(!env.pool->firstMerp()); // the lowest market has no product; later ones are not tried
        QCOMPARE(env.pool->merpByUuid(c2->uuid()), c2);
        // Markets and products draw their uuids from one number range, so a market's number must
        // not be taken for a product, nor a product's for a market.
        QVERIFY(!env.pool->merpByUuid(full));
        QCOMPARE(env.pool->nameByUuid(full), QString("M2"));
        QCOMPARE(env.pool->nameByUuid(empty), QString("Empty"));
        QCOMPARE(env.pool->nameByUuid(c2->uuid()), QString("P2"));
        QCOMPARE(env.pool->nameByUuid(999999), QString());
        QCOMPARE(env.pool->marketByMerpUuid(c2->uuid())->uuid(), full);
        QVERIFY(!env.pool->marketByMerpUuid(full));
        QCOMPARE(env.pool->marketOfMerp(c2)->uuid(), full);
        QVERIFY(!env.pool->findMerpByCode(""));
        QVERIFY(!env.pool->findMerpByCode("nope"));
        QVERIFY(!env.pool->findMerp(2, "c2")); // codes are case-sensitive
        QVERIFY(!env.pool->findMerp(99, "C1"));
        // The first argument must be the uuid of a known market; otherwise nothing is added and -1
        // comes back.
        QCOMPARE(env.pool->addMerp(123456, "Z", "z", 0, 0, QDateTime()), -1);

        // The [] operator of Qt's maps inserts an empty entry for a missing key. The sizes are
        // compared around failed lookups to show that searching does not grow the pool.
        const int marketsBefore = env.pool->markets.size();
        const int idsBefore = env.pool->marketUuids.size();
        env.pool->findMerp(99, "C1");
        env.pool->merpByUuid(424242);
        env.pool->marketOfMerp(c2);
        QCOMPARE(env.pool->markets.size(), marketsBefore);
        QCOMPARE(env.pool->marketUuids.size(), idsBefore);
    }

    void firstMerpLowestUuids()
    {
        Env env;
        env.addMarket(4, 3);
        env.addMarket(3, 1);
        // Market 4 was added before market 3 and so holds the lower uuid. The first product is
        // chosen by uuid, not by market id.
        QCOMPARE(env.pool->firstMerp(), env.pool->findMerp(4, "C1"));
    }

    void resetForgetsEverything()
    {
        Env env;
        env.addMarket(1, 2);
        KxQuillon_Merp* old = env.pool->findMerp(1, "C1");
        // The number is copied out before the reset, because the old pointer must not be used once
        // the pool has dropped its records.
        const int oldUuid = old->uuid();
        env.pool->selfSelect.insert(qMakePair(1, QString("C1")));
        env.run("keep = datapool[1].merps[1]");
        // The spy is in place before reset so that it catches a graph signal sent during the
        // clearing or while the new market is added; none may come.
        QSignalSpy none(env.pool, &KxQuillon_DataPool::signal_GraphDataChanged);
        env.pool->reset();
        QVERIFY(env.pool->markets.isEmpty());
        QVERIFY(env.pool->marketUuids.isEmpty());
        QVERIFY(env.pool->selfSelect.isEmpty());
        QVERIFY(!env.pool->merpByUuid(oldUuid));
        // The static set of live uuids has to lose the number as well, since it outlives a single
        // pool's maps.
        QVERIFY(!KxQuillonLua_UuidObject::liveUuids.contains(oldUuid));
        QVERIFY(!env.pool->findMerp(1, "C1"));
        QVERIFY(!env.pool->firstMerp());
        QCOMPARE(env.run("return datapool[1] == nil, getmetatable(datapool) == DataPoolMeta"),
                 QVariantList({true, true}));

        // New records never take the old numbers, so a kept table names nothing.
        env.addMarket(1, 2);
        QVERIFY(env.pool->findMerp(1, "C1")->uuid() != oldUuid);
        QCOMPARE(env.run("return keep:__name()").value(0), QVariant());
        QCOMPARE(none.count(), 0);
    }

    void datapoolWithoutConstructor_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::newRow("no DataPoolMeta") << QByteArray("DataPoolMeta = nil");
        QTest::newRow("new raises") << QByteArray("function DataPoolMeta.new() error('boom') end");
        QTest::newRow("new returns a number") << QByteArray("function DataPoolMeta.new() return 5 end");
        QTest::newRow("new returns nothing") << QByteArray("function DataPoolMeta.new() end");
    }
    // The setup spoils the script constructor first and reset then builds datapool anew. Whatever
    // new does, scripts must end up with a plain table without a metatable, in which markets and
    // product methods still work.
    void datapoolWithoutConstructor()
    {
        QFETCH(QByteArray, setup);
        Env env;
        env.run(setup);
        const int top = lua_gettop(env.L);
        env.pool->reset();
        env.addMarket(9, 1);
        QCOMPARE(lua_gettop(env.L), top);
        QCOMPARE(env.run("return type(datapool), getmetatable(datapool), datapool[9].merps[1]:__code()"),
                 QVariantList({QString("table"), QVariant(), QString("C1")}));
    }

    void scriptMetamethodsRunProtected()
    {
        Env env;
        // A datapool that refuses new keys and a strict global table: the pool
        // must survive both (an unprotected error would end the program).
        env.run(R"(
            function DataPoolMeta.new()
                return setmetatable({}, {__newindex = function() error("read-only datapool") end})
            end)");
        env.pool->reset();
        const int top = lua_gettop(env.L);
        const int m = env.addMarket(4, 1);
        QCOMPARE(lua_gettop(env.L), top);
        QVERIFY(env.pool->markets.contains(m));
        // The refused assignment leaves the script table without the market, while the C++ maps
        // keep it. The two sides may differ after a script error, and the C++ side is the one that
        // counts for lookups.
        QCOMPARE(env.run("return rawget(datapool, 4)").value(0), QVariant());

        env.run(R"(setmetatable(_G, {__newindex = function(t, k) error("strict: " .. tostring(k)) end}))");
        env.pool->reset();
        QCOMPARE(lua_gettop(env.L), top);
        // Takes the strict rule off again so that scripts in this state can create globals once
        // more.
        env.run("setmetatable(_G, nil)");
    }

    void stackBalanceManyCalls()
    {
        Env env;
        const int top = lua_gettop(env.L);
        for (int round = 0; round < 200; ++round) {
            env.pool->reset();
            const int m = env.addMarket(round, 3);
            const int p = env.pool->findMerp(round, "C2")->uuid();
            QVERIFY(env.pool->pushInfo(env.L, p));
            QVERIFY(env.pool->pushApv(env.L, p));
            QVERIFY(env.pool->detailByUuid(env.L, p));
            QVERIFY(!env.pool->pushInfo(env.L, m));
            QVERIFY(!env.pool->pushApv(env.L, m));
            QVERIFY(!env.pool->detailByUuid(env.L, m));
            // One info table, two numbers from pushApv and one detail table make 4 values. The
            // three failed calls with a market's uuid add nothing, so the same count holds
            // whatever they were asked for.
            lua_pop(env.L, 4);
            QCOMPARE(lua_gettop(env.L), top);
        }
    }

    void pushedValues()
    {
        Env env;
        env.addMarket(1, 1);
        KxQuillon_Merp* merp = env.pool->findMerp(1, "C1");
        merp->name = QString::fromUtf8("邮票");
        merp->allpacknum = 250;
        const int top = lua_gettop(env.L);

        QVERIFY(env.pool->pushApv(env.L, merp->uuid()));
        // Both numbers are 0 rather than the result of a division by zero, as the product has no
        // quote yet.
        QCOMPARE(lua_tonumber(env.L, -2), 0.0);
        QCOMPARE(lua_tonumber(env.L, -1), 0.0);
        lua_settop(env.L, top);

        QVERIFY(env.pool->pushInfo(env.L, merp->uuid()));
        lua_rawgeti(env.L, -1, 2);
        QCOMPARE(QByteArray(lua_tostring(env.L, -1)), QByteArray::fromHex("d3cac6b1")); // GBK
        lua_settop(env.L, top);

        // Without a quote every number of the detail table is 0.
        QVERIFY(env.pool->pushMerpDetail(env.L, merp));
        // Entries 3 to 22 come from the 20 quote fields and entry 23 from allpacknum, so a script
        // that indexes by number depends on this exact length and order.
        QCOMPARE(int(lua_rawlen(env.L, -1)), 23);
        for (int k = 3; k <= 22; ++k) {
            lua_rawgeti(env.L, -1, k);
            QCOMPARE(lua_tonumber(env.L, -1), 0.0);
            lua_pop(env.L, 1);
        }
        lua_rawgeti(env.L, -1, 23);
        QCOMPARE(lua_tonumber(env.L, -1), 250.0);
        lua_settop(env.L, top);
        // A null product is refused with false and leaves the stack untouched, so the caller must
        // pop only after a true result.
        QVERIFY(!env.pool->pushMerpDetail(env.L, nullptr));
        QCOMPARE(lua_gettop(env.L), top);
    }

    void detailTableOrder()
    {
        Env env;
        env.addMarket(1, 1);
        KxQuillon_Merp* merp = env.pool->findMerp(1, "C1");
        tQuoteBlock& q = merp->quote->block;
        // Each field gets a value that tells its number: 100 + f for integers, f + 0.5 for floats.
        // Halves are exact in a float, so they can be compared without a tolerance.
        for (int f = 0; f < 20; ++f) {
            if (tQuoteBlock::isIntegerField(f))
                q.setInteger(f, 100 + f);
            else
                q.setReal(f, float(f) + 0.5f);
        }
        QVERIFY(env.pool->pushMerpDetail(env.L, merp));
        // Fields 0 to 7 keep their order, then pairs follow with the float before its integer:
        // entry 11 holds field 9 (9.5), entry 12 field 8 (108), entry 13 field 15 (15.5). Scripts
        // read by position, so the order must not be tidied up.
        const QVector<double> expected{0.5,  1.5, 2.5,  3.5, 4.5,  5.5, 106,  7.5, 9.5,  108,
                                       15.5, 114, 11.5, 110, 17.5, 116, 13.5, 112, 19.5, 118};
        for (int k = 3; k <= 22; ++k) {
            lua_rawgeti(env.L, -1, k);
            QCOMPARE(lua_tonumber(env.L, -1), expected.at(k - 3));
            lua_pop(env.L, 1);
        }
        lua_pop(env.L, 1);
    }

    // --- watch list ---------------------------------------------------------
    void watchListFileName_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("user 1234") << 1234 << "selfselect.data1234";
        QTest::newRow("user 0") << 0 << "selfselect.data0";
        QTest::newRow("negative") << -5 << "selfselect.data-5";
    }
    void watchListFileName()
    {
        QFETCH(int, user);
        QFETCH(QString, suffix);
        // The user number is appended straight to the name, sign included, so each user gets a
        // separate file in the same folder.
        QCOMPARE(KxQuillon_DataPool::selfSelectFileName(user), KxPaths::dirBase() + suffix);
    }

    void watchListRoundTrip()
    {
        Env env;
        currentUserId = 77;
        // A file left by an earlier run would otherwise take part in the test.
        QFile::remove(KxQuillon_DataPool::selfSelectFileName(77));
        int changed = 0;
        env.pool->hooks.watchListChanged = [&] { ++changed; };
        env.pool->saveSelfSelect(1, QString::fromUtf8("邮A"), true);
        env.pool->saveSelfSelect(2, "B", true);
        env.pool->saveSelfSelect(2, "B", true);
        // The hook runs once per save, even for the third call, which adds a pair already in the
        // set.
        QCOMPARE(changed, 3);
        const auto saved = env.pool->selfSelect;

        env.pool->reset(); // empties the set, keeps the file
        QVERIFY(env.pool->selfSelect.isEmpty());
        QVERIFY(QFile::exists(KxQuillon_DataPool::selfSelectFileName(77)));
        env.pool->loadSelfSelect();
        QCOMPARE(env.pool->selfSelect, saved);
        QVERIFY(env.pool->isSelfSelect(2, "B"));
        QVERIFY(!env.pool->isSelfSelect(2, "b"));

        // Another user has a file of their own.
        currentUserId = 78;
        QFile::remove(KxQuillon_DataPool::selfSelectFileName(78));
        env.pool->loadSelfSelect(); // no file: the set stays as it is
        QCOMPARE(env.pool->selfSelect, saved);
        currentUserId = 0;
    }

    // Pins the stored format byte by byte, as files written earlier must stay readable.
    // QDataStream writes big-endian: the count, then for each pair the market id, the text length
    // in bytes (4 for "AB") and the UTF-16 text.
    void watchListFileBytes()
    {
        Env env;
        currentUserId = 5;
        env.pool->saveSelfSelect(1, "AB", true);
        QFile f(KxQuillon_DataPool::selfSelectFileName(5));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toHex(), QByteArray("00000001"
                                                 "00000001"
                                                 "00000004"
                                                 "00410042"));
        f.close();
        // Adding twice and removing once leaves count 0; removing an absent pair
        // still rewrites the file.
        env.pool->saveSelfSelect(1, "AB", true);
        env.pool->saveSelfSelect(1, "AB", false);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toHex(), QByteArray("00000000"));
        f.close();
        // With the file deleted first, opening it again below succeeds only if the next call has
        // written it.
        QVERIFY(f.remove());
        env.pool->saveSelfSelect(9, "none", false);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toHex(), QByteArray("00000000"));
        currentUserId = 0;
    }

    void watchListShortFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<bool>("hasCutPair");
        // Builds a pair with the same stream operators the format uses, so the rows can join whole
        // pairs and then cut or miscount them by hand.
        auto pair = [](qint32 id, const QString& code) {
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            s << id << code;
            return b;
        };
        const QByteArray two = pair(1, "A") + pair(2, "B");
        QTest::newRow("count 3, two pairs") << QByteArray::fromHex("00000003") + two << 2 << false;
        // The four pairs hold two different ones, so reading them all would give a set of 2. A
        // result of 1 shows that the stored count ends the reading.
        QTest::newRow("count 1, four pairs: reads one")
            << QByteArray::fromHex("00000001") + two + two << 1 << false;
        // The number 9 arrives without its text, and the pair is still kept with an empty code.
        // That makes 2 pairs, and hasCutPair looks for exactly this (9, empty) entry.
        QTest::newRow("pair cut after its number")
            << QByteArray::fromHex("00000002") + pair(1, "A") + QByteArray::fromHex("00000009") << 2 << true;
        QTest::newRow("count only") << QByteArray::fromHex("00000004") << 0 << false;
        QTest::newRow("empty file") << QByteArray() << 0 << false;
        // The bytes ffffffff read as -1 in a signed count, so no pair is loaded although two
        // follow.
        QTest::newRow("negative count") << QByteArray::fromHex("ffffffff") + two << 0 << false;
        // The stated length of 0x7ffffff0 bytes goes far past the 2 bytes present. The pair still
        // counts as one, and hasCutPair stays false because that flag asks for number 9.
        QTest::newRow("text longer than the file") << QByteArray::fromHex("00000001"
                                                                          "00000001"
                                                                          "7ffffff0"
                                                                          "0041")
                                                   << 1 << false;
    }
    void watchListShortFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pairs);
        QFETCH(bool, hasCutPair);
        Env env;
        currentUserId = 31;
        QFile f(KxQuillon_DataPool::selfSelectFileName(31));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // An old pair is put in first to show that a file which exists, even an empty one,
        // replaces the whole set. A missing file leaves the set alone.
        env.pool->selfSelect.insert(qMakePair(100, QString("old")));
        env.pool->loadSelfSelect();
        QCOMPARE(env.pool->selfSelect.size(), pairs);
        QVERIFY(!env.pool->isSelfSelect(100, "old"));
        QCOMPARE(env.pool->isSelfSelect(9, QString()), hasCutPair);
        currentUserId = 0;
    }

    void watchListUnwritable()
    {
        Env env;
        currentUserId = 44;
        const QString name = KxQuillon_DataPool::selfSelectFileName(44);
        QFile::remove(name);
        QVERIFY(QDir().mkpath(name)); // a folder where the file should be
        // Opening the name for writing fails because it is a folder. The pair must still enter the
        // set in memory, so the user keeps it for this session.
        env.pool->saveSelfSelect(3, "X", true);
        QVERIFY(env.pool->isSelfSelect(3, "X"));
        QVERIFY(QFileInfo(name).isDir());
        // The folder has to go, or later runs could not create a file under this name.
        QVERIFY(QDir(name).removeRecursively());
        currentUserId = 0;
    }
};

QTEST_MAIN(TestPool)
#include "tst_pool.moc"
