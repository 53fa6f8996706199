#pragma once

#include <QtGlobal>

// Classes the program and the tests use from the message-centre library carry
// this mark; everything else in the library stays private to it.
#if defined(MISSIVO_LIBRARY)
#define MISSIVO_EXPORT Q_DECL_EXPORT
#else
#define MISSIVO_EXPORT Q_DECL_IMPORT
#endif
