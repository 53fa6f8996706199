#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class Vy_TcpRequest;

// The two short exchanges of registering a new member with a mobile number,
// each one TCP request to the registration server (port 9402): the SMS code
// (command 202) and the registration itself (command 201).
//
// A request object is made per request with the helper as parent; its pointer
// is non-null while the request is in flight and the object stays a child of
// the helper after its answer. At most one request of each kind is in flight.
// Answers are read as data, never evaluated; the texts are never logged (the
// registration carries the password).
class KxQuillonUi_LoginRegisterHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kPort = 9402;
    // Answer code of 202: the number belongs to a member already.
    static constexpr int kAlreadyRegistered = 12;

    explicit KxQuillonUi_LoginRegisterHelper(QObject* parent = nullptr);
    ~KxQuillonUi_LoginRegisterHelper() override;

    // Each does nothing while a request of its kind is in flight.
    void requestCheckSum(const QString& phone);
    void requestRegister(const QString& phone, const QString& password, const QString& checksum,
                         const QString& captcha);
    // Ends the SMS-code request in flight without an answer (the page it was
    // asked for is gone).
    void cancelCheckSum();
    // The same for the registration request.
    void cancelRegister();

    // The request texts, keys in the order the server reads them, strings
    // escaped, ended by an empty line.
    static QString checkSumRequestText(const QString& phone);
    static QString registerRequestText(const QString& phone, const QString& captcha, const QString& password,
                                       const QString& checksum);
    // "rst" of an answer text, cut toward zero; -1 when the text is not a
    // JSON object or has no "rst" (a garbled answer is never a success).
    static int answerResult(const QString& answer);
    // "para"."checksum" of an answer text; empty when absent.
    static QString answerChecksum(const QString& answer);
    // The typed code followed by the checksum, read as a decimal 32-bit
    // number, is 1 modulo 97 (ISO 7064 MOD 97-10); anything unreadable fails.
    static bool codeMatches(const QString& captcha, const QString& checksum);

    Vy_TcpRequest* checkSumRequest = nullptr;
    Vy_TcpRequest* registerRequest = nullptr;
    // "checksum" of the last good SMS-code answer; null until then and again
    // from each new SMS-code request or page switch.
    QString checksum;

signals:
    void signal_CheckSumEnd(int rst);
    void signal_RegisterEnd(bool ok);

public slots:
    void slot_CheckSumEnd(QSharedPointer<QString> answer);
    void slot_RegisterEnd(QSharedPointer<QString> answer);

private:
    Vy_TcpRequest* send(const QString& text,
                        void (KxQuillonUi_LoginRegisterHelper::*onResult)(QSharedPointer<QString>));
};
