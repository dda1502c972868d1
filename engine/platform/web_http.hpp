// The browser's HTTP GET (fetch), behind the interface of http.hpp. Built only with emscripten.
#pragma once

namespace engine {

// Requests started and not yet answered: a script runner gives the page its event loop back while
// there are any, since answers arrive only then.
int HttpRequestsInFlight();

}  // namespace engine
