#pragma once

#include <QString>

class QWidget;

// Texts and boxes shared by the money panels (storage fee, trading fund, bank
// transfers).
namespace KxMoneyPanelTexts {

inline QString boxTitle()
{
    return QStringLiteral("Tessary邮票钱币");
}
inline QString loadFailed()
{
    return QStringLiteral("获取数据失败");
}
inline QString done()
{
    return QStringLiteral("操作成功");
}
inline QString failed()
{
    return QStringLiteral("操作失败");
}
inline QString zeroAmount()
{
    return QStringLiteral("金额不能为0");
}
inline QString badAmount()
{
    return QStringLiteral("请输入正确的金额：最多两位小数的正数。");
}
inline QString notSent()
{
    return QStringLiteral("未连接交易服务器，请求未发送。");
}

// An information box with one OK button, waited for.
void inform(QWidget* parent, const QString& text, const QString& title = boxTitle());

} // namespace KxMoneyPanelTexts
