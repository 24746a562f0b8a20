// Polling checks and verifications.
#include "bindings.hpp"

namespace orvanta::mobile {

void bind_checks(Classes& classes) { (void)classes; }

}  // namespace orvanta::mobile
