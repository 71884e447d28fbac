#include "engine/modifier_chain.h"

// Pass-through until the modifier types are built.
void ApplyModifierChain(const std::vector<Modifier>&, bool, double&, uint8_t&, uint8_t&, uint64_t, uint8_t*, double*,
                        double*, uint16_t, uint8_t)
{
}
