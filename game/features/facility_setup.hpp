// Registers the facility screens and the per-second ticker with the scene loader.
#pragma once

void RegisterFacilityComponents();  // idempotent
