"""The installed package carries a .pyi stub beside every extension module, and a type checker reads the
interface from them: every stub checks clean, a typed use of every module checks clean, misuse is flagged."""

import importlib.machinery
import re
from pathlib import Path

import orvanta

PACKAGE = Path(orvanta.__file__).parent
README = Path(__file__).resolve().parents[2] / "README.md"


def extension_modules():
    """The dotted names of the package's extension modules, as installed."""
    files = [path for suffix in importlib.machinery.EXTENSION_SUFFIXES for path in PACKAGE.rglob("*" + suffix)]
    return sorted(".".join(("orvanta", *path.relative_to(PACKAGE).parent.parts, path.name.split(".")[0]))
                  for path in files)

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
        bounds: list[int] = mobile.element("Save").get_attribute("bounds")  # each entry keeps its type
        enabled: bool = mobile.element("Save").get_attribute("enabled")
        mobile.swipe(500, 1500, 500, 500, duration=200).execute_adb("shell", "input", "keyevent", "4")
        mobile.verify_text("Welcome", timeout=2.5).execute()
        mobile.wait_until_visible("Welcome", timeout=0.5).element("Save").wait_until_gone(timeout=1.5)
        mobile.checkbox("Remember").is_checked(timeout=0.5)
        engine.wait_element("Login", condition="clickable", timeout=2.5)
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


def test_every_generated_stub_passes_the_type_checker(type_check):
    stubs = sorted({".".join(("orvanta", *path.relative_to(PACKAGE).with_suffix("").parts))
                    for path in PACKAGE.rglob("*.pyi")})
    assert set(extension_modules()) <= set(stubs)
    errors, output = type_check("orvanta", *stubs)
    assert errors == [], output


def readme_first_test():
    """The first Python example of the README, as written there."""
    return re.search(r"```python\n(.*?)```", README.read_text(encoding="utf-8"), re.DOTALL).group(1)


def test_the_readme_first_test_is_typed_through_and_through(type_check):
    # --disallow-any-expr: an unannotated `mobile` (or a stub answering Any) would fail here.
    errors, output = type_check(flags=("--strict", "--disallow-any-expr"), test_readme=readme_first_test())
    assert "def test_login(mobile: Mobile) -> None:" in readme_first_test()
    assert errors == [], output


# Typical uses of the test helpers, the AI generation, window privacy, project setup, the agent runtime and
# the Studio; timeouts in fractions of a second as the engine takes them.
HELPERS = """
    import orvanta
    from orvanta import DataFactory
    from orvanta.deferred_checks import AssertionFailure, SoftAssert, SoftAssertionError, deferred_checks
    from orvanta.fixture_maker import FixtureMakerManager, random_email, random_password, timestamp_id
    from orvanta.rest_caller import ApiResponse, RestCaller, RestCallerError


    def test_profile() -> None:
        factory = DataFactory(seed=42)
        seed: int | None = factory.seed
        user: dict[str, object] = factory.user(role="admin")
        users: list[dict[str, object]] = FixtureMakerManager(seed=1).batch_users(2)
        address: str = random_email(domain="example.org")
        secret: str = random_password(16, special=False) + timestamp_id()
        api = RestCaller("http://127.0.0.1:8080/", default_headers={"Accept": "application/json"}, timeout=2.5)
        try:
            response: ApiResponse = api.post("/users", json={"email": address}, timeout=0.5, expected_status=(200, 201))
        except RestCallerError as error:
            raise AssertionError(error.message) from error
        body: str = response.text
        status: int = response.status_code
        headers: dict[str, str] = response.headers
        base: str = api.base_url
        limit: float = api.timeout
        with deferred_checks() as soft:
            soft.check_equal(status, 201, label="status")
            soft.check_contains(body, address)
        collector = SoftAssert()
        collector.check(response.json() is not None, expected=1, actual=2)
        failures: list[AssertionFailure] = collector.failures
        label: str | None = failures[0].label
        count: int = collector.failure_count
        failed: bool = collector.failed
        try:
            collector.assert_all()
        except SoftAssertionError as error:
            reported: list[AssertionFailure] = error.failures
            total: int = error.failure_count
"""

TOOLS = """
    import tkinter
    from pathlib import Path

    from orvanta.ai.model_gate import ModelGate, load_config
    from orvanta.ai.model_smith import REVIEW_DIR, GeneratedFile, generate_review_artifacts, normalize_generated_files
    from orvanta.recorder import VisualRecorder, main
    from orvanta.runtime.bot_runner import AgentRuntimeExecutor
    from orvanta.runtime.executor import RuntimeExecutor
    from orvanta.runtime.intent_mapper import IntentMapper
    from orvanta.runtime.queue import FlowContext
    from orvanta.setup import SetupManager
    from orvanta.utils.privacy_shield import PrivacyShield


    def generate(script: str, root: Path) -> list[GeneratedFile]:
        gate = ModelGate()
        model: str = gate.get_active_model()
        key: str | None = gate.get_api_key()
        settings: dict[str, object] = gate.config
        same: bool = gate.config_path == "orvanta.yaml" and load_config() == settings
        manifest: dict[str, object] = generate_review_artifacts(script, project_root=root, app_package="com.example")
        files = normalize_generated_files({"files": [{"path": "tests/test_a.py", "content": "pass"}]})
        first: str = files[0].path + files[0].content
        review: Path = root / REVIEW_DIR
        return files


    def protect(root: tkinter.Tk, password: tkinter.Entry) -> bool:
        shield = PrivacyShield(root)
        shield.register_sensitive_widget(password)
        shield.mask_sensitive_widgets()
        shield.apply_watermark()
        system: str = shield.system
        canvas: tkinter.Canvas | None = shield._watermark_canvas
        return shield.is_supported() and shield.is_enabled()


    def scaffold(folder: Path) -> None:
        manager = SetupManager()
        manager.generate_default_config(folder, overwrite=True)
        manager.generate_readme(str(folder))
        windows: bool = manager.is_windows
        name: str = manager.os


    def run_on_agent(context: FlowContext) -> None:
        runner = AgentRuntimeExecutor()
        steps: list[dict[str, object]] = IntentMapper().translate_flow(context)
        report = runner.finalize(context, "login")
        status: object = None if report is None else report["status"]
        server: str = runner.server_url
        limit: int = runner.timeout
        folder: Path = runner.output_dir
        executor = RuntimeExecutor()
        shots: Path = executor.screenshot_dir
        ready: bool = executor.adb.wait_for_page_ready(timeout=2.5)


    def studio() -> int:
        recorder = VisualRecorder()
        steps: list[str] = recorder.recorded_steps
        recorder.mobile.tap("Login").execute()
        delay: float = recorder.refresh_delay
        return main(output="recorded_test.py")
"""

MISUSED = """
    import orvanta
    from orvanta.ai.model_gate import ModelGate
    from orvanta.deferred_checks import SoftAssert
    from orvanta.recorder import VisualRecorder
    from orvanta.rest_caller import ApiResponse, RestCaller


    def misuse(soft: SoftAssert, response: ApiResponse, api: RestCaller, recorder: VisualRecorder) -> None:
        count: str = soft.failure_count
        text: bytes = response.text
        seed: str | None = orvanta.DataFactory().seed
        orvanta.DataFactory(seed="one")
        base: int = api.base_url
        path: int = ModelGate().config_path
        recorder.mobile.is_visible("Login", timeout="soon")
        orvanta.DataFactry()
"""


def test_a_type_checker_reads_the_helpers_tools_and_the_package_root(type_check):
    errors, output = type_check(helpers=HELPERS, tools=TOOLS, misused=MISUSED)
    assert errors == [
        'misused.py:10: error: Incompatible types in assignment (expression has type "int", variable has type "str")'
        '  [assignment]',
        'misused.py:11: error: Incompatible types in assignment (expression has type "str", variable has type '
        '"bytes")  [assignment]',
        'misused.py:12: error: Incompatible types in assignment (expression has type "int | None", variable has '
        'type "str | None")  [assignment]',
        'misused.py:13: error: Argument "seed" to "DataFactory" has incompatible type "str"; expected "int | None"'
        '  [arg-type]',
        'misused.py:14: error: Incompatible types in assignment (expression has type "str", variable has type "int")'
        '  [assignment]',
        'misused.py:15: error: Incompatible types in assignment (expression has type "str", variable has type "int")'
        '  [assignment]',
        'misused.py:16: error: Argument "timeout" to "is_visible" of "Mobile" has incompatible type "str"; '
        'expected "float"  [arg-type]',
        'misused.py:17: error: Module has no attribute "DataFactry"; maybe "DataFactory"?  [attr-defined]',
    ], output


MOBILE_MISUSED = """
    from orvanta.api.mobile import Mobile


    def misuse(mobile: Mobile) -> None:
        mobile.swipe("a", "b", 3, 4)
        mobile.execute_adb("shell", 5)
"""


def test_the_mobile_stub_types_the_swipe_points_and_the_adb_arguments(type_check):
    errors, output = type_check(mobile_misused=MOBILE_MISUSED)
    assert errors == [
        'mobile_misused.py:6: error: Argument 1 to "swipe" of "Mobile" has incompatible type "str"; expected "int"'
        '  [arg-type]',
        'mobile_misused.py:6: error: Argument 2 to "swipe" of "Mobile" has incompatible type "str"; expected "int"'
        '  [arg-type]',
        'mobile_misused.py:7: error: Argument 2 to "execute_adb" of "Mobile" has incompatible type "int"; '
        'expected "str"  [arg-type]',
    ], output


def test_every_extension_module_has_a_typed_use_in_the_stub_tests():
    sources = "".join(path.read_text(encoding="utf-8") for path in Path(__file__).parent.glob("test_*stubs.py"))
    used = set(re.findall(r"from (orvanta(?:\.\w+)+) import", sources))
    assert [name for name in extension_modules() if name != "orvanta._common" and name not in used] == []
