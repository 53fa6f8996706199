#pragma once

#include <QByteArray>

// The framing of the login link, free of any link class: the session key, the
// handshake that hands it to the server, and the frame encoding
// "<" + Base64(message XOR key) + "><EOF>". The key is sent in clear by the
// handshake, so the encoding hides nothing from a listener; it is the format
// the server speaks, not a protection.
class KxLoginFrameCodec
{
public:
    static constexpr int kKeySize = 16;

    // A key made from the current time's millisecond part, as the server's
    // other clients make it.
    KxLoginFrameCodec();
    // A given key (tests); it must hold kKeySize bytes.
    explicit KxLoginFrameCodec(const QByteArray& sessionKey);

    // Seeds the process's generator with `millisecond` and draws 16 bytes,
    // each taken modulo 255 (so never 255).
    static QByteArray makeSessionKey(int millisecond);

    const QByteArray& sessionKey() const { return m_key; }

    // The clear handshake text with its "\r\n\r\n".
    QByteArray handshakeData() const;

    // Consumes the server's answer to the handshake from the front of the
    // buffer; true once it did, false while no complete answer is there.
    bool processHandshakeData(QByteArray& buffer) const;

    // One received frame (without its "\r\n\r\n") back to plain text; a text
    // that is not a frame passes unchanged.
    QByteArray decode(const QByteArray& frame) const;

    // One outgoing message to a frame.
    QByteArray encode(const QByteArray& message) const;

private:
    QByteArray xorWithKey(const QByteArray& bytes) const;

    QByteArray m_key;
};
