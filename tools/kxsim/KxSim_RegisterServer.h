#pragma once

#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The local exchange's registration server: one short exchange per
// connection. The client sends one JSON text ended by an empty line; the
// server answers one line and closes.
//
// Command 202 (SMS code) "sends" the scripted code to the phone (signal
// codeSent; the program prints it) and answers its MOD 97-10 checksum, so the
// client can check the typed code; a number that is registered already gets
// rst 12. Command 201 creates the account when the number is free and the
// code is the one sent to it with its checksum (rst 3 else), and reports the
// new account (signal accountCreated) so the login server can add it.
// Faults: a scripted raw answer per command, or no answer at all.
class KxSim_RegisterServer : public KxSim_TcpHarness
{
    Q_OBJECT
public:
    static constexpr int kWrongCode = 3;
    static constexpr int kNoPassword = 4;
    static constexpr int kAlreadyRegistered = 12;
    static constexpr int kUnknownCommand = 99;

    explicit KxSim_RegisterServer(QObject* parent = nullptr);

    // The six-digit code every SMS carries ("123456" unless set).
    void setCode(const QString& code) { m_code = code; }
    QString code() const { return m_code; }
    // The two digits that make code followed by them 1 modulo 97.
    static QString checksumOf(const QString& code);

    void addRegistered(const QString& phone) { m_registered.insert(phone); }
    bool isRegistered(const QString& phone) const { return m_registered.contains(phone); }

    // The command is answered with exactly these bytes (then closed) instead
    // of its own answer; an empty array closes without answering.
    void setScriptedAnswer(int command, const QByteArray& bytes);
    void clearScriptedAnswers() { m_scripted.clear(); }

    // Every request text received, without its terminating empty line.
    QList<QByteArray> requestTexts() const { return m_texts; }

signals:
    void codeSent(const QString& phone, const QString& code);
    void accountCreated(const QString& phone, const QString& password);

protected:
    void onData(KxSim_TcpConnection* connection) override;

private:
    QByteArray answer(const QByteArray& text);

    QString m_code = QStringLiteral("123456");
    QSet<QString> m_registered;
    QHash<QString, QString> m_sent; // phone -> code sent to it
    QHash<int, QByteArray> m_scripted;
    QList<QByteArray> m_texts;
};
