// ElementAPI, the handle on one element, and its factories element, button and input.
#include "bindings.hpp"

namespace orvanta::mobile {

void bind_element_api(Classes& classes) { (void)classes; }

}  // namespace orvanta::mobile
