// Inspection and diagnostic reports.
#include "bindings.hpp"

namespace orvanta::mobile {

void bind_reports(Classes& classes) { (void)classes; }

}  // namespace orvanta::mobile
