#pragma once

#include <QByteArray>
#include <QObject>

// Pluggable framing of a long link (Vy_LongLinkInterface::setEncodeHelper).
//
// Threading: the link calls all four hooks on its own thread (the connection
// loop), never on the GUI thread; an encoder is configured before the link
// starts and only read afterwards, so the hooks need no lock as long as they
// build their results from constant state.
//
// The base class is the identity: no handshake, handshake done at once,
// frames passed through unchanged.
class Vy_EncodeHelper : public QObject
{
    Q_OBJECT
public:
    explicit Vy_EncodeHelper(QObject* parent = nullptr);
    ~Vy_EncodeHelper() override;

    // Sent in clear as the very first bytes of every connection, before the
    // link's first message. Empty: nothing is sent.
    virtual QByteArray handshakeData();

    // Called with the bytes received so far on a new connection until it
    // returns true. It removes from the front of the buffer what it used;
    // whatever is left after the call that returns true goes on to the link's
    // processData. Returning false without consuming anything means "wait for
    // more bytes".
    virtual bool processHandshakeData(QByteArray& buffer);

    // One received frame back to plain bytes. The link itself never calls it:
    // received frames reach processData still encoded, and the link's frame
    // consumer decodes each frame it cuts out.
    virtual QByteArray decode(const QByteArray& frame);

    // Applied by the link to every outgoing message (the first message and
    // each sendRequest), not to the handshake or the heartbeat.
    virtual QByteArray encode(const QByteArray& message);
};
