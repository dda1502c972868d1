// The payload-free refresh events of the facility screens, sent on engine::Events(). The state
// layer sends Event_所有资源UI刷新 when colonisation raises every level cap; the features send the
// other two. Event_仓库更新 (with its payload) lives beside the warehouse.
#pragma once

struct Event_UI更新_x {};        // every facility panel redraws
struct Event_资源加成刷新 {};    // every resource page redraws its bonus title
struct Event_所有资源UI刷新 {};  // every resource page redraws all its panels
