#pragma once
// The service object's link over the real serial transport (libcomdll.so),
// counting what crosses the line.
#include "bench/e2e/counting_transport.hpp"

namespace zirok::bench {

// The link is process-wide and loads its transport once: every run's counts
// go to the one tally returned.
LineTally& countLinkOverRealTransport();

}  // namespace zirok::bench
