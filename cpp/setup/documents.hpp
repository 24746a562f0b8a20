// The fixed texts that project setup writes: the configuration, pytest.ini, the sample test and the five
// guide documents. Constants, with "\n" line ends (files are written in text mode, so each platform gets its own).
#pragma once
#include <string_view>

namespace orvanta::setup::texts {

extern const std::string_view config;           // orvanta.yaml
extern const std::string_view pytest_ini;       // pytest.ini
extern const std::string_view sample_test;      // tests/test_sample.py
extern const std::string_view master_guide;     // README.md
extern const std::string_view test_prompt;      // TEST_GEN_PROMPT.md
extern const std::string_view recording_guide;  // RECORDING.md
extern const std::string_view verified_skill;   // orvanta-verified-script-skill.md
extern const std::string_view skill_guide;      // SKILL.md

}  // namespace orvanta::setup::texts
