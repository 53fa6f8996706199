#include "net/KxAes.h"
#include "net/KxQuillon_AesCipher.h"

#include <QtTest>
#include <openssl/evp.h>

class tst_Aes : public QObject
{
    Q_OBJECT
private slots:
    void fips197_data();
    void fips197();
    void sp80038a_data();
    void sp80038a();
    void badKeySizeLeavesContext();
    void againstOpenSsl_data();
    void againstOpenSsl();
    void cfbInPieces();
    void cbcInPlaceAndContinued();
    void cbcRefusesPartialBlocks();
    void base64_data();
    void base64();
    void cipherObject();
    void cipherWithoutKey();
};

static const unsigned char* u(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}
static unsigned char* u(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

void tst_Aes::fips197_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipher");
    QTest::newRow("C.1 AES-128") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")
                                 << QByteArray::fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("C.2 AES-192") << QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << QByteArray::fromHex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("C.3 AES-256") << QByteArray::fromHex(
                                        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << QByteArray::fromHex("8ea2b7ca516745bfeafc49904b496089");
}

void tst_Aes::fips197()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipher);
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    tAesContext enc, dec;
    aesSetEncryptKey(&enc, u(key), key.size() * 8);
    aesSetDecryptKey(&dec, u(key), key.size() * 8);
    QCOMPARE(enc.rounds, key.size() / 4 + 6);
    QByteArray block = plain;
    aesCryptEcb(&enc, kAesEncrypt, u(block), u(block)); // in place
    QCOMPARE(block.toHex(), cipher.toHex());
    aesCryptEcb(&dec, kAesDecrypt, u(block), u(block));
    QCOMPARE(block.toHex(), plain.toHex());
}

void tst_Aes::sp80038a_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("cipher");

    const QByteArray key128 = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray key256 =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    QTest::newRow("F.1.1 ECB-AES128") << key128 << "ecb"
                                      << QByteArray::fromHex("3ad77bb40d7a3660a89ecaf32466ef97"
                                                             "f5d3d58503b9699de785895a96fdbaaf"
                                                             "43b1cd7f598ece23881b00e3ed030688"
                                                             "7b0c785e27e8ad3f8223207104725dd4");
    QTest::newRow("F.2.1 CBC-AES128") << key128 << "cbc"
                                      << QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d"
                                                             "5086cb9b507219ee95db113a917678b2"
                                                             "73bed6b8e3c1743b7116e69e22229516"
                                                             "3ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("F.3.13 CFB128-AES128") << key128 << "cfb"
                                          << QByteArray::fromHex("3b3fd92eb72dad20333449f8e83cfb4a"
                                                                 "c8a64537a0b3a93fcde3cdad9f1ce58b"
                                                                 "26751f67a3cbb140b1808cf187a4f4df"
                                                                 "c04b05357c5d1c0eeac4c66f9ff7f2e6");
    QTest::newRow("F.1.5 ECB-AES256 block 1")
        << key256 << "ecb" << QByteArray::fromHex("f3eed1bdb5d2a03c064b5a7e3db181f8");
    QTest::newRow("F.2.5 CBC-AES256 block 1")
        << key256 << "cbc" << QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd6");
}

void tst_Aes::sp80038a()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, mode);
    QFETCH(QByteArray, cipher);
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                                 "f69f2445df4f9b17ad2b417be66c3710")
                                 .left(cipher.size());
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const int bits = key.size() * 8;
    tAesContext enc, dec;
    aesSetEncryptKey(&enc, u(key), bits);
    aesSetDecryptKey(&dec, u(key), bits);
    QByteArray out(plain.size(), '\0'), back(plain.size(), '\0');
    QByteArray ivEnc = iv, ivDec = iv;
    if (mode == "ecb") {
        for (int at = 0; at < plain.size(); at += 16) {
            aesCryptEcb(&enc, kAesEncrypt, u(plain) + at, u(out) + at);
            aesCryptEcb(&dec, kAesDecrypt, u(out) + at, u(back) + at);
        }
    } else if (mode == "cbc") {
        QCOMPARE(aesCryptCbc(&enc, kAesEncrypt, plain.size(), u(ivEnc), u(plain), u(out)), 0);
        QCOMPARE(aesCryptCbc(&dec, kAesDecrypt, out.size(), u(ivDec), u(out), u(back)), 0);
        QCOMPARE(ivEnc.toHex(), cipher.right(16).toHex());
    } else {
        int offEnc = 0, offDec = 0;
        aesCryptCfb128(&enc, kAesEncrypt, plain.size(), &offEnc, u(ivEnc), u(plain), u(out));
        aesCryptCfb128(&enc, kAesDecrypt, out.size(), &offDec, u(ivDec), u(out), u(back));
    }
    QCOMPARE(out.toHex(), cipher.toHex());
    QCOMPARE(back.toHex(), plain.toHex());
}

void tst_Aes::badKeySizeLeavesContext()
{
    const QByteArray key(32, 'k');
    for (int bits : {0, 64, 100, 127, 129, 255, 512, -128}) {
        tAesContext context;
        context.rounds = 77;
        context.roundKeys[5] = 0xdeadbeef;
        aesSetEncryptKey(&context, u(key), bits);
        aesSetDecryptKey(&context, u(key), bits);
        QCOMPARE(context.rounds, 77);
        QCOMPARE(context.roundKeys[5], 0xdeadbeefu);
        QCOMPARE(context.roundKeys[4], 0u);
    }
}

static QByteArray openSsl(const EVP_CIPHER* cipher, bool encrypt, const QByteArray& key, const QByteArray& iv,
                          const QByteArray& input)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(input.size() + 32, '\0');
    int n = 0, tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, u(key), iv.isEmpty() ? nullptr : u(iv), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, u(out), &n, u(input), input.size());
    EVP_CipherFinal_ex(ctx, u(out) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + tail);
    return out;
}

void tst_Aes::againstOpenSsl_data()
{
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<QString>("mode");
    for (int keyBytes : {16, 24, 32}) {
        for (const char* mode : {"ecb", "cbc", "cfb"})
            QTest::addRow("AES-%d-%s", keyBytes * 8, mode) << keyBytes << QString(mode);
    }
}

// Random keys, ivs and texts (fixed seed, so a failure repeats) through our
// code and through OpenSSL.
void tst_Aes::againstOpenSsl()
{
    QFETCH(int, keyBytes);
    QFETCH(QString, mode);
    QRandomGenerator random(quint32(keyBytes * 31 + mode.size() + mode.at(1).unicode()));
    auto bytes = [&](int n) {
        QByteArray b(n, '\0');
        for (char& c : b)
            c = char(random.bounded(256));
        return b;
    };
    for (int round = 0; round < 50; ++round) {
        const QByteArray key = bytes(keyBytes);
        const QByteArray iv = bytes(16);
        const int blocks = random.bounded(1, 9);
        const QByteArray plain = bytes(mode == "cfb" ? random.bounded(1, 130) : blocks * 16);
        tAesContext enc, dec;
        aesSetEncryptKey(&enc, u(key), keyBytes * 8);
        aesSetDecryptKey(&dec, u(key), keyBytes * 8);
        QByteArray ours(plain.size(), '\0'), back(plain.size(), '\0');
        QByteArray expected;
        const EVP_CIPHER* cipher = nullptr;
        if (mode == "ecb") {
            cipher = keyBytes == 16   ? EVP_aes_128_ecb()
                     : keyBytes == 24 ? EVP_aes_192_ecb()
                                      : EVP_aes_256_ecb();
            for (int at = 0; at < plain.size(); at += 16) {
                aesCryptEcb(&enc, kAesEncrypt, u(plain) + at, u(ours) + at);
                aesCryptEcb(&dec, kAesDecrypt, u(ours) + at, u(back) + at);
            }
            expected = openSsl(cipher, true, key, QByteArray(), plain);
        } else if (mode == "cbc") {
            cipher = keyBytes == 16   ? EVP_aes_128_cbc()
                     : keyBytes == 24 ? EVP_aes_192_cbc()
                                      : EVP_aes_256_cbc();
            QByteArray ivEnc = iv, ivDec = iv;
            aesCryptCbc(&enc, kAesEncrypt, plain.size(), u(ivEnc), u(plain), u(ours));
            aesCryptCbc(&dec, kAesDecrypt, ours.size(), u(ivDec), u(ours), u(back));
            expected = openSsl(cipher, true, key, iv, plain);
        } else {
            cipher = keyBytes == 16   ? EVP_aes_128_cfb128()
                     : keyBytes == 24 ? EVP_aes_192_cfb128()
                                      : EVP_aes_256_cfb128();
            QByteArray ivEnc = iv, ivDec = iv;
            int offEnc = 0, offDec = 0;
            aesCryptCfb128(&enc, kAesEncrypt, plain.size(), &offEnc, u(ivEnc), u(plain), u(ours));
            aesCryptCfb128(&enc, kAesDecrypt, ours.size(), &offDec, u(ivDec), u(ours), u(back));
            expected = openSsl(cipher, true, key, iv, plain);
        }
        QCOMPARE(ours.toHex(), expected.toHex());
        QCOMPARE(back.toHex(), plain.toHex());
        QCOMPARE(openSsl(cipher, false, key, iv, ours).toHex(), plain.toHex());
    }
}

void tst_Aes::cfbInPieces()
{
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    QByteArray plain(40, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 7 + 1);
    tAesContext enc;
    aesSetEncryptKey(&enc, u(key), 128);

    QByteArray whole(40, '\0'), ivWhole = iv;
    int offWhole = 0;
    aesCryptCfb128(&enc, kAesEncrypt, 40, &offWhole, u(ivWhole), u(plain), u(whole));

    for (int direction : {int(kAesEncrypt), int(kAesDecrypt)}) {
        const QByteArray& input = direction == kAesEncrypt ? plain : whole;
        const QByteArray& expected = direction == kAesEncrypt ? whole : plain;
        QByteArray pieces(40, '\0'), ivPieces = iv;
        int off = 0, at = 0;
        for (int piece : {7, 16, 17}) {
            aesCryptCfb128(&enc, direction, piece, &off, u(ivPieces), u(input) + at, u(pieces) + at);
            at += piece;
        }
        QCOMPARE(pieces.toHex(), expected.toHex());
        QCOMPARE(off, offWhole);
        QCOMPARE(ivPieces.toHex(), ivWhole.toHex());
    }
    QCOMPARE(offWhole, 8);
}

void tst_Aes::cbcInPlaceAndContinued()
{
    const QByteArray key(16, '\x11');
    const QByteArray iv(16, '\x22');
    QByteArray plain(64, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i);
    tAesContext enc, dec;
    aesSetEncryptKey(&enc, u(key), 128);
    aesSetDecryptKey(&dec, u(key), 128);

    QByteArray whole(64, '\0'), ivWhole = iv;
    aesCryptCbc(&enc, kAesEncrypt, 64, u(ivWhole), u(plain), u(whole));
    // Two calls continue one stream through the iv.
    QByteArray halves(64, '\0'), ivHalves = iv;
    aesCryptCbc(&enc, kAesEncrypt, 32, u(ivHalves), u(plain), u(halves));
    aesCryptCbc(&enc, kAesEncrypt, 32, u(ivHalves), u(plain) + 32, u(halves) + 32);
    QCOMPARE(halves.toHex(), whole.toHex());
    // Decrypting in place.
    QByteArray buffer = whole, ivDec = iv;
    aesCryptCbc(&dec, kAesDecrypt, 64, u(ivDec), u(buffer), u(buffer));
    QCOMPARE(buffer.toHex(), plain.toHex());
    QCOMPARE(ivDec.toHex(), whole.right(16).toHex());
}

void tst_Aes::cbcRefusesPartialBlocks()
{
    tAesContext enc;
    const QByteArray key(16, 'k');
    aesSetEncryptKey(&enc, u(key), 128);
    QByteArray iv(16, '\0');
    const QByteArray input(17, 'a');
    QByteArray output(17, 'z');
    QCOMPARE(aesCryptCbc(&enc, kAesEncrypt, 17, u(iv), u(input), u(output)), -1);
    QCOMPARE(aesCryptCbc(&enc, kAesEncrypt, -16, u(iv), u(input), u(output)), -1);
    QCOMPARE(output, QByteArray(17, 'z'));
    QCOMPARE(iv, QByteArray(16, '\0'));
}

void tst_Aes::base64_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("two bytes") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("three bytes") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("RFC 4648 foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    QTest::newRow("high bytes") << QByteArray::fromHex("fbff") << QByteArray("+/8=");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("every byte") << all << all.toBase64();
}

void tst_Aes::base64()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const int room = 4 * ((input.size() + 2) / 3);
    QByteArray out(room + 1, '#'); // one guard byte: nothing is written past the room
    QCOMPARE(base64Encode(u(input), input.size(), out.data()), expected.size());
    QCOMPARE(out.left(room), expected);
    QCOMPARE(out.at(room), '#');
    QCOMPARE(base64Encode(u(input), -1, out.data()), 0);
}

void tst_Aes::cipherObject()
{
    const QByteArray key =
        QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    KxQuillon_AesCipher enc, dec;
    enc.setKey(key, true);
    dec.setKey(key, false);
    QCOMPARE(enc.encrypt(QByteArray::fromHex("00112233445566778899aabbccddeeff")).toHex(),
             QByteArray("8ea2b7ca516745bfeafc49904b496089"));

    const QByteArray seventeen("seventeen bytes!!");
    const QByteArray cipher = enc.encrypt(seventeen);
    QCOMPARE(cipher.size(), 32);
    QCOMPARE(dec.decrypt(cipher), seventeen + QByteArray(15, '\0'));
    QCOMPARE(enc.encrypt(QByteArray()), QByteArray());
    QCOMPARE(enc.encrypt(QByteArray(16, 'a')).size(), 16);
    QCOMPARE(dec.decrypt(cipher.left(31)), QByteArray()); // not whole blocks
    QCOMPARE(openSsl(EVP_aes_256_ecb(), false, key, QByteArray(), cipher), seventeen + QByteArray(15, '\0'));
}

void tst_Aes::cipherWithoutKey()
{
    KxQuillon_AesCipher cipher;
    QCOMPARE(cipher.encrypt("secret"), QByteArray());
    cipher.setKey(QByteArray(16, 'k'), true);
    QCOMPARE(cipher.encrypt("secret").size(), 16);
    cipher.setKey(QByteArray(20, 'k'), true); // a bad key clears the old one
    QCOMPARE(cipher.encrypt("secret"), QByteArray());
    QCOMPARE(cipher.decrypt(QByteArray(16, 'x')), QByteArray());
}

QTEST_GUILESS_MAIN(tst_Aes)
#include "tst_aes.moc"
