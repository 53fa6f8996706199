/*
 * Sums travel as 32 hex characters: fromAnswer judges an answer by its trimmed length alone, and
 * matches compares text, so letter case counts.
 */
#include "app/login/KxAdvertisementSum.h"

#include <QCryptographicHash>

namespace KxAdvertisementSum {

QByteArray fromAnswer(const QByteArray& answer)
{
    const QByteArray sum = answer.trimmed();
    return sum.size() == 32 ? sum : QByteArray();
}

QByteArray of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

bool matches(const QByteArray& picture, const QByteArray& expected)
{
    return !picture.isEmpty() && of(picture) == expected;
}

} // namespace KxAdvertisementSum
