// One bind function per area of orvanta.api.mobile; module.cpp makes the classes and calls them in turn.
#pragma once
#include "mobile.hpp"

namespace orvanta::mobile {

void bind_facade(Classes& classes);           // Mobile constructor, execute, configuration, SignatureAPI
void bind_app_actions(Classes& classes);      // queued app, device, key, system and capture actions
void bind_element_actions(Classes& classes);  // queued element actions, gestures, scrolling and waits
void bind_builders(Classes& classes);         // RelationalAPI, DropdownAPI, ToggleAPI and their factories
void bind_queries(Classes& classes);          // direct queries
void bind_checks(Classes& classes);           // polling checks and verifications
void bind_reports(Classes& classes);          // inspection and diagnostic reports
void bind_element_api(Classes& classes);      // ElementAPI and the factories element, button, input

}  // namespace orvanta::mobile
