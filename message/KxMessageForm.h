#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPushButton;

// The message centre's form. So far it takes the login link's three pushes;
// the category panels that act on them come with the message centre itself.
class KxMessageForm : public QWidget
{
    Q_OBJECT
public:
    explicit KxMessageForm(QWidget* parent = nullptr);
    ~KxMessageForm() override;

signals:
    void signal_CreateTitleBtn(QPushButton** button);

protected slots:
    // New messages in the category whose list lives at url.
    void slot_NeedNewFront(const QString& url);
    // One message's new data: "id" (a double), "md5", "title", "shortmsg", "url".
    void slot_UpdateItemData(QMap<QString, QVariant> data);
    // One message withdrawn from the category at url.
    void slot_DeleteItemData(const QString& url, int id);
};
