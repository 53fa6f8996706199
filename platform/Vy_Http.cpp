/*
 * Passes the stop flag on; the base class does all the request work.
 */
#include "platform/Vy_Http.h"

Vy_Http::Vy_Http(const std::atomic<bool>* stopFlag) : Vy_HttpInterface(stopFlag) {}

Vy_Http::~Vy_Http() = default;
