/*
 * Remembers the chosen product by market id and code and looks it up in the pool on each request,
 * so no pointer to a dropped record is kept.
 */
#include "market/KxQuillon_FocusMerpHelper.h"

#include "market/KxQuillon_DataPool.h"

KxQuillon_FocusMerpHelper::KxQuillon_FocusMerpHelper(QObject* parent) : QObject(parent) {}

KxQuillon_FocusMerpHelper::~KxQuillon_FocusMerpHelper() = default;

void KxQuillon_FocusMerpHelper::selectMerp(KxQuillon_Merp* merp)
{
    if (!merp)
        return;
    if (merp->marketId == m_marketId && merp->code == m_code)
        return;
    // Stored before the signal, so a slot calling currentMerp() already gets the new product.
    m_marketId = merp->marketId;
    m_code = merp->code;
    emit signal_MerpSelected(merp);
}

KxQuillon_Merp* KxQuillon_FocusMerpHelper::currentMerp() const
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    if (m_marketId == -1 || !pool)
        return nullptr;
    return pool->findMerp(m_marketId, m_code);
}
