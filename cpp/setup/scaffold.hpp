// SetupManager: turns a folder into a test project, by copying the packaged boilerplate folder or, when the
// package ships none, by writing the default configuration, pytest.ini, a sample test and the guides.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::setup {

namespace nb = nanobind;

struct SetupManager {};  // no native state: the fields live in the instance __dict__

void construct(nb::handle self);
void full_setup(nb::handle self, nb::handle args);
void generate_default_config(nb::handle self, nb::handle project_path, nb::handle overwrite);
void generate_readme(nb::handle self, nb::handle project_path);
void generate_pytest_ini(nb::handle self, nb::handle project_path);
void generate_test_prompt(nb::handle self, nb::handle project_path);
void generate_sample_test(nb::handle self, nb::handle project_path);
void generate_recording_guide(nb::handle self, nb::handle project_path);
void generate_gemini_skill(nb::handle self, nb::handle project_path);
void generate_skill_guide(nb::handle self, nb::handle project_path);

}  // namespace orvanta::setup
