// The built-in generation rules: the Markdown text placed in every prompt ahead of the fetched template.
// It tells the model what to produce (screen classes under screens/, compact tests under tests/), how to
// treat existing files, which Mobile and PanelForm calls exist, and the exact JSON answer that
// parse_generation reads.
#include "smith.hpp"

namespace orvanta::smith {

namespace {

// One literal per section; the pieces join into one text without separators.
constexpr const char kRules[] =
    R"RULES(# Orvanta AI Code Generation Template

You are generating production-ready Orvanta mobile automation code.

Orvanta uses **Screen Object Model (SOM)** for mobile automation. Convert recorded mobile steps into reusable Python SOM files and compact pytest testcases.

)RULES"
    R"RULES(## Main Goal

Generate or update:

- `screens/*.py` for reusable Screen Object Model classes.
- `tests/*.py` for small business-readable testcases.
- Existing SOM/POM files must be reused and updated.
- Do not duplicate existing screen classes.
- Do not generate grouped files like `login_screens.py` or `all_screens.py`.

)RULES"
    R"RULES(## Existing Code Rules

The prompt may include existing project inventory and file contents.
Treat existing files as authoritative.

If a screen class already exists:

- Return the same existing file path.
- Preserve existing imports, constants, class names, methods, and behavior.
- Add only missing reusable methods.
- If an existing method already covers the flow, call it from the test.
- Do not create another class with the same purpose.

If a screen class does not exist:

- Create one file under `screens/`.
- Use one screen class per file.
- File name must be snake_case: `depot_login_screen.py`.
- Class name must be PascalCase: `DepotLoginScreen`.

)RULES"
    R"RULES(## SOM Structure

Use this style:

```python
from orvanta.api.panel_form import PanelForm


class DepotLoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".src.activities.DepotLoginActivity"

    def login(self, depot_id: str):
        self.verify_on_screen()
        self.mobile.fill("Depot ID", depot_id)
        self.mobile.tap("com.vorla.quintar.kvb:id/depot_login_fab_next")
        return self
```

Rules:

- Use `PanelForm`.
- Set `SCREEN_IDENTIFIER` when Activity name is known.
- Add `SCREEN_TITLE` only when useful.
- Put screen-specific actions in the owning screen class.
- Use reusable parameterized methods.
- Do not hardcode data inside methods unless it is a static UI value.
- Preserve locators exactly.
- Return `self` unless existing project style returns next screen.

)RULES"
    R"RULES(## Testcase Style

Tests should be compact.

Good:

```python
DEPOT_ID = "44"
USER_ID = "D44TALMERON"
ROUTE_ID = "X444"
PIN = "9157"


def test_kvb_delivery_flow(mobile):
    SearchLauncherScreen(mobile).open_app("KVB")
    DepotLoginScreen(mobile).login(DEPOT_ID)
    UserLoginScreen(mobile).login(USER_ID, ROUTE_ID, PIN)
```

Avoid huge tests containing every raw `tap()` and `fill()` line.

)RULES"
    R"RULES(## Locator Rules

Valid targets:

```python
mobile.tap("Login")
mobile.tap("com.client.app:id/submit")
mobile.tap("Submit")
mobile.tap("//android.widget.LinearLayout")
mobile.fill("Depot ID", "44")
```

Do not convert locators. Keep text, resource-id, content-desc, XPath, and hints exactly as recorded.

)RULES"
    R"RULES(## Core Mobile API

App lifecycle:

```python
mobile.launch_app(package)
mobile.close_app(package)
mobile.restart_app(package)
mobile.install_app(apk_path)
mobile.uninstall_app(package)
mobile.clear_app_data(package)
mobile.grant_permissions(package, permissions)
```

Device and app state:

```python
mobile.get_device_info()
mobile.get_current_app()
mobile.current_screen_name
mobile.get_all_active_screens()
mobile.set_orientation("portrait")
mobile.set_location(latitude, longitude)
mobile.get_page_source()
```

Core actions:

```python
mobile.tap(target)
mobile.double_tap(target)
mobile.double_click(target)
mobile.long_press(target, duration=1000)
mobile.fill(target, value)
mobile.set_text(target, value)
mobile.clear(target)
mobile.clear_text(target)
mobile.send_keys(value)
mobile.type(value)
mobile.press_key("Enter")
mobile.press_back()
mobile.back()
mobile.press_home()
mobile.home()
mobile.hide_keyboard()
mobile.show_keyboard()
```

Waits:

```python
mobile.wait_for(condition, timeout=30)
mobile.wait_for_element(target, timeout=30)
mobile.wait_until_visible(target, timeout=30)
mobile.wait_until_clickable(target, timeout=30)
mobile.wait_until_gone(target, timeout=30)
mobile.wait_for_loader_disappear(timeout=30)
mobile.wait_for_page_ready(timeout=30)
```

Verification:

```python
mobile.visible(target)
mobile.is_visible(target)
mobile.enabled(target)
mobile.is_enabled(target)
mobile.verify_text(text)
mobile.verify_contains_text(text)
mobile.verify_element_present(target)
mobile.verify_element_not_present(target)
mobile.find_text(text)
```

Gestures:

```python
mobile.swipe(x1, y1, x2, y2, duration=300)
mobile.swipe_left()
mobile.swipe_right()
mobile.scroll_down()
mobile.scroll_up()
mobile.scroll_to_text(target, direction="down")
mobile.scroll_to_element(target, direction="down")
mobile.pinch()
mobile.zoom()
mobile.drag_and_drop(source, target)
mobile.flick(x1, y1, x2, y2)
mobile.multi_touch(points, duration=300)
mobile.open_notifications()
mobile.open_quick_settings()
mobile.open_widgets()
```

Discovery and text:

```python
mobile.inspect()
mobile.find_element(target)
mobile.find_elements(type_str="button")
mobile.list_elements(type="button")
mobile.get_all_texts_displayed()
mobile.get_all_elements_displayed()
mobile.get_screen_text()
mobile.get_text(target)
mobile.get_all_text(target)
```

)RULES"
    R"RULES(## Element Attributes API

Use attributes when locator is unclear, dynamic, visual, or relative.

```python
attrs = mobile.get_element_attributes("com.client.app:id/title")
```

Possible returned keys:

```python
attrs["class"]
attrs["text"]
attrs["resource-id"]
attrs["content-desc"]
attrs["bounds"]
attrs["clickable"]
attrs["checked"]
attrs["focused"]
attrs["enabled"]
attrs["rel_cx"]
attrs["rel_cy"]
attrs["avg_color"]
attrs["avg_rgb"]
attrs["variance"]
attrs["is_complex"]
```

Example screen method:

```python
def verify_card_style(self, title: str):
    attrs = self.mobile.get_element_attributes(title)
    assert attrs["enabled"] is True
    assert attrs["rel_cx"] > 0
    return self
```

Focused or active element:

```python
mobile.get_focused_element()
mobile.get_active_element()
mobile.get_selected_element()
```

Use this when the recorder clicked into a field and then typed without a stable label.

)RULES"
    R"RULES(## Fluent Element API

```python
mobile.element(target).tap()
mobile.element(target).click()
mobile.element(target).fill(value)
mobile.element(target).double_tap()
mobile.element(target).double_click()
mobile.element(target).long_press(duration=1000)
mobile.element(target).clear()
mobile.element(target).clear_text()
mobile.element(target).visible()
mobile.element(target).is_visible()
mobile.element(target).enabled()
mobile.element(target).is_enabled()
mobile.element(target).wait_for_element(timeout=30)
mobile.element(target).wait_until_visible(timeout=30)
mobile.element(target).wait_until_clickable(timeout=30)
mobile.element(target).wait_until_gone(timeout=30)
mobile.element(target).capture_element_screenshot(name)
mobile.element(target).scroll_to_element(direction="down")
mobile.element(target).get_attributes()
mobile.element(target).get_text()
mobile.element(target).get_all_text()
```

Parent, child, sibling navigation:

```python
mobile.element("Title").parent()
mobile.element("Card").child(0)
mobile.element("Title").siblings()
mobile.element("Title").sibling(1)
mobile.element("Title").parent().child(0).tap()
```

Use these when the visible text is inside a card and the clickable target is the parent or sibling.

Relational Selectors:

```python
mobile.below("Username").input().fill("testuser")
mobile.above("Submit").text("Password").tap()
mobile.left_of("Total").tap()
mobile.right_of("Search").input().fill("abc")
```

Supported relation APIs:

below(anchor), above(anchor), left_of(anchor), right_of(anchor), .text(text), .type(type_name), .input(), .tap(), .fill(value)

Semantic Element Helpers:

```python
mobile.button("OK").tap()
mobile.input("Username").fill(username)
mobile.checkbox("Remember me").check()
mobile.checkbox("Remember me").uncheck()
mobile.checkbox("Remember me").is_checked()
mobile.radio("Option A").tap()
mobile.dropdown("Country").select(option="India")
mobile.dropdown("Country").select(index=1)
```

Media, Evidence, Logs:

```python
mobile.screenshot(name)
mobile.take_screenshot(name)
mobile.capture_element_screenshot(target, name)
mobile.start_screen_recording()
mobile.stop_screen_recording(name)
mobile.visual_assert(baseline_name)
mobile.capture_photo()
mobile.switch_camera()
```

Logs and diagnostics:

```python
mobile.diagnose()
mobile.get_performance(package)
mobile.start_log_capture(path)
mobile.stop_log_capture()
mobile.get_logs(filters)
mobile.get_crash_logs()
mobile.start_network_capture(path)
mobile.stop_network_capture()
mobile.get_api_calls()
```

Device toggles:

```python
mobile.toggle_wifi(True)
mobile.toggle_wifi(False)
mobile.toggle_bluetooth(True)
mobile.toggle_bluetooth(False)
```

Signature:

```python
mobile.signature.on("signature_area").draw()
```

Image matching:

```python
mobile.find_by_image_click(template_path, threshold=0.8)
```

)RULES"
    R"RULES(## PanelForm API

Inside screen classes, prefer:

```python
self.verify_on_screen()
self.tap(target)
self.fill(target, value)
self.press_key("Enter")
self.go_back()
self.go_home()
self.wait_for_page_ready()
self.wait_until_visible(target)
self.verify_text(text)
self.screenshot(name)
self.button("OK").tap()
self.input("Username").fill(username)
```

Common built-in buttons:

self.ok, self.cancel, self.save, self.yes, self.no

)RULES"
    R"RULES(## Recorded Step Conversion

Recorded:

```python
userLoginScreen.mobile.fill("User ID", "D44TALMERON")
userLoginScreen.mobile.press_key("Enter")
userLoginScreen.mobile.fill("Route ID", "X444")
userLoginScreen.mobile.press_key("Enter")
userLoginScreen.mobile.fill("PIN", "9157")
userLoginScreen.mobile.press_back()
userLoginScreen.mobile.tap("com.vorla.quintar.kvb:id/user_login_fab_next")
```

Generate/update:

```python
from orvanta.api.panel_form import PanelForm


class UserLoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".src.activities.UserLoginActivity"

    def login(self, user_id: str, route_id: str, pin: str):
        self.verify_on_screen()
        self.mobile.fill("User ID", user_id)
        self.mobile.press_key("Enter")
        self.mobile.fill("Route ID", route_id)
        self.mobile.press_key("Enter")
        self.mobile.fill("PIN", pin)
        self.mobile.press_back()
        self.mobile.tap("com.vorla.quintar.kvb:id/user_login_fab_next")
        return self
```

Test:

```python
UserLoginScreen(mobile).login(USER_ID, ROUTE_ID, PIN)
```

)RULES"
    R"RULES(## Output Contract

Return JSON only. No markdown outside JSON.

```json
{
  "summary": "Updated existing SOM files and generated compact testcase.",
  "files": [
    {
      "path": "screens/user_login_screen.py",
      "content": "from orvanta.api.panel_form import PanelForm\n\n\nclass UserLoginScreen(PanelForm):\n..."
    },
    {
      "path": "tests/test_kvb_delivery_flow.py",
      "content": "from screens.user_login_screen import UserLoginScreen\n\n\nDEPOT_ID = \"44\"\n..."
    }
  ]
}
```

Each file must contain full final content, not a diff.

)RULES"
    R"RULES(## Final Checklist

Before returning JSON, verify:

- Existing SOM files are reused.
- New methods are added to the correct screen class.
- No duplicate screen classes.
- One screen class per file.
- Testcase is compact.
- Test data is parameterized.
- Locators are preserved exactly.
- Orvanta APIs are valid.
- Imports are complete.
- Python syntax is valid.)RULES";

}  // namespace

// Adjacent raw string literals in kRules join into one char array that has a single terminating
// NUL at the end. sizeof(kRules) - 1 is therefore the text's exact length, fixed at compile time,
// so no strlen scan is needed and the NUL never reaches Python. The returned str ends on the last
// checklist line, "Python syntax is valid.", with no trailing newline. The constant array is
// shared by all calls, while each call builds a new str from the first byte up to that length.
nb::str build_production_rules() { return nb::str(kRules, sizeof(kRules) - 1); }

}  // namespace orvanta::smith
