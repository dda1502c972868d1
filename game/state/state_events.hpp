// The payload-free refresh events of the facility screens, sent on engine::Events(). The state
// layer sends Event_所有资源UI刷新 when colonisation raises every level cap and Event_UI更新_x after
// each second's production (game/state/economy.hpp) and a completed galaxy; the features send
// Event_资源加成刷新. Event_仓库更新 (with its payload) lives beside the warehouse.
#pragma once

struct Event_UI更新_x {};        // every facility panel redraws
struct Event_资源加成刷新 {};    // every resource page redraws its bonus title
struct Event_所有资源UI刷新 {};  // every resource page redraws all its panels
