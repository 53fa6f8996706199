#pragma once

#include <QByteArray>

// The login advertisement picture's MD5 sum: what the advertisement server
// answers for "md5.txt" and the check of a picture against it. Widget-free,
// so that it builds and runs alone (the fuzz targets feed it hostile answers).
namespace KxAdvertisementSum {

// The sum an answer names: the answer without surrounding white space when
// that is 32 characters long, else empty (no sum).
QByteArray fromAnswer(const QByteArray& answer);

// The lower-case hex MD5 sum of the bytes.
QByteArray of(const QByteArray& bytes);

// True when the picture has bytes and their sum is the expected one. A failed
// request gives no bytes, which must not pass for an empty picture.
bool matches(const QByteArray& picture, const QByteArray& expected);

} // namespace KxAdvertisementSum
