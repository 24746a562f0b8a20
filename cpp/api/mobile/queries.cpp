// Direct queries: every one flushes the queue, then asks the device engine.
#include "bindings.hpp"

namespace orvanta::mobile {

void bind_queries(Classes& classes) { (void)classes; }

}  // namespace orvanta::mobile
