#pragma once

#include <QObject>
#include <QString>

#include "platform/Singleton.h"

class KxQuillon_Merp;

// Which product the user is looking at. Keeps the (market id, code) pair, not
// the record: records are replaced at every login, the pair resolves again
// when the new login lists the same product.
class KxQuillon_FocusMerpHelper : public QObject, public Singleton<KxQuillon_FocusMerpHelper>
{
    Q_OBJECT
public:
    explicit KxQuillon_FocusMerpHelper(QObject* parent = nullptr);
    ~KxQuillon_FocusMerpHelper() override;

    void selectMerp(KxQuillon_Merp* merp);
    KxQuillon_Merp* currentMerp() const;

    int marketId() const { return m_marketId; }
    QString code() const { return m_code; }

signals:
    // The record is valid for the delivery only.
    void signal_MerpSelected(void* merp);

private:
    int m_marketId = -1;
    QString m_code;
};
