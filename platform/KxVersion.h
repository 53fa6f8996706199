#pragma once

// The program's version: printed by "--version", compared by the update check
// and shown by the login dialog.
inline constexpr char kQuillonVersion[] = "00.00.00.31";
