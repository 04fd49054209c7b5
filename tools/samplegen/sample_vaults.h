#pragma once

// A barrel vault over the stair on the top storey: a cast-in-place slab whose top is an arch
// springing at the storey's top, and the roof covering laid on it with the same curved top.
// The slab stores its volume and its formwork from plain formulas of the vault (the section
// between its top's arc and its underside's, both cut plumb at its edges, times its length;
// the underside's arc times its length); the roof stores its plan area as every roof does.
//
// Planted on side B (listed in the plan): the vault rises higher, slab and roof alike
// ("vault-rise" on the slab, "vault-cover" on the roof: their ArchRise, their tops with it).

#include <string>
#include <vector>

#include "sample_plan.h"
#include "sample_quantities.h"

namespace samplegen {

// Draws the vault and its roof over the stair of the top storey (AddStairs first) and lists
// the planted difference.
void AddVaults(TSamplePlan& plan);

// Applies a planted difference of kind "vault-rise" or "vault-cover" to side B; false for any
// other.
bool ApplyVaultDifference(const TPlanted& planted, TSamplePlan& plan);

// The volume ("TJ") and formwork ("MB") of a slab under a vault (ArchRise > 0); empty for
// any other element.
std::vector<TSampleQuantity> VaultQuantitiesOf(const TSampleElement& element);

}  // namespace samplegen
