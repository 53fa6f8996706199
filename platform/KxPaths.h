#pragma once

#include <QString>

// The per-user data folder "DIRBASE": the application's local data location
// followed by "/tessary/". main() stores it as the application property
// "DIRBASE"; code running without that property (tests, tools) computes it.
namespace KxPaths {
QString computeDirBase();
QString dirBase();
// The page viewer program, built and installed beside the running program:
// looked for in the program's own folder, never in the working folder.
QString pageletProgram();
} // namespace KxPaths
