#pragma once

#include "net/KxAes.h"

#include <QByteArray>

// Encrypts and decrypts whole buffers with AES, block by block (ECB), with
// zero padding to the block size that decrypt does not remove.
class KxQuillon_AesCipher
{
public:
    KxQuillon_AesCipher() = default;
    ~KxQuillon_AesCipher() = default;

    // Keys of 16, 24 and 32 bytes are valid; any other length leaves the
    // context cleared. encrypt false builds the decryption schedule.
    void setKey(const QByteArray& key, bool encrypt);

    // The input cut into 16-byte blocks, the last padded with zero bytes.
    // Empty when no valid key has been set.
    QByteArray encrypt(const QByteArray& data) const;

    // The blocks decrypted, padding kept. An input whose length is not a
    // multiple of 16 is no ciphertext of ours: the result is empty.
    QByteArray decrypt(const QByteArray& data) const;

private:
    tAesContext m_context;
};
