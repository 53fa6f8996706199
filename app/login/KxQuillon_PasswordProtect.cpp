/*
 * Seals a password into a blob and opens it again. Both directions read the secret from the key
 * file, mix in the machine id and derive one key for encryption and one for the tag; no key is
 * kept between calls. protect() makes the key file when it finds no usable one, unprotect() never
 * does, and it checks the tag before it decrypts anything.
 */
#include "app/login/KxQuillon_PasswordProtect.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSysInfo>
#include <cstring>

#include "net/KxAes.h"
#include "platform/KxPaths.h"

namespace {

constexpr int kKeySize = 32;
constexpr int kIvSize = 16;
constexpr int kTagSize = 32;
// Blob layout: version byte, IV, cipher text, tag over everything before it
// and the user name. Version 2: AES-256 in CFB-128 mode, HMAC-SHA256 tag.
constexpr char kVersionAesCfb = 2;

// Key first here, while hash() takes the message first.
QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray machineId()
{
    QByteArray id = QSysInfo::machineUniqueId();
    // With the host name as the id, renaming the computer changes the derived keys and earlier
    // blobs are refused.
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    return id;
}

struct Keys
{
    QByteArray enc;
    QByteArray mac;
};

Keys deriveKeys(const QByteArray& secret)
{
    // The three label texts are part of the stored format: changing one gives other keys, and
    // existing blobs no longer open. Each derived key is 32 bytes, the AES-256 key size.
    const QByteArray bound = hmac(secret, QByteArray("quillon saved passwords:") + machineId());
    return {hmac(bound, "enc"), hmac(bound, "mac")};
}

QByteArray readKey(const QString& keyFile)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte more is asked for than a key holds, so a 33-byte file is refused like a 31-byte one
    // instead of being cut to size.
    const QByteArray key = file.read(kKeySize + 1);
    return key.size() == kKeySize ? key : QByteArray();
}

QByteArray makeKey(const QString& keyFile)
{
    QByteArray key(kKeySize, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + kKeySize));
    QSaveFile file(keyFile);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    // Owner only, before a single key byte is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QByteArray();
    // The new key counts only once commit() has put the file in place; a blob sealed with a key
    // that was not stored could never be opened.
    if (file.write(key) != kKeySize || !file.commit())
        return QByteArray();
    return key;
}

QByteArray aesCfb(const QByteArray& key, const QByteArray& iv, const QByteArray& input, int direction)
{
    tAesContext context;
    // CFB runs the block cipher forward both ways, so decryption needs the encryption key schedule
    // too. The output is as long as the input, without padding.
    aesSetEncryptKey(&context, reinterpret_cast<const unsigned char*>(key.constData()), 256);
    unsigned char ivBytes[kIvSize];
    memcpy(ivBytes, iv.constData(), kIvSize);
    int offset = 0;
    QByteArray output(input.size(), '\0');
    aesCryptCfb128(&context, direction, input.size(), &offset, ivBytes,
                   reinterpret_cast<const unsigned char*>(input.constData()),
                   reinterpret_cast<unsigned char*>(output.data()));
    return output;
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are collected over the whole length, so the time taken does not show where the
    // first one lies.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

namespace KxPasswordProtect {

QString defaultKeyFile()
{
    return KxPaths::dirBase() + "userdata.key";
}

QByteArray protect(const QString& user, const QString& password, const QString& keyFile)
{
    if (password.isEmpty())
        return QByteArray();
    QByteArray secret = readKey(keyFile);
    if (secret.isEmpty())
        secret = makeKey(keyFile);
    if (secret.isEmpty())
        return QByteArray();
    const Keys keys = deriveKeys(secret);
    // A fresh IV per call makes equal passwords give different blobs.
    QByteArray iv(kIvSize, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(iv.data()),
                                         reinterpret_cast<quint32*>(iv.data() + kIvSize));
    const QByteArray plain = password.toUtf8();
    QByteArray blob(1, kVersionAesCfb);
    blob += iv;
    blob += aesCfb(keys.enc, iv, plain, kAesEncrypt);
    blob += hmac(keys.mac, blob + user.toUtf8());
    return blob;
}

bool unprotect(const QString& user, const QByteArray& blob, const QString& keyFile, QString* password)
{
    password->clear();
    if (blob.isEmpty())
        return true;
    // At least 1 + 16 + 32 = 49 bytes, so the cuts below stay inside the blob; an 8-byte password
    // makes 57.
    if (blob.size() < 1 + kIvSize + kTagSize || blob[0] != kVersionAesCfb)
        return false;
    const QByteArray secret = readKey(keyFile);
    if (secret.isEmpty())
        return false;
    const Keys keys = deriveKeys(secret);
    const QByteArray sealed = blob.left(blob.size() - kTagSize);
    if (!equalInConstantTime(hmac(keys.mac, sealed + user.toUtf8()), blob.right(kTagSize)))
        return false;
    const QByteArray iv = sealed.mid(1, kIvSize);
    const QByteArray cipher = sealed.mid(1 + kIvSize);
    // With its length: a password read from an older clear file may hold a
    // NUL character, and the whole of it was sealed.
    const QByteArray plain = aesCfb(keys.enc, iv, cipher, kAesDecrypt);
    *password = QString::fromUtf8(plain.constData(), plain.size());
    return true;
}

} // namespace KxPasswordProtect
