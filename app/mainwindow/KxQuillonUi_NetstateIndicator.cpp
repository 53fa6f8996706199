#include "app/mainwindow/KxQuillonUi_NetstateIndicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVector>

QPointer<KxQuillonUi_NetstateIndicator::TooltipDialog> KxQuillonUi_NetstateIndicator::s_currentTooltip;

namespace {

// Loaded at the first paint of any lamp and kept: the index is the state.
// Images rather than pixmaps, so that they may outlive the application object.
const QVector<QImage>& statePictures()
{
    static const QVector<QImage> pictures{
        QImage(QStringLiteral(":/res/ns_notconnected.png")),
        QImage(QStringLiteral(":/res/ns_connected.png")),
        QImage(QStringLiteral(":/res/ns_waiting.png")),
        QImage(QStringLiteral(":/res/ns_reconnecting.png")),
    };
    return pictures;
}

} // namespace

KxQuillonUi_NetstateIndicator::TooltipDialog::TooltipDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setBaseSize(200, 100);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    outer->addWidget(content);

    auto* inner = new QHBoxLayout(content);
    inner->setContentsMargins(10, 6, 10, 10);
    m_label = new QLabel(content);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFocusPolicy(Qt::NoFocus);
    // State words come from us, never from the server.
    m_label->setTextFormat(Qt::PlainText);
    inner->addWidget(m_label);

    content->setStyleSheet(QString::fromUtf8(
        "#content{border-image: url(:/res/tooltip.png);border-width: 6px 6px 10px 18px;padding-top: "
        "-6px;padding-right: -6px;padding-bottom: -10px;padding-left: -18px;border-radius: 0px;font: 12px "
        "\"微软雅黑\";}QLabel{color: white;}"));
    show();
}

void KxQuillonUi_NetstateIndicator::TooltipDialog::setText(const QString& text)
{
    m_label->setText(text);
}

QString KxQuillonUi_NetstateIndicator::TooltipDialog::text() const
{
    return m_label->text();
}

KxQuillonUi_NetstateIndicator::KxQuillonUi_NetstateIndicator(QWidget* parent) : QWidget(parent) {}

KxQuillonUi_NetstateIndicator::TooltipDialog* KxQuillonUi_NetstateIndicator::currentTooltip()
{
    return s_currentTooltip.data();
}

void KxQuillonUi_NetstateIndicator::bindLink(const QString& prefix, QObject* link)
{
    m_prefix = prefix;
    setTipText(prefix);
    m_state = NotConnected;
    if (!link)
        return;
    // Automatic connections: the link object lives here but emits from its
    // own thread, so these arrive queued.
    connect(link, SIGNAL(signal_NetStateChanged(int)), this, SLOT(slot_NetStateChange(int)));
    connect(link, SIGNAL(signal_Reconnect()), this, SLOT(slot_Reconnect()));
    connect(link, SIGNAL(signal_ReconnectTimer(int)), this, SLOT(slot_ReconnectTimer(int)));
}

void KxQuillonUi_NetstateIndicator::setTipText(const QString& text)
{
    // An open bubble follows a running countdown.
    if (s_currentTooltip && s_currentTooltip->parent() == this)
        s_currentTooltip->setText(text);
    setToolTip(text);
}

void KxQuillonUi_NetstateIndicator::setState(int state, const QString& words)
{
    m_state = state;
    setTipText(m_prefix + words);
    update();
}

void KxQuillonUi_NetstateIndicator::slot_NetStateChange(int state)
{
    if (state == Connected)
        setState(Connected, QStringLiteral("已连接"));
    else
        setState(NotConnected, QStringLiteral("已断开"));
}

void KxQuillonUi_NetstateIndicator::slot_ReconnectTimer(int seconds)
{
    setState(Waiting, QStringLiteral("正在等待重新连接(%1)").arg(seconds));
}

void KxQuillonUi_NetstateIndicator::slot_Reconnect()
{
    setState(Reconnecting, QStringLiteral("正在重新连接"));
}

bool KxQuillonUi_NetstateIndicator::event(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        if (s_currentTooltip && s_currentTooltip->parent() == this) {
            s_currentTooltip->deleteLater();
            s_currentTooltip = nullptr;
        }
    } else if (event->type() == QEvent::ToolTip) {
        if (s_currentTooltip)
            s_currentTooltip->deleteLater();
        auto* tip = new TooltipDialog(this);
        s_currentTooltip = tip;
        const QPoint centre = mapToGlobal(QPoint((width() - 1) / 2, (height() - 1) / 2));
        // Centred above the lamp, the bubble's tail on the lamp's upper edge.
        tip->move(centre.x() - tip->width() / 2, centre.y() - tip->height() - height() / 2);
        tip->setText(toolTip());
        return true;
    }
    return QWidget::event(event);
}

void KxQuillonUi_NetstateIndicator::paintEvent(QPaintEvent*)
{
    const QVector<QImage>& pictures = statePictures();
    const QImage& picture = pictures.at(qBound(0, m_state, int(pictures.size()) - 1));
    QPainter painter(this);
    painter.drawImage(QRect(0, 0, width(), height()), picture, picture.rect());
}
