#include "message/KxMessageForm.h"

#include <QDebug>

KxMessageForm::KxMessageForm(QWidget* parent) : QWidget(parent) {}

KxMessageForm::~KxMessageForm() = default;

void KxMessageForm::slot_NeedNewFront(const QString&)
{
    qDebug() << "KxMessageForm::slot_NeedNewFront";
}

void KxMessageForm::slot_UpdateItemData(QMap<QString, QVariant>)
{
    qDebug() << "KxMessageForm::slot_UpdateItemData";
}

void KxMessageForm::slot_DeleteItemData(const QString&, int)
{
    qDebug() << "KxMessageForm::slot_DeleteItemData";
}
