// The message centre's page. The pane shows the server's HTML of a message as
// rich text in a label, made inert first (nothing it names is loaded, links
// go nowhere); titles and times are plain text.
#include "message/KxMessageForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>

#include "message/ItemGetter.h"
#include "message/KxMessageContent.h"
#include "message/KxMessageNotifyHelper.h"
#include "message/KxMessageWidget.h"
#include "ui/QProgressIndicator.h"
#include "ui_KxMessageForm.h"

bool KxMessageForm::sInDbg = false;

int purgeMessageCache(const QString& dir, const QDateTime& now)
{
    int removed = 0;
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        // File systems here keep no usable creation time: a cache file is
        // written once, so its modification time stands in.
        if (file.lastModified().addDays(2) < now && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

KxMessageForm::KxMessageForm(QWidget* parent)
    : QWidget(parent), m_helper(new KxMessageNotifyHelper(this)), ui(std::make_unique<Ui::KxMessageForm>())
{
    ui->setupUi(this);
    ui->fcontent->setTextFormat(Qt::AutoText);
    ui->fcontent->setOpenExternalLinks(false);
    const QString cache = qApp->property("DIRBASE").toString() + QStringLiteral("message/");
    QDir().mkdir(cache);
    purgeMessageCache(cache, QDateTime::currentDateTime());
    ui->btn_prev->setEnabled(false);
    ui->btn_next->setEnabled(false);
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(PanelBuildDelayMs);
    connect(&m_buildTimer, &QTimer::timeout, this, &KxMessageForm::buildPanels);
    sInDbg = QCoreApplication::arguments().contains(QStringLiteral("-dbg"));
}

KxMessageForm::~KxMessageForm() = default;

QStringList KxMessageForm::classNames() const
{
    QStringList names;
    for (const tClassNode& node : m_classes)
        names.append(node.name);
    return names;
}

QList<QPushButton*> KxMessageForm::titleButtons() const
{
    QList<QPushButton*> buttons;
    for (const QPointer<QPushButton>& button : m_titleButtons)
        if (button)
            buttons.append(button);
    return buttons;
}

void KxMessageForm::clearAllPage()
{
    for (const tClassNode& node : qAsConst(m_classes))
        for (const tSettingPtr& setting : node.items)
            if (setting->panel)
                setting->panel->deleteLater();
    m_classes.clear();
    clearContent();
    m_helper->clear();
    // At once: the title bar must not show the old buttons beside the new.
    for (const QPointer<QPushButton>& button : qAsConst(m_titleButtons))
        delete button.data();
    m_titleButtons.clear();
}

void KxMessageForm::init()
{
    clearAllPage();
    QFile file(m_serverListPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<tClassNode> classes;
    if (!KxMessageServerList::read(file.readAll(), &classes))
        return;
    m_classes = classes;
    // The title buttons are on screen from the first paint; the panels are
    // not (the page is not shown after a login), so they wait for it.
    for (int i = 0; i < m_classes.size(); ++i) {
        QPushButton* button = nullptr;
        emit signal_CreateTitleBtn(&button);
        if (!button)
            continue;
        const tClassNode& node = m_classes.at(i);
        button->setProperty("ico",
                            QPixmap(QStringLiteral(":/selfconf/") + node.ico + QStringLiteral("_n.png")));
        button->setProperty("icoh",
                            QPixmap(QStringLiteral(":/selfconf/") + node.ico + QStringLiteral("_h.png")));
        button->setProperty("func", KxMessageServerList::FirstFunctionCode + i);
        button->setText(node.name);
        m_titleButtons.append(button);
    }
    if (hasPendingPanels())
        buildPanelsAfterNextPaint();
}

bool KxMessageForm::hasPendingPanels() const
{
    for (const tClassNode& node : m_classes)
        for (const tSettingPtr& setting : node.items)
            if (!setting->panel)
                return true;
    return false;
}

void KxMessageForm::buildPanels()
{
    m_buildTimer.stop();
    for (const tClassNode& node : qAsConst(m_classes)) {
        for (const tSettingPtr& setting : node.items) {
            if (setting->panel)
                continue;
            // Made inside the list that lays it out: moved there from the
            // form, the panel and its rows took the main window's style sheet
            // twice.
            auto* panel = new KxMessageWidget(setting, this, ui->list);
            setting->panel = panel;
            ui->verticalLayout_2->addWidget(panel);
        }
    }
}

// Three scroll areas polished under the main window's style sheet are most of
// a login's message work, and the login's first paints must not wait for
// them. So the build waits for the window's next paint and then for a quiet
// while after it, by which the login's burst of quotes and paints is over.
void KxMessageForm::buildPanelsAfterNextPaint()
{
    m_buildTimer.stop();
    // A window that paints nothing for as long as the build waits after a
    // paint does not hold the panels back for good.
    m_paintGate.holdUntilPainted(window(), PanelBuildDelayMs);
    m_paintGate.run([this] {
        if (hasPendingPanels())
            m_buildTimer.start();
    });
}

QList<KxMessageWidget*> KxMessageForm::panelsAt(const QString& url)
{
    buildPanels();
    // The panels of this login only: those of the last one may still wait
    // for their deletion and must not take its pushes.
    QList<KxMessageWidget*> panels;
    for (const tClassNode& node : qAsConst(m_classes))
        for (const tSettingPtr& setting : node.items)
            if (setting->panel && setting->url == url)
                panels.append(setting->panel);
    return panels;
}

void KxMessageForm::setPage(int index)
{
    buildPanels();
    for (int i = 0; i < m_classes.size(); ++i)
        for (const tSettingPtr& setting : m_classes.at(i).items)
            if (setting->panel)
                setting->panel->setVisible(i == index);
    if (index < 0 || index >= m_classes.size())
        return;
    QList<KxMessageWidget*> panels;
    QList<KxMessageWidget*> open;
    for (const tSettingPtr& setting : m_classes.at(index).items) {
        if (!setting->panel)
            continue;
        panels.append(setting->panel);
        if (!setting->panel->isCollapsed())
            open.append(setting->panel);
    }
    if (panels.isEmpty())
        return;
    (open.size() == 1 ? open.first() : panels.first())->on_mtitle_clicked();
}

void KxMessageForm::clearContent()
{
    m_current.reset();
    ui->ftitle->clear();
    ui->ftime->clear();
    ui->fcontent->clear();
    ui->line->hide();
    setNaviBtnState();
}

void KxMessageForm::updateContent(const KxMessageItemPtr& item)
{
    bool changed = false;
    if (item) {
        changed = item != m_current;
        m_current = item;
        ui->ftitle->setText(item->title + (sInDbg ? QString::number(item->id) : QString()));
        ui->ftime->setText(item->dt.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")));
    }
    if (m_current) {
        ui->line->show();
        switch (m_current->status) {
        case KxMessageItemData::Ready:
            if (changed || m_spinner) {
                setWaitingState(false);
                QString text;
                if (readMessageContent(m_current->localFile, &text))
                    ui->fcontent->setText(inertMessageText(text));
            }
            break;
        case KxMessageItemData::Failed:
            ui->fcontent->setText(QStringLiteral("文件校验错误"));
            setWaitingState(false);
            break;
        case KxMessageItemData::Downloading:
            setWaitingState(true);
            break;
        default:
            break;
        }
    }
    setNaviBtnState();
}

void setLabelWaiting(QLabel* label, QPointer<QProgressIndicator>& spinner, bool waiting)
{
    if (!waiting) {
        if (spinner)
            spinner->deleteLater();
        spinner = nullptr;
        return;
    }
    if (spinner)
        return;
    QLayout* layout = label->layout();
    if (!layout) {
        layout = new QHBoxLayout(label);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    spinner = new QProgressIndicator(label);
    spinner->setColor(Qt::black);
    layout->addWidget(spinner);
    spinner->start();
    label->clear();
}

void KxMessageForm::setWaitingState(bool waiting)
{
    setLabelWaiting(ui->fcontent, m_spinner, waiting);
}

void KxMessageForm::setNaviBtnState()
{
    KxMessageWidget* panel = m_current ? m_current->panel.data() : nullptr;
    if (!panel) {
        ui->btn_prev->setEnabled(false);
        ui->btn_next->setEnabled(false);
        return;
    }
    const ItemGetter* getter = panel->getter();
    const QMap<int, KxMessageItemPtr>& items = getter->items();
    const int id = m_current->id;
    ui->btn_prev->setEnabled(!getter->isEnd() ||
                             (items.contains(id) && !items.isEmpty() && items.firstKey() != id));
    ui->btn_next->setEnabled(items.upperBound(id) != items.end());
}

void KxMessageForm::openRowOf(const KxMessageItemPtr& record)
{
    if (record && record->row) {
        record->row->setChecked(true);
        record->row->slot_Clicked();
    }
}

void KxMessageForm::on_btn_next_clicked()
{
    KxMessageWidget* panel = m_current ? m_current->panel.data() : nullptr;
    if (panel) {
        const QMap<int, KxMessageItemPtr>& items = panel->getter()->items();
        const auto next = items.upperBound(m_current->id);
        if (next != items.end())
            openRowOf(next.value());
    }
    setNaviBtnState();
}

void KxMessageForm::on_btn_prev_clicked()
{
    KxMessageWidget* panel = m_current ? m_current->panel.data() : nullptr;
    if (panel) {
        const QMap<int, KxMessageItemPtr>& items = panel->getter()->items();
        if (!items.isEmpty() && items.firstKey() == m_current->id) {
            // The oldest loaded message: fetch an older page, keep the pane.
            panel->on_btn_new_clicked();
        } else {
            auto below = items.lowerBound(m_current->id);
            if (below != items.begin())
                openRowOf((--below).value());
        }
    }
    setNaviBtnState();
}

void KxMessageForm::slot_NeedNewFront(const QString& url)
{
    qDebug() << "KxMessageForm::slot_NeedNewFront";
    for (KxMessageWidget* panel : panelsAt(url))
        panel->getter()->requestFrontWhenFree();
}

void KxMessageForm::slot_UpdateItemData(QMap<QString, QVariant> data)
{
    qDebug() << "KxMessageForm::slot_UpdateItemData";
    const QString url = data.value(QStringLiteral("url")).toString();
    for (KxMessageWidget* panel : panelsAt(url))
        panel->getter()->updateItem(data);
}

void KxMessageForm::slot_DeleteItemData(const QString& url, int id)
{
    qDebug() << "KxMessageForm::slot_DeleteItemData";
    for (KxMessageWidget* panel : panelsAt(url)) {
        const KxMessageItemPtr record = panel->getter()->item(id);
        if (!record)
            continue;
        m_helper->removeItem(record);
        if (m_current == record)
            clearContent();
        panel->getter()->removeItem(id);
    }
}
