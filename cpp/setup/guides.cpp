// The guide documents of a new project: the master guide, the AI test-generation prompt, the recording guide
// and the two skill files for an AI command-line agent.
#include "setup/documents.hpp"

namespace orvanta::setup::texts {

// The include of setup/documents.hpp above matters: a namespace-scope const has internal linkage
// by default, and only the earlier extern declaration gives these constants external linkage so
// other files can link to them. Each raw literal uses DOC as its delimiter, so the text's quotes,
// backslashes, code fences and braces need no escaping. The text begins with the character right
// after the opening parenthesis, here the heading's #. The string_view points at static storage,
// so it stays valid for the whole run.
const std::string_view master_guide = R"DOC(# 🚀 Orvanta — The Master Guide

Welcome to the guide of **Orvanta**, a Python-first, human-readable automation engine. It handles the complexity of mobile UI for you, so you can focus on writing tests.

---

## 🏗️ 1. Professional Architecture (POM)

Orvanta is optimised for the **Page Object Model (POM)**: it keeps your tests readable, maintainable and stable.

### **1.1 BaseWindow — The Core Elements**

Common system-level elements such as buttons and toolbars live here, so every page uses them without locating them again.

```python
class BaseWindow:
    def __init__(self, mobile):
        self.mobile = mobile

    @property
    def ok(self):
        return self.mobile.button("OK")

    @property
    def cancel(self):
        return self.mobile.button("Cancel")

    @property
    def save(self):
        return self.mobile.button("Save")

    @property
    def back_btn(self):
        return self.mobile.button("Back")

    def go_back(self):
        self.mobile.press_back()
        return self
```

### **1.2 FormShell — Smart Synchronization**

All specific app pages inherit from `FormShell`.

```python
class FormShell(BaseWindow):
    def __init__(self, mobile):
        super().__init__(mobile)

    def wait_for_load(self):
        """Standard sync point for every page transition."""
        self.mobile.wait_for_page_ready()
        return self
```

### **1.3 Specific Page (e.g., SettingsPage)**

```python
class SettingsPage(FormShell):
    def open_display_settings(self):
        self.mobile.tap("Display")
        return DisplaySettingsPage(self.mobile)

    def toggle_wifi_off(self):
        self.mobile.checkbox("Wi-Fi").uncheck()
        if self.mobile.find_text("Apply"):
            self.save.tap()
```

### **1.4 TestBase — The Testing Foundation**

Use a base class for your test files to share the `mobile` instance.

```python
import pytest


class TestBase:
    @pytest.fixture(autouse=True)
    def setup_app(self, mobile):
        self.mobile = mobile
        self.settings = SettingsPage(mobile)
        mobile.launch_app("com.android.settings")
```

---

## 🧠 2. Smart & AI-Powered Features

Orvanta puts an **Intelligent Layer** between your test and the device, built for real-world mobile UI.

### **2.1 Intelligent Locator Engine (Scoring)**

Real screens are full of duplicates and distractors. A scoring engine ranks every candidate and picks the element you mean.

*Example:* when you look for "Search", Orvanta prefers the clickable search button over "Search History" or "Search Labs".

**Priority:** Accessibility ID > Visible Text > Resource ID > Content Description.

### **2.2 Auto-Scroll Search**

An element off-screen is no concern: methods such as `tap()` and `fill()` act automatically.

1. Check whether the element is visible.
2. If not, perform a smart swipe.
3. Retry the search.
4. Fail only after 5 failed scrolls (configurable).

### **2.3 Zero-Sleep Synchronization**

Every interaction polls until the UI is ready, the element is clickable and the keyboard is dismissed, so your tests need no `time.sleep()`.

### **2.4 AI Test Generation (`TEST_GEN_PROMPT.md`)**

Every project set up with `orvanta setup` has the prompt file `TEST_GEN_PROMPT.md`.

1. Copy the contents of `TEST_GEN_PROMPT.md`.
2. Paste them into a generative AI chat assistant.
3. Describe your test case, for example "Login, then go to Profile and change name".
4. Receive a **complete, valid Orvanta test**.

---

## 🖥️ 3. Live Monitoring & Evidence

### **3.1 Live Desktop Mirroring**

Watch the device screen in a desktop window (Mac or Windows) while your tests run, through the integrated `scrcpy` support.

**Enable:** Set `mirror_screen: true` in your `orvanta.yaml`.

### **3.2 Automated Evidence**

- **Video:** every test is recorded as MP4 with hardware encoding. Includes professional 1s padding.
- **Screenshots:** UI states are captured into `.orvanta/screenshots/`.
- **Retention:** recordings older than **5 days** (configurable) are purged.

---

## 📊 4. Complete API Reference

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

---

## 🏗️ 5. CLI Tooling Reference

The `orvanta` command-line tool manages your environment and runs your tests. Use `orvanta <command> --help` for detailed argument lists.

### **5.1 General Commands**

| Command | Example | Description |
| :--- | :--- | :--- |
| `init` | `orvanta init` | Scaffolds a new project with folders and `orvanta.yaml`. |
| `setup` | `orvanta setup --project_folder my_tests` | Initializes project and configurations. |
| `--overwrite` | `orvanta setup --overwrite` | Forces overwrite of existing `orvanta.yaml` with latest defaults. |
| `doctor` | `orvanta doctor` | Performs a health check of your dependencies and tool paths. |
| `devices` | `orvanta devices` | Lists all connected Android/Physical device serials. |
| `interactive` | `orvanta interactive` | **Live REPL:** Run commands one-by-one on your device. |

### **5.2 Running Tests**

| Command | Example | Description |
| :--- | :--- | :--- |
| `run` | `orvanta run` | Standard test execution (wrapper for pytest). |
| `-n <count>` | `orvanta run -n 4` | **Parallel Execution:** Runs tests on up to 4 devices. |
| `-s` | `orvanta run -s` | Shows live console output from tests. |
| `report` | `orvanta report` | Generates/Serves the latest HTML test report. |

---

## 🛠️ 6. Advanced Feature Deep Dive

### **6.1 Smart Locators (Relational)**

Stop using fragile XPaths. Target elements by their position relative to others.

```python
# Tap the input field below the "Email Address" label
mobile.below("Email Address").input().tap()

# Fill the field to the right of the "Zip Code" label
mobile.right_of("Zip Code").fill("560001")
```

### **6.2 Specialized Components**

```python
# Dropdowns: pick an option by its text or by its index
mobile.dropdown("Language").select(option="English")
mobile.dropdown("Theme").select(index=1)

# State-aware toggles: check() taps only when the box is not checked yet
mobile.checkbox("Terms").check()
mobile.radio("Option 1").uncheck()

# Signature pads: multi-stroke drawing
mobile.signature.on("Signature Pad").draw()
```

### **6.3 "On-The-Fly" Diagnostics**

Monitor logs and network without stopping your test.

```python
mobile.start_log_capture(path="project/logs/debug.log")
# ... your test steps ...
auth_logs = mobile.get_logs(filters=["AuthToken", "Exception"])
calls = mobile.get_api_calls()
```

---

## 📂 7. Configuration (`orvanta.yaml`)

Control your environment globally or per-command.

### **Global Config**

```yaml
# orvanta.yaml
tools:
  adb_path: "/opt/android-sdk/platform-tools/adb"
  scrcpy_path: "/usr/local/bin/scrcpy"
  log_path: ".orvanta/logs"  # Default folder for all captures
```

### **Manual Path Injection**

If you need a specific log file for a single test:

```python
mobile.start_log_capture(path="tests/evidence/login_run.log")
```

---

## 💡 8. Pro-Tips for Freshers

1. **Never use `time.sleep()`:** use `mobile.wait_for_page_ready()` or `mobile.wait_until_visible()` instead.
2. **Use `inspect()`:** `mobile.inspect()` shows you how the framework sees the screen.
3. **Visual matching:** `mobile.find_by_image_click("assets/icon.png")` taps icons that have no text.
4. **Implicit execution:** most methods queue commands, which run when a synchronous method such as `verify_text` is called or at the end of the test; `mobile.execute()` runs them at once.

---
)DOC";

// Raw text meant to be pasted whole into a chat assistant. It holds the role, the framework
// context, a short API list and a worked example that pairs numbered input steps with a pytest
// function taking the mobile fixture. The last line asks for the user's steps, so the user's own
// text goes right after the pasted prompt. Method names here are plain prose inside the literal
// and are not checked against the runtime API.
const std::string_view test_prompt = R"DOC(# Orvanta AI Test Generator Skill

Copy the content below and give it to a generative AI chat assistant together with your manual test steps or a video description to generate automation scripts instantly.

---

## AI System Prompt

You are an expert Orvanta Automation Engineer. Your task is to convert human-readable test steps or screen recording descriptions into high-quality Python code using the **Orvanta** framework.

### Framework Context

- **Fixture**: Use the `mobile` fixture.
- **Smart Actions**: Use `mobile.tap("Text")` and `mobile.fill("Label", "Value")`.
- **Logic**: The framework handles scrolling and waiting automatically.

### API Reference

- `mobile.launch_app("package_name")`
- `mobile.navigate("url")`
- `mobile.tap("element_text")`
- `mobile.fill("label_text", "value")`
- `mobile.verify_contains_text("text")`
- `mobile.scroll_down()`
- `mobile.press_home()`
- `mobile.screenshot("name")`

### Example Task

**Input Steps:**
1. Open Chrome.
2. Go to www.google.com.
3. Search for 'Orvanta'.
4. Verify results are shown.

**Output Code:**
```python
def test_google_search(mobile):
    mobile.launch_app("com.android.chrome")
    mobile.navigate("https://www.google.com")
    mobile.fill("Search", "Orvanta")
    mobile.press_key("Enter")
    mobile.verify_contains_text("Orvanta")
```

---
**NOW PROVIDE YOUR STEPS OR VIDEO DESCRIPTION BELOW:**
)DOC";

// Written out as RECORDING.md. It walks through the record command with its --output path, the
// mirror window and the three commands typed during a session: fill, check and stop. It ends with
// a separator and a one-line footer, then the closing newline before the delimiter.
const std::string_view recording_guide = R"DOC(# Orvanta Recording Guide

This guide explains how to use the `orvanta record` feature to automatically generate test cases by interacting with your device.

## Prerequisites

- Physical Android device or Emulator connected.
- `adb` and `scrcpy` paths configured in `orvanta.yaml`.

## How to Record a Test Case

1. **Start the Recorder:**
   ```bash
   orvanta record --output tests/my_new_test.py
   ```
2. **Interact with scrcpy:**
   - A live mirror window of your device opens through `scrcpy`.
   - Every **Tap** on the device or on the mirror is captured.
   - Orvanta resolves the coordinates to a text-based label, for example `mobile.tap("Login")`.
3. **Manual Commands in CLI:**
   While you record, the command line adds specific commands:
   - `fill`: prompts for a target label and a value, for example `mobile.fill("Username", "admin")`.
   - `check`: prompts for an element to verify, for example `mobile.verify_contains_text("Dashboard")`.
   - `stop`: finalizes the recording and saves the script.
4. **Finish Recording:**
   Press `Ctrl+C` or type `stop` in the CLI.

---
Generated by Orvanta
)DOC";

// Written out as orvanta-verified-script-skill.md. It describes a five-step loop for each
// interaction: inspect, run a temporary script, re-inspect and adjust on failure, save the
// verified command, and at the end combine the commands into one pytest file. The heading's skill
// name is the name the SKILL.md text tells the user to say to the agent.
const std::string_view verified_skill = R"DOC(# Skill: Orvanta Verified Script Generator

This skill enables the AI to generate **100% verified** automation scripts by testing every action live on a physical device before writing the final code.

## Workflow (The Self-Healing Loop)

When a user provides a natural language flow, follow these steps for **EVERY** interaction:

1. **Live Inspection:**
   - Call `m.inspect()` to capture the current UI hierarchy.
   - Analyse the dump for the most stable locator (ID > Text).
2. **Live Execution:**
   - Create a temporary script that executes the current step.
   - Run it and observe the outcome.
3. **Validation & Healing:**
   - If the step fails, call `m.inspect()` again and adjust the locator or the logic.
4. **Recording:**
   - Once the step is verified, save the exact command that worked.
5. **Final Output:**
   - Combine all verified commands into a clean `pytest` file.

---
*Orvanta Verified Script Generator, skill version 2.0.0*
)DOC";

// Written out as SKILL.md, next to verified_skill. It tells the user how to invoke that skill by
// its heading name, Verified Script Generator, so the two texts must change together if the name
// changes. The [App Name] in the quoted request is left in brackets for the user to replace.
const std::string_view skill_guide = R"DOC(# Orvanta Verified Script Skill

This folder contains the specialized skill for generating production-ready automation scripts using the **Orvanta Verified Workflow**.

## How to use this Skill for Demos

1. **Open your AI command-line agent** in this project folder.
2. **Activate the Skill** by telling the AI:
   > "I want to create a verified script for [App Name]. Use the Verified Script Generator skill."
3. **Provide your steps** in plain English.
4. **Watch the Magic:** The AI will interact with your device in real-time, find the IDs, test the code, and give you a final `.py` file.

---
*Powered by Orvanta*
)DOC";

}  // namespace orvanta::setup::texts
