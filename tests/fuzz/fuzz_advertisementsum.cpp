// Received bytes as the advertisement server's "md5.txt" answer and, after
// the first zero byte, as the picture: a sum is 32 characters without
// surrounding white space or nothing; a picture matches only a sum of its own
// bytes; the sum of any bytes, framed in white space as a server may send it,
// reads back as itself.
#include "app/login/KxAdvertisementSum.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int split = bytes.indexOf('\0');
    const QByteArray answer = split < 0 ? bytes : bytes.left(split);
    const QByteArray picture = split < 0 ? QByteArray() : bytes.mid(split + 1);

    const QByteArray sum = KxAdvertisementSum::fromAnswer(answer);
    if (!sum.isEmpty() && (sum.size() != 32 || sum != sum.trimmed()))
        std::abort();
    if (KxAdvertisementSum::matches(picture, sum) &&
        (picture.isEmpty() || KxAdvertisementSum::of(picture) != sum))
        std::abort();

    const QByteArray own = KxAdvertisementSum::of(picture);
    if (KxAdvertisementSum::fromAnswer(" \t" + own + "\r\n") != own)
        std::abort();
    if (KxAdvertisementSum::matches(picture, own) == picture.isEmpty())
        std::abort();
    return 0;
}
