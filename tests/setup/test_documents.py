"""The files a scaffold writes: the three templates byte for byte, the guides' headings and tables."""

from pathlib import Path

import pytest

from orvanta.setup import SetupManager

GOLDEN = Path(__file__).parent / "golden"

ROCKET, CRANE, BRAIN, DESKTOP, CHART, TOOLS, FOLDER, BULB = (
    "\U0001F680", "\U0001F3D7\uFE0F", "\U0001F9E0", "\U0001F5A5\uFE0F", "\U0001F4CA", "\U0001F6E0\uFE0F",
    "\U0001F4C2", "\U0001F4A1")

HEADINGS = {
    "README.md": [
        f"# {ROCKET} Orvanta \u2014 The Master Guide",
        f"## {CRANE} 1. Professional Architecture (POM)",
        "### **1.1 BaseWindow \u2014 The Core Elements**",
        "### **1.2 FormShell \u2014 Smart Synchronization**",
        "### **1.3 Specific Page (e.g., SettingsPage)**",
        "### **1.4 TestBase \u2014 The Testing Foundation**",
        f"## {BRAIN} 2. Smart & AI-Powered Features",
        "### **2.1 Intelligent Locator Engine (Scoring)**",
        "### **2.2 Auto-Scroll Search**",
        "### **2.3 Zero-Sleep Synchronization**",
        "### **2.4 AI Test Generation (`TEST_GEN_PROMPT.md`)**",
        f"## {DESKTOP} 3. Live Monitoring & Evidence",
        "### **3.1 Live Desktop Mirroring**",
        "### **3.2 Automated Evidence**",
        f"## {CHART} 4. Complete API Reference",
        f"## {CRANE} 5. CLI Tooling Reference",
        "### **5.1 General Commands**",
        "### **5.2 Running Tests**",
        f"## {TOOLS} 6. Advanced Feature Deep Dive",
        "### **6.1 Smart Locators (Relational)**",
        "### **6.2 Specialized Components**",
        '### **6.3 "On-The-Fly" Diagnostics**',
        f"## {FOLDER} 7. Configuration (`orvanta.yaml`)",
        "### **Global Config**",
        "### **Manual Path Injection**",
        f"## {BULB} 8. Pro-Tips for Freshers",
    ],
    "TEST_GEN_PROMPT.md": ["# Orvanta AI Test Generator Skill", "## AI System Prompt", "### Framework Context",
                           "### API Reference", "### Example Task"],
    "RECORDING.md": ["# Orvanta Recording Guide", "## Prerequisites", "## How to Record a Test Case"],
    "orvanta-verified-script-skill.md": ["# Skill: Orvanta Verified Script Generator",
                                         "## Workflow (The Self-Healing Loop)"],
    "SKILL.md": ["# Orvanta Verified Script Skill", "## How to use this Skill for Demos"],
}

API_TABLE = """\
| Category | Method | Example | Description |
| :--- | :--- | :--- | :--- |
| **Core** | `tap(target)` / `click()` | `mobile.click("Login")` | Smart tap/click with auto-scroll. |
| | `fill(target, text)` / `set_text()` | `mobile.set_text("User", "admin")` | Locates label and fills input. |
| | `clear(target)` / `clear_text()` | `mobile.clear_text("Search")` | Wipes text from a field. |
| | `double_tap(t)` / `double_click()` | `mobile.double_click("Map")` | Rapid two-tap gesture. |
| | `long_press(target)` | `mobile.long_press("File")` | 1s touch-and-hold. |
| **Device Mgmt** | `connect_device(serial)` | `mobile.connect_device("192.168.1.20:5555")` | Connects via ADB TCP/IP. |
| | `disconnect_device()` | `mobile.disconnect_device()` | Disconnects device. |
| | `press_home()` | `mobile.press_home()` | Returns to device home screen. |
| | `press_back()` | `mobile.press_back()` | Simulates hardware back button. |
| | `toggle_wifi(state)` | `mobile.toggle_wifi(False)` | Turns Wi-Fi ON/OFF. |
| | `toggle_bluetooth(state)` | `mobile.toggle_bluetooth(True)` | Turns Bluetooth ON/OFF. |
| | `set_location(lat, lon)` | `mobile.set_location(12.9, 77.5)` | Spoofs GPS coordinates. |
| | `set_orientation(mode)` | `mobile.set_orientation("landscape")` | Rotates screen. |
| **Keyboard** | `send_keys(text)` | `mobile.send_keys("Hello")` | Direct text to focused field. |
| | `hide_keyboard()` | `mobile.hide_keyboard()` | Dismisses soft keyboard. |
| | `show_keyboard()` | `mobile.show_keyboard()` | Forces keyboard to open. |
| | `press_key(key)` | `mobile.press_key("ENTER")` | Hardware key (BACK, HOME, etc). |
| **Gestures** | `swipe(x1,y1,x2,y2)` | `mobile.swipe(100,500,900,500)` | Raw coordinate movement. |
| | `flick(x1,y1,x2,y2)` | `mobile.flick(500,800,500,200)` | Fast swipe/flick gesture. |
| | `scroll_to_text(text)` | `mobile.scroll_to_text("Accept")` | Scrolls down until text is found. |
| | `drag_and_drop(s, t)` | `mobile.drag_and_drop("App", "Bin")` | Moves one element to another. |
| | `pinch()` / `zoom()` | `mobile.pinch()` | Multi-touch mock (limited by shell). |
| | `open_notifications()` | `mobile.open_notifications()` | Reveals system notification tray. |
| **Discovery** | `inspect()` | `mobile.inspect()` | Prints UI tree to console. |
| | `get_page_source()` | `xml = mobile.get_page_source()` | Returns full UI hierarchy XML. |
| | `find_element(target)` | `mobile.find_element("Title")` | Waits and checks for element. |
| | `get_all_texts()` | `mobile.get_all_texts_displayed()` | Returns all visible strings. |
| | `get_text(target)` | `mobile.get_text("Title")` | Reads text from an element. |
| **Media** | `take_screenshot(n)` | `mobile.take_screenshot("err")` | Captures full screen. |
| | `capture_element(t,n)` | `mobile.capture_element_screenshot("Btn","c")` | **Crops** to element bounds. |
| | `start_recording()` | `mobile.start_screen_recording()` | Captures MP4 video. |
| | `stop_recording()` | `mobile.stop_screen_recording("run")` | Stops MP4 video capture. |
| | `capture_photo()` | `mobile.capture_photo()` | Triggers Camera + Auto-OK. |
| **State** | `is_enabled(target)` | `mobile.is_enabled("Submit")` | Boolean check for clickable state. |
| | `is_visible(target)` | `mobile.is_visible("Title")` | Boolean check for visible state. |
| | `is_checked(target)` | `mobile.checkbox("A").is_checked()` | Returns True/False state. |
| **Wait** | `wait_for_page_ready()` | `mobile.wait_for_page_ready()` | Waits for UI to stop moving. |
| | `wait_until_visible()` | `mobile.wait_until_visible("OK")` | Polling wait until visible. |
| | `wait_until_clickable()` | `mobile.wait_until_clickable("OK")` | Polling wait until enabled. |
| | `wait_until_gone()` | `mobile.wait_until_gone("Load")` | Polling wait until vanished. |
| **Validation** | `verify_text(text)` | `mobile.verify_text("Saved")` | Asserts exact text exists. |
| | `verify_present(t)` | `mobile.verify_element_present("id")` | Asserts element exists in UI. |
| **Advanced** | `execute_shell_command()` | `mobile.execute_shell_command("ls")` | Raw shell access on device. |
| | `execute_adb()` | `mobile.execute_adb("devices")` | Raw adb command from host. |
| | `find_by_image_click()` | `mobile.find_by_image_click("p.png")` | **Visual Match** and click. |
"""

GENERAL_COMMANDS = """\
| Command | Example | Description |
| :--- | :--- | :--- |
| `init` | `orvanta init` | Scaffolds a new project with folders and `orvanta.yaml`. |
| `setup` | `orvanta setup --project_folder my_tests` | Initializes project and configurations. |
| `--overwrite` | `orvanta setup --overwrite` | Forces overwrite of existing `orvanta.yaml` with latest defaults. |
| `doctor` | `orvanta doctor` | Performs a health check of your dependencies and tool paths. |
| `devices` | `orvanta devices` | Lists all connected Android/Physical device serials. |
| `interactive` | `orvanta interactive` | **Live REPL:** Run commands one-by-one on your device. |
"""

RUN_COMMANDS = """\
| Command | Example | Description |
| :--- | :--- | :--- |
| `run` | `orvanta run` | Standard test execution (wrapper for pytest). |
| `-n <count>` | `orvanta run -n 4` | **Parallel Execution:** Runs tests on up to 4 devices. |
| `-s` | `orvanta run -s` | Shows live console output from tests. |
| `report` | `orvanta report` | Generates/Serves the latest HTML test report. |
"""


def headings(text):
    """Heading lines outside fenced code blocks, in order."""
    found, fenced = [], False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            found.append(line)
    return found


def tables(text):
    """Each run of table lines, as one text."""
    blocks, current = [], []
    for line in text.splitlines(keepends=True):
        if line.startswith("|"):
            current.append(line)
        elif current:
            blocks.append("".join(current))
            current = []
    return blocks + (["".join(current)] if current else [])


@pytest.fixture
def project(tmp_path, scaffold):
    scaffold(project_folder=str(tmp_path / "project"))
    SetupManager().generate_recording_guide(tmp_path / "project")
    return tmp_path / "project"


@pytest.mark.parametrize("name, golden", [("orvanta.yaml", "orvanta.yaml"), ("pytest.ini", "pytest.ini"),
                                          ("tests/test_sample.py", "test_sample.py")])
def test_templates_are_written_byte_for_byte(project, name, golden):
    assert (project / name).read_bytes() == (GOLDEN / f"{golden}.golden").read_bytes()


def test_the_sample_test_fails_when_its_text_is_missing(project):
    # The sample's check asserts: it must not pass on a screen without the looked-for host name.
    lines = (project / "tests/test_sample.py").read_text().splitlines()
    assert lines[26] == '    assert mobile.is_visible("github.com", timeout=10), "github.com not found"'
    assert lines[27] == '    logger.success("Sample test passed: Found Orvanta on GitHub!")'
    compile("\n".join(lines), "test_sample.py", "exec")


@pytest.mark.parametrize("name", sorted(HEADINGS))
def test_guide_headings(project, name):
    text = (project / name).read_text(encoding="utf-8")
    assert headings(text) == HEADINGS[name]
    assert text.endswith("\n") and not text.endswith("\n\n")


def test_master_guide_tables_and_rules(project):
    text = (project / "README.md").read_text(encoding="utf-8")
    assert tables(text) == [API_TABLE, GENERAL_COMMANDS, RUN_COMMANDS]
    # A rule line before each of the eight sections, and one closing the guide.
    assert text.count("\n---\n") == 9 and text.endswith("\n---\n")
    assert "Use `orvanta <command> --help` for detailed argument lists." in text


def test_guides_encoding_and_checks(project):
    readme = (project / "README.md").read_bytes().decode("utf-8")
    assert readme.count("\u2014") == 4
    for name in ("TEST_GEN_PROMPT.md", "RECORDING.md", "orvanta-verified-script-skill.md", "SKILL.md"):
        text = (project / name).read_bytes().decode("ascii")
        # A check in the guides is one that fails: verify_contains_text, never the bare visible().
        assert "mobile.visible(" not in text
    prompt = (project / "TEST_GEN_PROMPT.md").read_text()
    assert "- `mobile.verify_contains_text(\"text\")`" in prompt
    assert '    mobile.verify_contains_text("Orvanta")\n```' in prompt
    assert prompt.endswith("\n**NOW PROVIDE YOUR STEPS OR VIDEO DESCRIPTION BELOW:**\n")
    recording = (project / "RECORDING.md").read_text()
    assert "orvanta record --output tests/my_new_test.py" in recording
    assert 'mobile.verify_contains_text("Dashboard")' in recording
    assert recording.endswith("\n---\nGenerated by Orvanta\n")
    skill = (project / "SKILL.md").read_text()
    assert '> "I want to create a verified script for [App Name]. Use the Verified Script Generator skill."' in skill


def test_two_scaffolds_write_the_same_bytes(tmp_path, scaffold):
    for name in ("one", "two"):
        scaffold(project_folder=str(tmp_path / name))
    files = sorted(p.relative_to(tmp_path / "one") for p in (tmp_path / "one").rglob("*") if p.is_file())
    assert len(files) == 7
    for name in files:
        assert (tmp_path / "one" / name).read_bytes() == (tmp_path / "two" / name).read_bytes()


def test_recording_guide_only_on_its_own(tmp_path, scaffold, capsys):
    scaffold(project_folder=str(tmp_path))
    assert not (tmp_path / "RECORDING.md").exists()
    SetupManager().generate_recording_guide(str(tmp_path))
    assert capsys.readouterr().out == "Created: RECORDING.md\n"
    assert (tmp_path / "RECORDING.md").read_text().startswith("# Orvanta Recording Guide\n")


# The recording guide's lines that carry fixed wording, in their order; the rest is free prose between them.
RECORDING_FIXED_LINES = [
    "# Orvanta Recording Guide",
    "This guide explains how to use the `orvanta record` feature to automatically generate test cases by "
    "interacting with your device.",
    "## Prerequisites",
    "- Physical Android device or Emulator connected.",
    "- `adb` and `scrcpy` paths configured in `orvanta.yaml`.",
    "## How to Record a Test Case",
    "1. **Start the Recorder:**",
    "   ```bash",
    "   orvanta record --output tests/my_new_test.py",
    "   ```",
    "2. **Interact with scrcpy:**",
    "3. **Manual Commands in CLI:**",
    "4. **Finish Recording:**",
    "   Press `Ctrl+C` or type `stop` in the CLI.",
    "---",
    "Generated by Orvanta",
]


def test_recording_guide_fixed_lines_in_order(project):
    lines = (project / "RECORDING.md").read_text(encoding="ascii").splitlines()
    positions = [lines.index(line) if line in lines else None for line in RECORDING_FIXED_LINES]
    assert None not in positions, [line for line, at in zip(RECORDING_FIXED_LINES, positions) if at is None]
    assert positions == sorted(positions) and positions[0] == 0 and positions[-1] == len(lines) - 1
    scrcpy, manual, finish = (lines.index(f"{n}. **{lead}:**") for n, lead in (
        (2, "Interact with scrcpy"), (3, "Manual Commands in CLI"), (4, "Finish Recording")))
    interact = lines[scrcpy + 1:manual]
    assert len([line for line in interact if line.startswith("   - ")]) == 3
    assert any("scrcpy" in line for line in interact) and any("**Tap**" in line for line in interact)
    assert any('`mobile.tap("Login")`' in line for line in interact)
    commands = [line for line in lines[manual + 1:finish] if line.startswith("   - ")]
    assert [line.split(":")[0] for line in commands] == ["   - `fill`", "   - `check`", "   - `stop`"]
    assert '`mobile.fill("Username", "admin")`' in commands[0]
    assert '`mobile.verify_contains_text("Dashboard")`' in commands[1]
