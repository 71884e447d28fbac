#pragma once
#include <cstdint>
#include <string>

#include "model/port.h"

// A listed port for tests, available and enabled unless said otherwise.
inline Port MakeNamedTestPort(uint64_t key, uint8_t direction, std::string name, bool available = true,
                              bool enabled = true)
{
    Port port;
    port.uniqueId = key;
    port.direction = direction;
    port.available = available;
    port.enabled = enabled;
    port.name = std::move(name);
    return port;
}

// The same, named "Port <key>".
inline Port MakeTestPort(uint64_t key, uint8_t direction, bool available = true, bool enabled = true)
{
    return MakeNamedTestPort(key, direction, "Port " + std::to_string(key), available, enabled);
}
