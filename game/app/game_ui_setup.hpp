// Start-up wiring of the game's UI layer: registers the panel scripts with the scene loader and
// routes the state layer's boxes, volumes and close-button lock to the real popups and sound.
#pragma once

void RegisterGameUiComponents();  // idempotent
void InstallUiHooks();            // into the state layer's hooks
