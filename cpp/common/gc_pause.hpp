// Keeps Python's cyclic garbage collector from running while a native loop builds many container objects
// (element dictionaries, centre tuples) that form no cycles: every collection the allocations would start
// scans the growing result again, which can double the cost of the loop. The collector runs as usual at the
// next allocation after the scope, once over what was built.
//
// Use it only around code that runs no Python code (no attribute lookup that may reach a __getattr__, no
// call of a Python function): with the GIL held throughout, no other thread sees the collector switched off.
#pragma once
#include <Python.h>

namespace orvanta::gc {

class Pause {
public:
    Pause() : was_enabled_(PyGC_Disable() != 0) {}
    ~Pause() {
        if (was_enabled_) PyGC_Enable();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    bool was_enabled_;
};

}  // namespace orvanta::gc
