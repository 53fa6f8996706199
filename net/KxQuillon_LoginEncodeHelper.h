#pragma once

#include "net/KxLoginFrameCodec.h"
#include "platform/Vy_EncodeHelper.h"

// The frame encoder of the login link. Made by the link in its constructor
// with the link as parent; one session key per link, handed over again in the
// handshake of every reconnection. The key is never written to a log.
class KxQuillon_LoginEncodeHelper : public Vy_EncodeHelper
{
    Q_OBJECT
public:
    explicit KxQuillon_LoginEncodeHelper(QObject* parent = nullptr);

    QByteArray handshakeData() override;
    bool processHandshakeData(QByteArray& buffer) override;
    QByteArray decode(const QByteArray& frame) override;
    QByteArray encode(const QByteArray& message) override;

    // The framing itself, for callers that work without a link (tests).
    const KxLoginFrameCodec& codec() const { return m_codec; }

private:
    // Made once and only read afterwards, so the hooks may run on the link's
    // thread without a lock.
    const KxLoginFrameCodec m_codec;
};
