# The capsule of the exit gate (common/gil.hpp) is for the other modules, no part of the interface.
_exit_gate:
