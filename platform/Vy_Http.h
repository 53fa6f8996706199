#pragma once

#include "platform/Vy_HttpInterface.h"

// The plain HTTP client the program uses: one object per request, built with
// the address of its owner's stop flag.
class Vy_Http : public Vy_HttpInterface
{
public:
    explicit Vy_Http(const std::atomic<bool>* stopFlag);
    ~Vy_Http() override;
};
