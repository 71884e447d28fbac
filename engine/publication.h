#pragma once
#include <cstdint>

// UI thread: hands an immutable copy of the routes document's routes to the
// worker and records `documentHash` as the published hash.
void PublishRoutes(uint64_t documentHash);
