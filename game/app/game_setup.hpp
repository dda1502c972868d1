// One place that readies the game for its scenes: every game component type registered with the
// scene loader by the name scene files use, and the UI hooks installed into the state layer.
#pragma once

void SetUpGame();  // idempotent; after the engine's services and before the first scene loads
