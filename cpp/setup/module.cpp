// orvanta.setup: SetupManager, which scaffolds a test project, and the console its messages go through.
#include <nanobind/nanobind.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "setup/documents.hpp"
#include "setup/scaffold.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;
namespace st = orvanta::setup;
namespace texts = orvanta::setup::texts;

// The console set below is looked up on this module by name each time a message is printed, so
// assigning another object to the module's console attribute redirects the messages of every later
// call.
NB_MODULE(setup, m) {
    m.doc() = "Project setup: scaffolds a test project with its configuration, guides and sample test.";

    // One console for every message. Long paths are never wrapped onto a second line, and ":name:" in a path
    // stays text instead of becoming an emoji.
    m.attr("console") = py::import("rich.console")
                            .attr("Console")("soft_wrap"_a = true, "emoji"_a = false, "highlight"_a = false);

    // dynamic_attr gives each instance a __dict__: the native struct is empty, and construct
    // stores os, is_mac and is_windows there.
    nb::class_<st::SetupManager> manager(m, "SetupManager", nb::dynamic_attr(), "Scaffolds Orvanta test projects.");
    manager
        .def("__init__",
             [](nb::pointer_and_handle<st::SetupManager> self) {
                 // Builds the empty native object in the storage nanobind has already allocated
                 // for the instance.
                 new (self.p) st::SetupManager();
                 // Marks the native object as built, so nanobind treats the instance as usable and
                 // destroys the object along with it, before construct sets attributes through the
                 // handle.
                 nb::inst_mark_ready(self.h);
                 st::construct(self.h);
             },
             nb::sig("def __init__(self) -> None"))
        .def("full_setup", &st::full_setup, "args"_p,
             nb::sig("def full_setup(self, args: object) -> None"),
             "Scaffolds the project folder named by args.project_folder (default \".\"); args.overwrite "
             "replaces the configuration and the template's files.")
        .def("generate_default_config", &st::generate_default_config, "project_path"_p, "overwrite"_p = false,
             nb::sig("def generate_default_config(self, project_path: str | os.PathLike[str], "
                     "overwrite: bool = False) -> None"),
             "Writes the default orvanta.yaml unless one exists (with overwrite: always).");

    // The generators of the files that are written once, all alike: (method, file, text, signature, help).
    struct Generator {
        // Python method name. full_setup calls every entry except generate_recording_guide by this
        // name when no template is packaged.
        const char* method;
        // Path relative to the project folder, passed to write_document.
        const char* file;
        // The text is read through this pointer only when the method runs.
        const std::string_view* text;
        const char* signature;
        const char* help;
    };
    static const Generator generators[] = {
        {"generate_readme", "README.md", &texts::master_guide,
         "def generate_readme(self, project_path: str | os.PathLike[str]) -> None", "the master guide README.md"},
        {"generate_pytest_ini", "pytest.ini", &texts::pytest_ini,
         "def generate_pytest_ini(self, project_path: str | os.PathLike[str]) -> None", "pytest.ini"},
        {"generate_test_prompt", "TEST_GEN_PROMPT.md", &texts::test_prompt,
         "def generate_test_prompt(self, project_path: str | os.PathLike[str]) -> None",
         "the AI test-generation prompt TEST_GEN_PROMPT.md"},
        {"generate_sample_test", "tests/test_sample.py", &texts::sample_test,
         "def generate_sample_test(self, project_path: str | os.PathLike[str]) -> None",
         "tests/test_sample.py (the tests folder must exist)"},
        {"generate_recording_guide", "RECORDING.md", &texts::recording_guide,
         "def generate_recording_guide(self, project_path: str | os.PathLike[str]) -> None",
         "the recording guide RECORDING.md"},
        {"generate_gemini_skill", "orvanta-verified-script-skill.md", &texts::verified_skill,
         "def generate_gemini_skill(self, project_path: str | os.PathLike[str]) -> None",
         "the verified-script skill orvanta-verified-script-skill.md"},
        {"generate_skill_guide", "SKILL.md", &texts::skill_guide,
         "def generate_skill_guide(self, project_path: str | os.PathLike[str]) -> None", "the skill guide SKILL.md"},
    };
    static std::vector<std::string> helps;  // the help texts must outlive the module's functions
    helps.reserve(std::size(generators));    // no reallocation: each c_str() stays where it was handed out
    for (const Generator& generator : generators) {
        // For pytest.ini this gives "Writes pytest.ini unless something exists at its place."
        helps.push_back(std::string("Writes ") + generator.help + " unless something exists at its place.");
        // The lambda holds its own copy of the entry. Its first parameter is the instance, which
        // is ignored.
        manager.def(
            generator.method,
            [generator](nb::handle, nb::handle project_path) {
                // For "tests/test_sample.py" the parent tests is checked first, and a link or file
                // there raises. Any top-level file has the project folder as its parent and skips
                // that check. If anything stands at the target, even a dangling link, nothing is
                // written or printed.
                st::write_document(project_path, generator.file, *generator.text);
            },
            "project_path"_p, nb::sig(generator.signature), helps.back().c_str());
    }
}
