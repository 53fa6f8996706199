#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <memory>

// A scratch folder for targets that must hand their input to a file reader,
// made on first use and removed when the process ends normally: in memory
// (tmpfs) where the system has one, since a file rewritten on every execution
// would otherwise be flushed to disk each time.
inline QTemporaryDir& fuzzScratchDir()
{
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        if (QDir(shm).exists()) {
            auto inMemory = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/quillon-fuzz-XXXXXX"));
            if (inMemory->isValid())
                return inMemory;
        }
        return std::make_unique<QTemporaryDir>();
    }();
    return *dir;
}
