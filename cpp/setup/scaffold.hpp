// SetupManager: turns a folder into a test project, by copying the packaged boilerplate folder or, when the
// package ships none, by writing the default configuration, pytest.ini, a sample test and the guides.
#pragma once
#include <nanobind/nanobind.h>

#include <string_view>

namespace orvanta::setup {

namespace nb = nanobind;

struct SetupManager {};  // no native state: the fields live in the instance __dict__

void construct(nb::handle self);
void full_setup(nb::handle self, nb::handle args);
void generate_default_config(nb::handle self, nb::handle project_path, nb::handle overwrite);

// The generators of the other files: `text` is written to `relative` (below the project folder) unless
// something stands there already.
void write_document(nb::handle project_path, std::string_view relative, std::string_view text);

}  // namespace orvanta::setup
