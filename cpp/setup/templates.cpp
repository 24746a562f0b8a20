// The configuration template, pytest.ini and the sample test of a new project.
#include "setup/documents.hpp"

namespace orvanta::setup::texts {

// Written by generate_default_config. adb_path and scrcpy_path stay empty, which is why
// full_setup's next steps tell the user to set them by hand. The log, recordings and screenshots
// folders all lie below output_dir ".orvanta".
const std::string_view config = R"(# Orvanta Configuration
project_name: "Orvanta Project"

# Manual Tool Paths (Leave empty to use system defaults)
tools:
  adb_path: ''
  scrcpy_path: ''
  log_path: '.orvanta/logs'

# Evidence & Storage
output_dir: ".orvanta"
recordings_dir: ".orvanta/recordings"
screenshots_dir: ".orvanta/screenshots"

# Features
record_video: false
mirror_screen: false

# Retention policy for screen recordings (in days)
recording_retention_days: 5

# Smart Engine Settings
auto_scroll: false
timeout: 30

# Performance & Speed Tuning
performance:
  wait_for_idle_timeout: 0
  dynamic_poll_min: 0.05
  dynamic_poll_max: 0.5
  ui_dump_cache_ttl: 0.3
  fast_typing: true

# Device settings
devices:
  - platform: "Android"
    device_name: "auto"
    app_package: "com.android.chrome"
)";

// testpaths names the tests folder that full_setup creates. python_files test_*.py and
// python_functions test_* both match the sample test, tests/test_sample.py with
// test_google_search_sample, so a bare pytest run in the project folder collects it.
const std::string_view pytest_ini = R"([pytest]
testpaths = tests
python_files = test_*.py
python_classes = Test*
python_functions = test_*
addopts = -v --tb=short
)";

// The blank lines inside the function hold four spaces; the check fails the test when the result is missing.
const std::string_view sample_test = "import pytest\n"
    "from loguru import logger\n"
    "\n"
    "def test_google_search_sample(mobile):\n"
    "    \"\"\"\n"
    "    Sample Test Case:\n"
    "    1. Launch Chrome.\n"
    "    2. Navigate to www.google.com.\n"
    "    3. Search for 'Orvanta'.\n"
    "    4. Verify result visibility.\n"
    "    \"\"\"\n"
    "    logger.info(\"Starting Orvanta sample test...\")\n"
    "\n"
    "    # Launch default app (Chrome)\n"
    "    mobile.launch_app()\n"
    "    \n"
    "    # Navigate to URL\n"
    "    mobile.navigate(\"https://www.google.com\")\n"
    "    \n"
    "    # Intelligent Fill: Finds search box near 'Search' label or placeholder\n"
    "    mobile.fill(\"Search\", \"Orvanta\")\n"
    "    \n"
    "    # Trigger Search\n"
    "    mobile.press_key(\"Enter\")\n"
    "    \n"
    "    # Intelligent Visibility Check (Waits automatically)\n"
    "    assert mobile.is_visible(\"github.com\", timeout=10), \"github.com not found\"\n"
    "    logger.success(\"Sample test passed: Found Orvanta on GitHub!\")\n"
    "    \n"
    "    # Capture Evidence\n"
    "    mobile.screenshot(\"sample_test_success\")\n";

}  // namespace orvanta::setup::texts
