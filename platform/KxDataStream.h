#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

// Strings and byte arrays of our own data files, where a damaged file may
// claim any length. Qt makes room for a claimed length (up to 2 MB at a time)
// before it finds the file too short; these read the same values and leave the
// stream in the same state, but refuse such a length before allocating.
namespace KxDataStream {

// As `in >> value`. A length that runs past the end of the device's data:
// value null, the rest of the data consumed, status ReadPastEnd.
QDataStream& readString(QDataStream& in, QString& value);
QDataStream& readBytes(QDataStream& in, QByteArray& value);

} // namespace KxDataStream
