"""The installed package carries a .pyi stub beside every extension module, and a type checker reads the
interface from them: a typed script that uses the API checks clean, a misspelt method is flagged."""

import importlib.machinery
from pathlib import Path

import orvanta

PACKAGE = Path(orvanta.__file__).parent

CLEAN = """
    from orvanta.api.mobile import ElementAPI, Mobile
    from orvanta.runtime.adapter import RuntimeAdapter
    from orvanta.runtime.device_runner import ADBRuntime
    from orvanta.runtime.queue import FlowContext


    def flow(mobile: Mobile) -> bool:
        mobile.launch_app("com.example.app").tap("Login").fill("User", "bob").press_back()
        mobile.element("Save").tap().swipe(1, 2, 3, 4)
        rows: list[ElementAPI] = mobile.element("List").children(timeout=0)
        mobile.below("Email").input().fill("a@b.c")
        mobile.checkbox("Remember").check()
        text: str | None = mobile.get_text("Welcome")
        queued: list[object] = mobile._context.commands
        engine: ADBRuntime = mobile._executor.adb
        point: tuple[int, int] | None = engine.find_coordinates("Login")
        attributes: dict[str, object] = mobile.element("Save").get_attributes()
        mobile.verify_text("Welcome", timeout=3).execute()
        return mobile.is_visible("Welcome", timeout=5) and engine.tap("Login")


    class Adapter(RuntimeAdapter):
        def tap(self, target: str) -> None: ...
        def fill(self, field: str, value: str) -> None: ...
        def clear(self, field: str) -> None: ...
        def scroll(self, direction: str) -> None: ...
        def visible(self, target: str) -> None: ...
        def wait(self, condition: str, timeout: int) -> None: ...
        def screenshot(self, name: str | None = None) -> None: ...
        def execute_flow(self, flow_file: str) -> None: ...


    Adapter().tap("Login")
    FlowContext().add_command(None)
"""

MISSPELT = """
    from orvanta.api.mobile import Mobile


    def flow(mobile: Mobile) -> None:
        mobile.tap("Login").fil("User", "bob")
"""


def test_every_extension_module_has_its_stub_and_the_package_is_typed():
    extensions = [path for suffix in importlib.machinery.EXTENSION_SUFFIXES for path in PACKAGE.rglob("*" + suffix)]
    assert extensions
    assert [path for path in extensions if not path.with_name(path.name.split(".")[0] + ".pyi").is_file()] == []
    assert (PACKAGE / "py.typed").is_file()


def test_a_type_checker_reads_the_interface_from_the_stubs(type_check):
    errors, output = type_check(clean=CLEAN, misspelt=MISSPELT)
    assert errors == ['misspelt.py:6: error: "Mobile" has no attribute "fil"; maybe "fill"?  [attr-defined]'], output
