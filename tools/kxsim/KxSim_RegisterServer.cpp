/*
 * Turns one buffered request text into one JSON answer line, then closes the connection. onData()
 * waits for the empty line and sends either a scripted answer or the result of answer(). Two
 * tables tie the commands together: m_sent holds the code a phone got from command 202 until
 * command 201 uses it up, and m_registered then makes both commands refuse that number.
 */
#include "tools/kxsim/KxSim_RegisterServer.h"

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxQuillon_JsonBuilder.h"

namespace {

QByteArray answerLine(int rst, const QString& checksum = QString())
{
    QString text = QStringLiteral("{\"rst\":%1").arg(rst);
    // Tests for null, not empty: without a checksum argument the line has no "para" object.
    if (!checksum.isNull())
        text += QStringLiteral(",\"para\":{\"checksum\":%1}").arg(KxQuillon_JsonBuilder::quoted(checksum));
    return (text + QStringLiteral("}\n")).toUtf8();
}

} // namespace

KxSim_RegisterServer::KxSim_RegisterServer(QObject* parent) : KxSim_TcpHarness(parent) {}

QString KxSim_RegisterServer::checksumOf(const QString& code)
{
    // For "123456": 12345600 % 97 is 22, and 98 - 22 gives "76"; 12345676 % 97 is then 1. The
    // remainder 0 to 96 gives 98 down to 2, hence the padding to two digits.
    const qint64 shifted = code.toLongLong() * 100 % 97;
    return QStringLiteral("%1").arg(98 - shifted, 2, 10, QLatin1Char('0'));
}

void KxSim_RegisterServer::setScriptedAnswer(int command, const QByteArray& bytes)
{
    m_scripted.insert(command, bytes);
}

void KxSim_RegisterServer::onData(KxSim_TcpConnection* connection)
{
    QByteArray& buffer = connection->buffer();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray text = buffer.left(end);
    // Bytes after the empty line are dropped too, since the connection closes after this one
    // request.
    buffer.clear();
    m_texts.append(text);
    const int command = KxJsonValue::int32Of(KxJsonReader::read(KxJsonReader::frameText(text)), "cmd");
    // contains() rather than a test for empty bytes, because an empty scripted entry means closing
    // without an answer.
    const QByteArray reply = m_scripted.contains(command) ? m_scripted.value(command) : answer(text);
    if (!reply.isEmpty())
        connection->write(reply);
    connection->close();
}

QByteArray KxSim_RegisterServer::answer(const QByteArray& text)
{
    using namespace KxJsonValue;
    const QVariant request = KxJsonReader::read(KxJsonReader::frameText(text));
    const QVariant para = member(request, "para");
    const QString phone = textOf(para, "phoneNumber");
    switch (int32Of(request, "cmd")) {
    case 202:
        if (m_registered.contains(phone))
            return answerLine(kAlreadyRegistered);
        m_sent.insert(phone, m_code);
        emit codeSent(phone, m_code);
        return answerLine(0, checksumOf(m_code));
    case 201: {
        if (m_registered.contains(phone))
            return answerLine(kAlreadyRegistered);
        // The server checks the code itself: the client's check only catches
        // typing errors (about one code in 97 passes it).
        const QString sent = m_sent.value(phone);
        // The isEmpty() test comes first: without it a phone that was never sent a code would
        // match an empty captcha.
        if (sent.isEmpty() || textOf(para, "captcha") != sent || textOf(para, "checksum") != checksumOf(sent))
            return answerLine(kWrongCode);
        const QString password = textOf(para, "password");
        if (password.isEmpty())
            return answerLine(kNoPassword);
        m_sent.remove(phone);
        m_registered.insert(phone);
        emit accountCreated(phone, password);
        return answerLine(0);
    }
    default:
        return answerLine(kUnknownCommand);
    }
}
