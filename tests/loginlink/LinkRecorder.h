/*
 * Records what a login link signals so that a test can compare it afterwards. After watch() is
 * called on a link, a handler per signal first runs the thread check and then appends the
 * arguments to a list. The lists keep arrival order. Tests wait on their sizes, since signals from
 * the link's own thread arrive through the event loop.
 */
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>

#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"

// Receives every signal of a login link on the thread it lives on (the GUI
// thread), as the program's receivers do, and notes whether each one arrived
// there.
class LinkRecorder : public QObject
{
public:
    QList<QSharedPointer<KxQuillon_JsonParserLogin>> results;
    // Copied from the globals while the handler runs, so a value set later than the signal shows
    // up here as the old one.
    QStringList valuesAtResult; // accountRole|pageKeyL|pageKeyM as the result's slot saw them
    QStringList newMessages;
    QList<QMap<QString, QVariant>> updates;
    QList<QPair<QString, int>> deletes;
    QStringList texts;
    QList<QPair<QString, QString>> urlKeys;
    int offGuiThread = 0;

    // Call before the link starts, or early signals are missed. The recorder is the context
    // object, so handlers run in its thread and are disconnected when it is destroyed.
    void watch(KxQuillon_LoginInterface* link)
    {
        connect(link, &KxQuillon_LoginInterface::signal_LoginEnd, this,
                [this](QSharedPointer<KxQuillon_JsonParserLogin> r) {
                    note();
                    results.append(r);
                    valuesAtResult.append(accountRole + '|' + pageKeyL + '|' + pageKeyM);
                });
        connect(link, &KxQuillon_LoginInterface::signal_NewMessage, this, [this](QString url) {
            note();
            newMessages.append(url);
        });
        connect(link, &KxQuillon_LoginInterface::signal_UpdateItemData, this,
                [this](QMap<QString, QVariant> d) {
                    note();
                    updates.append(d);
                });
        connect(link, &KxQuillon_LoginInterface::signal_DeleteItemData, this, [this](QString url, int id) {
            note();
            deletes.append({url, id});
        });
        connect(link, &KxQuillon_LoginInterface::signal_StrReceived, this, [this](QSharedPointer<QString> t) {
            note();
            texts.append(t ? *t : QStringLiteral("<null>"));
        });
        connect(link, &KxQuillon_LoginInterface::signal_UrlStr, this, [this](QString l, QString m) {
            note();
            urlKeys.append({l, m});
        });
    }

private:
    void note()
    {
        if (QThread::currentThread() != thread())
            ++offGuiThread;
    }
};
