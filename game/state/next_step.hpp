// The "下一步" line: the next useful action, worked out from the player's state alone by the rules
// of docs/NEXT_STEP.md (first rule that applies wins). It grants nothing and changes nothing.
#pragma once

#include <string>

std::string Fun_下一步提示();
