/*
 * Builds the two registration requests as JSON text, sends each over its own Vy_TcpRequest and
 * turns the answers into signals. A request goes through send(), which ties its answer to the
 * matching slot; the slot reads it and emits the result. The two request pointers carry the state:
 * non-null blocks a second request of that kind, and a slot ignores an answer whose sender is not
 * the stored pointer. The kept checksum has to be passed to codeMatches() and requestRegister(),
 * as neither reads the member itself.
 */
#include "app/login/KxQuillonUi_LoginRegisterHelper.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "platform/KxBuildSettings.h"
#include "platform/Vy_TcpRequest.h"

namespace {

// Both commands go out before a login, so the member is unknown (-1) and the
// session is the server's fixed pre-login one.
QString requestText(int command, const QString& para)
{
    // The para text goes in last, so a percent sign in it, as in a password "a%1b", is never taken
    // for a placeholder.
    return QStringLiteral("{\"cmd\":%1,\"UID\":-1,\"SID\":888,\"para\":{%2}}\r\n\r\n").arg(command).arg(para);
}

QString member(const char* name, const QString& value)
{
    return KxQuillon_JsonBuilder::quoted(QString::fromLatin1(name)) + QLatin1Char(':') +
           KxQuillon_JsonBuilder::quoted(value);
}

// Stops a request in flight; its end never comes.
void stopRequest(Vy_TcpRequest*& request)
{
    if (!request)
        return;
    request->stop();
    request = nullptr;
}

} // namespace

KxQuillonUi_LoginRegisterHelper::KxQuillonUi_LoginRegisterHelper(QObject* parent) : QObject(parent) {}

KxQuillonUi_LoginRegisterHelper::~KxQuillonUi_LoginRegisterHelper()
{
    cancelCheckSum();
    cancelRegister();
}

QString KxQuillonUi_LoginRegisterHelper::checkSumRequestText(const QString& phone)
{
    return requestText(202, member("phoneNumber", phone));
}

QString KxQuillonUi_LoginRegisterHelper::registerRequestText(const QString& phone, const QString& captcha,
                                                             const QString& password, const QString& checksum)
{
    return requestText(201, member("phoneNumber", phone) + QLatin1Char(',') + member("captcha", captcha) +
                                QLatin1Char(',') + member("password", password) + QLatin1Char(',') +
                                member("checksum", checksum));
}

int KxQuillonUi_LoginRegisterHelper::answerResult(const QString& answer)
{
    const QVariant value = KxJsonReader::read(answer);
    const QVariant rst = KxJsonValue::member(value, QStringLiteral("rst"));
    // Both slots take 0 as success, so a missing "rst" must be caught before the conversion to a
    // number.
    if (!rst.isValid())
        return -1;
    return KxJsonValue::toInt32(rst);
}

QString KxQuillonUi_LoginRegisterHelper::answerChecksum(const QString& answer)
{
    const QVariant para = KxJsonValue::member(KxJsonReader::read(answer), QStringLiteral("para"));
    return KxJsonValue::textOf(para, QStringLiteral("checksum"));
}

bool KxQuillonUi_LoginRegisterHelper::codeMatches(const QString& captcha, const QString& checksum)
{
    bool ok = false;
    // Captcha "1234" with checksum "82" gives 123482 = 97 * 1273 + 1 and passes. An empty text or
    // a number above 2147483647 clears ok and fails.
    const int number = (captcha + checksum).toInt(&ok, 10);
    return ok && number % 97 == 1;
}

Vy_TcpRequest* KxQuillonUi_LoginRegisterHelper::send(
    const QString& text, void (KxQuillonUi_LoginRegisterHelper::*onResult)(QSharedPointer<QString>))
{
    auto* request = new Vy_TcpRequest(this);
    request->setOneLine(true);
    connect(request, &Vy_TcpRequest::signal_Result, this, onResult);
    const KxBuildSettings::HostPort server =
        KxBuildSettings::hostAndPort(KxBuildSettings::kRegistrationHost, kPort);
    // The caller stores the returned pointer only after this call, and the slots compare against
    // it, so an answer counts only if it comes after send() has returned.
    request->request(server.host, server.port, text);
    return request;
}

void KxQuillonUi_LoginRegisterHelper::requestCheckSum(const QString& phone)
{
    if (checkSumRequest)
        return;
    checksum = QString();
    checkSumRequest = send(checkSumRequestText(phone), &KxQuillonUi_LoginRegisterHelper::slot_CheckSumEnd);
}

void KxQuillonUi_LoginRegisterHelper::requestRegister(const QString& phone, const QString& password,
                                                      const QString& checksum, const QString& captcha)
{
    if (registerRequest)
        return;
    // The text builder takes captcha before password and checksum, this method takes it last: all
    // are QString, so the compiler would not notice a swap.
    registerRequest = send(registerRequestText(phone, captcha, password, checksum),
                           &KxQuillonUi_LoginRegisterHelper::slot_RegisterEnd);
}

void KxQuillonUi_LoginRegisterHelper::cancelCheckSum()
{
    stopRequest(checkSumRequest);
}

void KxQuillonUi_LoginRegisterHelper::cancelRegister()
{
    stopRequest(registerRequest);
}

void KxQuillonUi_LoginRegisterHelper::slot_CheckSumEnd(QSharedPointer<QString> answer)
{
    // Only an answer of the request in flight counts; one of a cancelled
    // request would revive a page that was reset.
    if (sender() != checkSumRequest)
        return;
    // Cleared before the signal, so a receiver can start the next request from its handler without
    // being stopped by the in-flight check.
    checkSumRequest = nullptr;
    int rst = -1;
    if (answer) {
        rst = answerResult(*answer);
        if (rst == 0)
            checksum = answerChecksum(*answer);
    }
    emit signal_CheckSumEnd(rst);
}

void KxQuillonUi_LoginRegisterHelper::slot_RegisterEnd(QSharedPointer<QString> answer)
{
    if (sender() != registerRequest)
        return;
    registerRequest = nullptr;
    emit signal_RegisterEnd(answer && answerResult(*answer) == 0);
}
