#pragma once

#include <cstdint>

// The AES block cipher (FIPS-197) with the ECB, CBC and CFB-128 modes of
// NIST SP 800-38A, and a Base64 encoder (RFC 4648). Our own code with its
// tables stored in the program; nothing here depends on a crypto library.
//
// Direction arguments: 1 encrypts, 0 decrypts (any non-zero value counts as 1).

// The expanded key of one direction. Bytes are packed into the words
// little-endian (byte 0 of a word is its lowest byte).
struct tAesContext
{
    int rounds = 0; // 10, 12 or 14 for keys of 128, 192 or 256 bits
    uint32_t roundKeys[68] = {};
};

enum { kAesDecrypt = 0, kAesEncrypt = 1 };

// keyBits 128, 192 or 256; any other value leaves the context as it was.
void aesSetEncryptKey(tAesContext* context, const unsigned char* key, int keyBits);
// The schedule of the equivalent inverse cipher, for the same key sizes.
void aesSetDecryptKey(tAesContext* context, const unsigned char* key, int keyBits);

// One 16-byte block; input and output may be the same buffer. The context must
// have been built for the same direction.
void aesCryptEcb(const tAesContext* context, int direction, const unsigned char input[16],
                 unsigned char output[16]);

// CBC over length bytes; the iv becomes the last ciphertext block, so
// consecutive calls continue one stream. A length that is negative or not a
// multiple of 16 returns -1 and touches nothing; 0 on success.
int aesCryptCbc(const tAesContext* context, int direction, int length, unsigned char iv[16],
                const unsigned char* input, unsigned char* output);

// CFB with 128-bit feedback, byte by byte; *ivOffset (0..15) and iv carry the
// position between calls, so a stream may be processed in pieces. The block
// cipher always encrypts here: pass an encryption context for both directions.
void aesCryptCfb128(const tAesContext* context, int direction, int length, int* ivOffset,
                    unsigned char iv[16], const unsigned char* input, unsigned char* output);

// Writes 4 characters for every 3 input bytes, the last group padded with "=",
// and returns the number written (0 for length 0 or less); no NUL is added.
// output must hold 4 * ((length + 2) / 3) characters.
int base64Encode(const unsigned char* input, int length, char* output);
