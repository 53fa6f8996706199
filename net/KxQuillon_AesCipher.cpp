/*
 * Runs whole buffers through AES in 16-byte blocks, using one key schedule kept in m_context.
 * setKey must come first, and its direction must match the call that follows, because the schedule
 * is built for either encryption or decryption.
 */
#include "net/KxQuillon_AesCipher.h"

#include <QDebug>
#include <cstring>

void KxQuillon_AesCipher::setKey(const QByteArray& key, bool encrypt)
{
    qDebug() << "cipher key length" << key.size();
    // Clearing first keeps a refused key from leaving the previous key's schedule in use.
    m_context = tAesContext();
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (encrypt)
        aesSetEncryptKey(&m_context, bytes, key.size() * 8);
    else
        aesSetDecryptKey(&m_context, bytes, key.size() * 8);
}

QByteArray KxQuillon_AesCipher::encrypt(const QByteArray& data) const
{
    // Without a valid key the rounds would be skipped and the "ciphertext"
    // would all but show the clear text: nothing comes out instead.
    if (m_context.rounds == 0)
        return QByteArray();
    // Rounds up to whole blocks: 17 bytes give 32, while 16 stay 16 with no extra block.
    QByteArray out((data.size() + 15) / 16 * 16, '\0');
    unsigned char block[16];
    for (int at = 0; at < data.size(); at += 16) {
        // Without this, a short last block would end in bytes of the block before it.
        std::memset(block, 0, sizeof block);
        std::memcpy(block, data.constData() + at, size_t(qMin(16, data.size() - at)));
        aesCryptEcb(&m_context, kAesEncrypt, block, reinterpret_cast<unsigned char*>(out.data()) + at);
    }
    return out;
}

QByteArray KxQuillon_AesCipher::decrypt(const QByteArray& data) const
{
    if (data.size() % 16 != 0 || m_context.rounds == 0)
        return QByteArray();
    QByteArray out(data.size(), '\0');
    for (int at = 0; at < data.size(); at += 16)
        aesCryptEcb(&m_context, kAesDecrypt, reinterpret_cast<const unsigned char*>(data.constData()) + at,
                    reinterpret_cast<unsigned char*>(out.data()) + at);
    return out;
}
