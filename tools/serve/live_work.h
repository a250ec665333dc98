// The work of `tavora live --serve`: a LiveSession for each client's
// stream, and "say" spoken with espeak-ng, both at the same frame rate.
#pragma once

#include <string>

#include "live/live_session.h"
#include "serve/serve_work.h"

namespace Tavora::Tool {

// options.rate is replaced by each stream's; channels is 1.
ServeWork LiveWork(const LiveOptions& options, const std::string& voice);

}  // namespace Tavora::Tool
