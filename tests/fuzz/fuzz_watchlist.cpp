// Any bytes as the watch-list file: reading never fails hard, and the list
// read, written and read again is the same list.
#include "market/KxQuillon_DataPool.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    const QSet<QPair<int, QString>> list = KxQuillon_DataPool::readSelfSelect(&input);

    QByteArray written;
    QBuffer output(&written);
    output.open(QIODevice::WriteOnly);
    if (!KxQuillon_DataPool::writeSelfSelect(&output, list))
        std::abort();
    output.close();
    output.open(QIODevice::ReadOnly);
    if (KxQuillon_DataPool::readSelfSelect(&output) != list)
        std::abort();
    return 0;
}
