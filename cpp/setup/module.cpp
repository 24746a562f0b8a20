// orvanta.setup: SetupManager, which scaffolds a test project, and the console its messages go through.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "setup/scaffold.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;
namespace st = orvanta::setup;

NB_MODULE(setup, m) {
    m.doc() = "Project setup: scaffolds a test project with its configuration, guides and sample test.";

    // One console for every message. Long paths are never wrapped onto a second line, and ":name:" in a path
    // stays text instead of becoming an emoji.
    m.attr("console") = py::import("rich.console")
                            .attr("Console")("soft_wrap"_a = true, "emoji"_a = false, "highlight"_a = false);

    nb::class_<st::SetupManager>(m, "SetupManager", nb::dynamic_attr(), "Scaffolds Orvanta test projects.")
        .def("__init__",
             [](nb::pointer_and_handle<st::SetupManager> self) {
                 new (self.p) st::SetupManager();
                 nb::inst_mark_ready(self.h);
                 st::construct(self.h);
             },
             nb::sig("def __init__(self) -> None"))
        .def("full_setup", &st::full_setup, "args"_p,
             nb::sig("def full_setup(self, args: object) -> None"),
             "Scaffolds the project folder named by args.project_folder (default \".\"); args.overwrite "
             "replaces the configuration and the template's files.")
        .def("generate_default_config", &st::generate_default_config, "project_path"_p, "overwrite"_p = false,
             nb::sig("def generate_default_config(self, project_path: str | os.PathLike, overwrite: bool = False) -> None"),
             "Writes the default orvanta.yaml unless one exists (with overwrite: always).")
        .def("generate_readme", &st::generate_readme, "project_path"_p,
             nb::sig("def generate_readme(self, project_path: str | os.PathLike) -> None"),
             "Writes the master guide README.md unless something exists at its place.")
        .def("generate_pytest_ini", &st::generate_pytest_ini, "project_path"_p,
             nb::sig("def generate_pytest_ini(self, project_path: str | os.PathLike) -> None"),
             "Writes pytest.ini unless something exists at its place.")
        .def("generate_test_prompt", &st::generate_test_prompt, "project_path"_p,
             nb::sig("def generate_test_prompt(self, project_path: str | os.PathLike) -> None"),
             "Writes the AI test-generation prompt TEST_GEN_PROMPT.md unless something exists at its place.")
        .def("generate_sample_test", &st::generate_sample_test, "project_path"_p,
             nb::sig("def generate_sample_test(self, project_path: str | os.PathLike) -> None"),
             "Writes tests/test_sample.py unless something exists at its place (the tests folder must exist).")
        .def("generate_recording_guide", &st::generate_recording_guide, "project_path"_p,
             nb::sig("def generate_recording_guide(self, project_path: str | os.PathLike) -> None"),
             "Writes the recording guide RECORDING.md unless something exists at its place.")
        .def("generate_gemini_skill", &st::generate_gemini_skill, "project_path"_p,
             nb::sig("def generate_gemini_skill(self, project_path: str | os.PathLike) -> None"),
             "Writes the verified-script skill orvanta-verified-script-skill.md unless something exists at its place.")
        .def("generate_skill_guide", &st::generate_skill_guide, "project_path"_p,
             nb::sig("def generate_skill_guide(self, project_path: str | os.PathLike) -> None"),
             "Writes the skill guide SKILL.md unless something exists at its place.");
}
