/*
 * Serves the exchange's HTML pages to the HTTP server through respond(), which chooses by path
 * and, on the jump path, by the `fun` parameter. The public pages come first; the rest needs page
 * keys that match the member and then works on that member's trading desk. Forms are posted,
 * change the desk and answer with a redirect to a page that shows the result, while the GET
 * branches only render. The helpers pass finished HTML around, so texts are escaped where a page
 * is put together, not in page() or row().
 */
#include "tools/kxsim/KxSim_ExchangePages.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "net/KxJsonValue.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_Market.h"

namespace {

// Every text of outside origin goes into a page through this.
QString esc(const QString& text)
{
    // Escapes <, >, & and the double quote but not the single quote, so attributes holding such
    // text must be written with double quotes.
    return text.toHtmlEscaped();
}

QString yuan(double value)
{
    return QString::number(value, 'f', 2);
}

// Takes whole hundredths: 12345 gives "123.45". Amounts that are already in yuan go to yuan()
// directly.
QString fen(qint64 value)
{
    return yuan(double(value) / 100.0);
}

// Desk times are milliseconds since the epoch; pages show the exchange's clock.
QString timeText(qint64 ms)
{
    // The fixed offset of eight hours makes the text independent of the machine's time zone: 0
    // gives 1970-01-01 08:00.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, 8 * 3600).toString("yyyy-MM-dd hh:mm");
}

// Keys are matched exactly as spelled here. An unknown status comes back unchanged, so the caller
// has to escape the result.
QString statusText(const QString& status)
{
    static const QMap<QString, QString> texts{{"cancel", QStringLiteral("已撤销")},
                                              {"toFillIn", QStringLiteral("等待填写提货详情")},
                                              {"fillIned", QStringLiteral("已填写提货详情")},
                                              {"comfirmed", QStringLiteral("已提货")},
                                              {"finish", QStringLiteral("已完成")}};
    return texts.value(status, status);
}

// The title is escaped here, the body is inserted as it is and must be finished HTML. Both go into
// one arg() call, which replaces in a single pass; with chained calls, a "%2" inside the title
// would be taken for a placeholder.
KxSim_HttpReply page(int status, const QString& title, const QString& body)
{
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<title>%1</title><style>"
                       "body{font-family:sans-serif;margin:2em;color:#222}"
                       "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:4px 10px}"
                       "th{background:#eee}.num{text-align:right}.up{color:#c00}.down{color:#070}"
                       "label{display:inline-block;width:8em}.note{color:#666}"
                       "</style></head><body><h1>%1</h1>\n%2\n"
                       "<p class=\"note\">Tessary 本地交易所</p></body></html>\n")
            .arg(esc(title), body);
    KxSim_HttpReply reply;
    reply.status = status;
    reply.body = html.toUtf8();
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// Cells are inserted as HTML, which lets a caller pass a span; plain text has to be escaped before
// it gets here.
QString row(const QStringList& cells, bool header = false)
{
    QString html = QStringLiteral("<tr>");
    for (const QString& cell : cells)
        html += (header ? QStringLiteral("<th>") : QStringLiteral("<td>")) + cell +
                (header ? QStringLiteral("</th>") : QStringLiteral("</td>"));
    return html + QStringLiteral("</tr>\n");
}

// Only the value is escaped. Name and type are fixed words of the callers, and a label with
// variable text must come escaped, as the quantity label does with its unit.
QString field(const QString& label, const QString& name, const QString& value, const QString& type = "text")
{
    return QStringLiteral("<p><label for=\"%1\">%2</label><input id=\"%1\" name=\"%1\" type=\"%3\" "
                          "value=\"%4\" required></p>\n")
        .arg(name, label, type, esc(value));
}

// Form fields read from an application/x-www-form-urlencoded body or a query.
struct Fields
{
    QUrlQuery query;
    QString value(const char* key) const
    {
        // A missing key gives an empty string, and of repeated keys the first counts. Callers
        // cannot tell a missing field from an empty one.
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    }
};

Fields fieldsOf(const QString& encoded)
{
    // A form writes blanks as '+'; a '+' of the text comes as %2B.
    QString text = encoded;
    // Has to happen before the percent decoding, which would turn %2B into a plus that is then
    // lost: "a+b%2Bc" must become "a b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return Fields{QUrlQuery(text)};
}

// Accepts one to nine digits with blanks around them, so the conversion cannot overflow.
// Everything else gives 0, which stands for no amount: "12" is 12, while "-3", "1.5" and a
// ten-digit number are 0.
qint64 wholeAmount(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,9}\\z"));
    return digits.match(text.trimmed()).hasMatch() ? text.trimmed().toLongLong() : 0;
}

} // namespace

KxSim_ExchangePages::KxSim_ExchangePages(KxSim_HttpServer* http, KxSim_LoginServer* login,
                                         KxSim_Market* market)
    : m_login(login), m_market(market)
{
    // The responder captures `this`, so this object has to live for as long as the server may call
    // it.
    http->setRequestResponder(
        [this](const KxSim_HttpRequest& request, KxSim_HttpReply* reply) { return respond(request, reply); });
}

// True means that *reply is filled in. False leaves it untouched and tells the server that the
// path is not one of these pages.
bool KxSim_ExchangePages::respond(const KxSim_HttpRequest& request, KxSim_HttpReply* reply)
{
    const QUrl url(request.target);
    const QString path = url.path();
    const bool post = request.method == QLatin1String("POST");
    // Checked before the path, so an unsupported method gets 405 even on paths that would
    // otherwise be left to the server. HEAD runs through the same branches as GET.
    if (!post && request.method != QLatin1String("GET") && request.method != QLatin1String("HEAD")) {
        *reply = page(405, QStringLiteral("不支持的请求"), QString());
        return true;
    }

    if (path == QLatin1String("/memberlogin_home.shtml")) {
        *reply = page(200, QStringLiteral("会员服务"),
                      QStringLiteral("<p>本地交易所不提供找回用户名或密码。演示会员的账户见程序的说明文件"
                                     "（README）；新会员可在登录窗口用手机注册。</p>"));
        return true;
    }

    // Like the other pages above the jump path, this one opens without member keys, since its
    // readers have no account yet.
    if (path == registrationPath()) {
        *reply = page(200, QStringLiteral("交易账户注册"),
                      QStringLiteral("<p>本地交易所的账户在程序里开设：回到登录窗口，点“手机注册”，"
                                     "填写手机号码、短信验证码和密码。本地交易所不发短信，"
                                     "验证码见它的日志。注册后即可用新账户登录。</p>"));
        return true;
    }

    if (path == marketPath()) {
        QString body;
        for (const QVariant& market : m_login->markets()) {
            body += QStringLiteral("<h2>%1</h2>\n<table>\n").arg(esc(KxJsonValue::textOf(market, "name")));
            body += row({"代码", "名称", "最新", "涨跌", "涨跌幅", "开盘", "最高", "最低", "昨收", "成交量",
                         "成交额"},
                        true);
            // An id that is not a number becomes 0, and the cast keeps the low 16 bits only.
            const quint16 marketId = quint16(KxJsonValue::textOf(market, "marketID").toUInt());
            for (const QVariant& merp :
                 KxJsonValue::objectElements(KxJsonValue::member(market, "merplist"))) {
                const QString code = KxJsonValue::textOf(merp, "mpcode");
                QStringList cells{esc(code), esc(KxJsonValue::textOf(merp, "mpname"))};
                if (m_market) {
                    const int id = m_market->product(marketId, code.toLatin1());
                    const KxSim_Market::Day day = m_market->today(id);
                    // A product without live trading shows the day's close, so the change below is
                    // still worked out from a price.
                    const double last = m_market->live(id) ? m_market->price(id) : day.close;
                    const double change = last - day.previousClose;
                    const QString cls = change > 0 ? "up" : change < 0 ? "down" : "num";
                    // With a previous close of 10.00 and a last price of 10.50 the cells read
                    // 10.50, 0.50 and 5.00%. A previous close of 0 gives a dash instead of a
                    // division by zero.
                    cells << yuan(last)
                          << QStringLiteral("<span class=\"%1\">%2</span>").arg(cls, yuan(change))
                          << (day.previousClose > 0
                                  ? QString::number(100.0 * change / day.previousClose, 'f', 2) +
                                        QLatin1Char('%')
                                  : QStringLiteral("-"))
                          << yuan(day.open) << yuan(day.high) << yuan(day.low) << yuan(day.previousClose)
                          << QString::number(day.volume) << yuan(day.turnover);
                } else {
                    // Nine dashes for the nine price columns after code and name, so the row keeps
                    // the width of the header.
                    for (int i = 0; i < 9; ++i)
                        cells << QStringLiteral("-");
                }
                body += row(cells);
            }
            body += QStringLiteral("</table>\n");
        }
        *reply = page(200, QStringLiteral("行情总览"), body);
        return true;
    }

    if (path != jumpPath())
        return false;

    // A posted form is read from the body alone, which is why the keys travel as hidden inputs.
    // The query is taken still encoded, because fieldsOf() decodes it: decoding it here already
    // would let a %26 inside a value split that value in two.
    const Fields fields = fieldsOf(post ? QString::fromUtf8(request.body) : url.query(QUrl::FullyEncoded));
    const QString user = fields.value("u");
    const QString l = fields.value("l");
    const QString m = fields.value("m");
    // Must stay ahead of everything below, which acts on the desk of `user` without asking again.
    if (!m_login->pageKeysMatch(user, l, m)) {
        *reply = page(403, QStringLiteral("无法打开页面"),
                      QStringLiteral("<p>页面密钥与登录的会员不符。请重新登录后再打开此页。</p>"));
        return true;
    }
    // A reference, so the branches that save change the member's own desk and later requests see
    // the result.
    KxSim_TradingDesk& desk = m_login->tradingDesk(user);
    const QString fun = fields.value("fun");
    // The member's keys travel on with every form and link of the pages.
    const QString keys = QStringLiteral("<input type=\"hidden\" name=\"u\" value=\"%1\">"
                                        "<input type=\"hidden\" name=\"l\" value=\"%2\">"
                                        "<input type=\"hidden\" name=\"m\" value=\"%3\">\n")
                             .arg(esc(user), esc(l), esc(m));
    // Each value is percent-encoded on its own, so that & or = inside it cannot break the query. A
    // plus becomes %2B and therefore survives the blank replacement in fieldsOf(). An empty packId
    // is left out.
    const auto pageUrl = [&](const QString& function, const QString& packId) {
        const auto q = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
        QString address = jumpPath() + QStringLiteral("?fun=") + q(function) + QStringLiteral("&u=") +
                          q(user) + QStringLiteral("&l=") + q(l) + QStringLiteral("&m=") + q(m);
        if (!packId.isEmpty())
            address += QStringLiteral("&packId=") + q(packId);
        return address;
    };
    // Status 303 makes the browser fetch the location with GET, so reloading the result page does
    // not send the form again. The link in the body serves a client that does not follow the
    // redirect.
    const auto seeOther = [&](const QString& location) {
        KxSim_HttpReply r = page(303, QStringLiteral("已保存"),
                                 QStringLiteral("<p><a href=\"%1\">继续</a></p>").arg(esc(location)));
        r.headers << "Location: " + location.toLatin1();
        return r;
    };
    // The link goes back in the browser's history, to the form the member came from, instead of
    // opening a new one.
    const auto refusedForm = [&](const QString& reason) {
        return page(400, QStringLiteral("未能保存"),
                    QStringLiteral("<p>%1</p><p><a href=\"javascript:history.back()\">返回修改</a></p>")
                        .arg(esc(reason)));
    };
    // Needs an id that deliveryRow() knows: the row pointer is used without a test, so callers
    // have to check it first.
    const auto deliveryTable = [&](const QString& id) {
        const QVariantMap* r = desk.deliveryRow(id);
        const KxSim_TradingDesk::DeliveryDetails details = desk.deliveryDetails(id);
        const QString code = KxJsonValue::toText(r->value("packCode"));
        QString name;
        // The request row holds only the product code; the name comes from the desk's product list
        // and stays empty when no product has that code.
        for (const KxSim_TradingDesk::Product& product : desk.products)
            if (product.code == code)
                name = product.name;
        QString html = QStringLiteral("<table>\n");
        html += row({"申请编号", esc(id)});
        html += row({"商品", esc(code + QLatin1Char(' ') + name)});
        html += row({"提货数量", esc(KxJsonValue::toText(r->value("packNumber")) + QLatin1Char(' ') +
                                     KxJsonValue::toText(r->value("unit")))});
        html += row({"提货申请人", esc(KxJsonValue::toText(r->value("contactName")))});
        html += row({"申请提货时间", timeText(r->value("pickupGoodsTime").toLongLong())});
        html += row({"提货状态", esc(statusText(KxJsonValue::toText(r->value("status"))))});
        html += row({"联系电话", esc(details.phone)});
        html += row({"提货地址", esc(details.address)});
        html += row({"提货日期", esc(details.pickupDate)});
        return html + QStringLiteral("</table>\n");
    };

    // Every path through this block returns, so a POST never falls into the GET branches, and a
    // function unknown here ends as 404.
    if (post) {
        if (fun == QLatin1String("PickUpGoodsSave")) {
            QString refusal;
            // An unreadable pack id or amount is passed on as 0. An empty id coming back means the
            // application was refused, with the reason in `refusal`. Otherwise the new id goes
            // into the redirect as packId, where the view page looks for it.
            const QString id =
                desk.applyDelivery(fields.value("packId").toInt(), wholeAmount(fields.value("amount")),
                                   fields.value("contactName"), &refusal);
            *reply = id.isEmpty() ? refusedForm(refusal) : seeOther(pageUrl("PickUpGoodsView", id));
            return true;
        }
        if (fun == QLatin1String("PickUpGoodsUpdate")) {
            KxSim_TradingDesk::DeliveryDetails details;
            details.contactName = fields.value("contactName");
            details.phone = fields.value("phone");
            details.address = fields.value("address");
            details.pickupDate = fields.value("pickupDate");
            QString refusal;
            // The request's id comes from the form's hidden "id" field, not from packId as on the
            // view and edit pages.
            const QString id = fields.value("id");
            *reply = desk.fillDelivery(id, details, &refusal) ? seeOther(pageUrl("PickUpGoodsView", id))
                                                              : refusedForm(refusal);
            return true;
        }
        if (fun == QLatin1String("ProtocolsSign")) {
            // Signing twice changes nothing. The redirect leads back to the agreement page, which
            // then shows the signed note in place of the form.
            desk.agreementSigned = true;
            *reply = seeOther(pageUrl("ProtocolsUrl", QString()));
            return true;
        }
        *reply = page(404, QStringLiteral("没有这个功能"), QString());
        return true;
    }

    // Lists the products of all markets, seven cells to a row as in the header. The price goes
    // through yuan() and not fen(), unlike the desk's amounts.
    if (fun == QLatin1String("Masonry")) {
        QString body = QStringLiteral("<table>\n") +
                       row({"市场", "代码", "名称", "包号", "发行量", "挂牌价", "上市日期"}, true);
        for (const QVariant& market : m_login->markets()) {
            const QString marketName = KxJsonValue::textOf(market, "name");
            for (const QVariant& merp : KxJsonValue::objectElements(KxJsonValue::member(market, "merplist")))
                body += row({esc(marketName), esc(KxJsonValue::textOf(merp, "mpcode")),
                             esc(KxJsonValue::textOf(merp, "mpname")),
                             esc(KxJsonValue::toText(KxJsonValue::member(merp, "mpackid"))),
                             esc(KxJsonValue::toText(KxJsonValue::member(merp, "allpacknum"))),
                             yuan(KxJsonValue::member(merp, "price").toDouble()),
                             esc(KxJsonValue::textOf(merp, "initiationTime"))});
        }
        *reply = page(200, QStringLiteral("邮币名单"), body + QStringLiteral("</table>"));
        return true;
    }
    if (fun == QLatin1String("Bank")) {
        QString body = QStringLiteral("<table>\n");
        body += row({"签约银行", "中国工商银行 (ICBC)"});
        body += row({"银行账号", "6222****1234"});
        body += row({"可用资金", fen(desk.funds.useBalance)});
        body += row({"可转出资金", fen(desk.funds.fetchBalance)});
        body += QStringLiteral("</table>\n<h2>最近的银行转账</h2>\n<table>\n") +
                row({"时间", "类型", "金额", "摘要"}, true);
        // Shows the first five entries of the log in the order in which the desk keeps them, or
        // fewer when there are fewer.
        for (int i = 0; i < qMin(5, desk.transferLog.size()); ++i) {
            const QVariantMap& t = desk.transferLog.at(i);
            const QString type = KxJsonValue::toText(t.value("logtype"));
            // "TransferOut" and "2" both count as money going out; any other type is shown as
            // money coming in.
            body += row({timeText(t.value("createtime").toLongLong()),
                         type == QLatin1String("TransferOut") || type == QLatin1String("2") ? "出金" : "入金",
                         fen(t.value("amount").toLongLong()), esc(KxJsonValue::toText(t.value("summary")))});
        }
        *reply = page(200, QStringLiteral("关联银行"), body + QStringLiteral("</table>"));
        return true;
    }
    if (fun == QLatin1String("UCenter")) {
        // May be null. The page then shows an empty member number and the ordinary member type
        // instead of failing.
        const KxSim_LoginServer::Account* account = m_login->account(user);
        QString body = QStringLiteral("<table>\n");
        body += row({"会员", esc(user)});
        body += row({"会员编号", account ? QString::number(account->uid) : QString()});
        body += row(
            {"账户类型", account && account->role == QLatin1String("publisher") ? "挂牌账户" : "交易会员"});
        body += row({"交易协议", desk.agreementSigned ? "已签署" : "未签署"});
        body += row({"资金余额", fen(desk.funds.currentBalance)});
        body += row({"可用资金", fen(desk.funds.useBalance)});
        body += row({"可转出资金", fen(desk.funds.fetchBalance)});
        body += row({"冻结资金", fen(desk.funds.freezingBalance)});
        body += row({"保管费余额", fen(desk.storageFeeBalance)});
        *reply = page(200, QStringLiteral("用户信息"), body + QStringLiteral("</table>"));
        return true;
    }
    // The percentages are literal text, not read from the desk or the market, so they have to be
    // kept in step with the rules by hand.
    if (fun == QLatin1String("File")) {
        *reply = page(200, QStringLiteral("交易文件"),
                      QStringLiteral("<h2>交易规则</h2><p>挂牌商品每日价格涨跌幅为挂牌价的百分之十，"
                                     "上市首日为百分之三十。交易全天进行。</p>"
                                     "<h2>收费标准</h2><p>成交手续费为成交金额的千分之二；"
                                     "保管费按持有商品每日计收，从保管费余额中扣除。</p>"
                                     "<h2>提货须知</h2><p>提货申请提交后，所申请数量从可交易数量中冻结；"
                                     "填写提货详情后按约定日期提货，撤销申请即解冻。</p>"));
        return true;
    }
    if (fun == QLatin1String("ProtocolsUrl")) {
        QString body = QStringLiteral("<p>会员在本交易所下单前须签署本协议：会员自行承担交易风险，"
                                      "遵守交易规则与收费标准，按时缴纳保管费。</p>");
        if (desk.agreementSigned) {
            body += QStringLiteral("<p><strong>您已签署交易协议。</strong></p>");
        } else {
            // The form posts to the jump path with its function and the keys as hidden fields,
            // because respond() reads nothing from the URL of a POST. The charset matches the
            // UTF-8 decoding of the body there.
            body += QStringLiteral("<form method=\"post\" action=\"%1\" accept-charset=\"utf-8\">"
                                   "<input type=\"hidden\" name=\"fun\" value=\"ProtocolsSign\">%2"
                                   "<p><button type=\"submit\">同意并签署</button></p></form>")
                        .arg(jumpPath(), keys);
        }
        *reply = page(200, QStringLiteral("交易协议"), body);
        return true;
    }
    if (fun == QLatin1String("PickUpGoodsAdd")) {
        // Here packId names a product, while on the view and edit pages it names a delivery
        // request. Text that is not a number becomes 0.
        const int packId = fields.value("packId").toInt();
        const KxSim_TradingDesk::Product* product = desk.productByPackId(packId);
        if (!product) {
            *reply = page(404, QStringLiteral("提货申请"), QStringLiteral("<p>没有这个商品。</p>"));
            return true;
        }
        // Only fills in the form: the link brings the quantity as totalAmount and the form sends
        // it on as amount. An unreadable one leaves the input empty for the member to complete.
        const qint64 amount = wholeAmount(fields.value("totalAmount"));
        const QString body =
            QStringLiteral("<p>商品：%1 %2</p>\n<form method=\"post\" action=\"%3\" accept-charset=\"utf-8\">"
                           "<input type=\"hidden\" name=\"fun\" value=\"PickUpGoodsSave\">"
                           "<input type=\"hidden\" name=\"packId\" value=\"%4\">%5")
                .arg(esc(product->code), esc(product->name), jumpPath(), QString::number(packId), keys) +
            field(QStringLiteral("提货数量（%1）").arg(esc(product->unit)), "amount",
                  amount > 0 ? QString::number(amount) : QString(), "number") +
            field(QStringLiteral("提货申请人"), "contactName", QString()) +
            QStringLiteral("<p><button type=\"submit\">提交申请</button></p></form>\n"
                           "<p class=\"note\">提交后关闭此窗口，提货信息随之更新。</p>");
        *reply = page(200, QStringLiteral("提货申请"), body);
        return true;
    }
    if (fun == QLatin1String("PickUpGoodsView") || fun == QLatin1String("PickUpGoodsEdit")) {
        // The client names the request by its id in "packId".
        const QString id = fields.value("packId");
        // Covers both pages and is what allows deliveryTable() to use the row without testing it.
        if (!desk.deliveryRow(id)) {
            *reply = page(404, QStringLiteral("提货信息"), QStringLiteral("<p>没有这个提货申请。</p>"));
            return true;
        }
        if (fun == QLatin1String("PickUpGoodsView")) {
            *reply = page(200, QStringLiteral("查看提货"), deliveryTable(id));
            return true;
        }
        // The stored details prefill the form, so saving it unchanged sends the same values again.
        // A date input accepts only yyyy-MM-dd as its value; a pickup date in another form would
        // show as blank.
        const KxSim_TradingDesk::DeliveryDetails details = desk.deliveryDetails(id);
        // The id travels in the hidden field "id", the name under which the PickUpGoodsUpdate
        // branch reads it.
        const QString body =
            deliveryTable(id) +
            QStringLiteral("<h2>提货详情</h2>\n<form method=\"post\" action=\"%1\" accept-charset=\"utf-8\">"
                           "<input type=\"hidden\" name=\"fun\" value=\"PickUpGoodsUpdate\">"
                           "<input type=\"hidden\" name=\"id\" value=\"%2\">%3")
                .arg(jumpPath(), esc(id), keys) +
            field(QStringLiteral("提货申请人"), "contactName", details.contactName) +
            field(QStringLiteral("联系电话"), "phone", details.phone, "tel") +
            field(QStringLiteral("提货地址"), "address", details.address) +
            field(QStringLiteral("提货日期"), "pickupDate", details.pickupDate, "date") +
            QStringLiteral("<p><button type=\"submit\">保存</button></p></form>");
        *reply = page(200, QStringLiteral("修改提货"), body);
        return true;
    }
    *reply = page(404, QStringLiteral("没有这个功能"), QString());
    // The jump path belongs to these pages, so an unknown function is answered here with 404 and
    // not handed back to the server with false.
    return true;
}
