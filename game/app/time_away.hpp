// Time the game could not run while it was away from the screen (the browser page hidden: an app
// switch, a locked screen, another tab in front; no frames run then), made up on its return.
//
// Under 300 seconds those seconds run through the economy's own second (Fun_经济运行), so what
// is shown and stored afterwards is what a game in front would have after them; the fractions of
// a second are carried to the next return. After 300 seconds or more the offline window opens with
// the time away, as it does at a start after that long.
#pragma once

// Seconds away below this run through the economy; from it on they are offline time.
inline constexpr double kAwayOfflineSeconds = 300;

void Fun_补回离开时间(double 秒数);
// Forgets the carried fraction of a second (a fresh start; tests).
void Fun_离开时间余数清零();
