"""The plain-Python modules of the package (configuration, devices, agent client, translator, command records,
errors, actions, command line, pytest plugin) pass the strict type checker, and a typical use of them types
through."""

HOST_MODULES = ["orvanta.actions", "orvanta.cli", "orvanta.commands.core", "orvanta.config.models",
                "orvanta.devices.manager", "orvanta.errors", "orvanta.pytest_plugin", "orvanta.runtime.agent_client",
                "orvanta.runtime.translator"]

# PyYAML ships its types as a separate package (types-PyYAML); without it, yaml reads as untyped.
STRICT = ("--strict", "--disable-error-code", "import-untyped")

USE = """
    import pytest

    from orvanta.cli import Finding, main, session_problem
    from orvanta.config.models import ConfigKeyWarning, OrvantaConfig, load_config
    from orvanta.devices.manager import DeviceInfo, DeviceManager
    from orvanta.runtime.agent_client import AgentServerClient


    def test_setup(request: pytest.FixtureRequest) -> None:
        config: OrvantaConfig = load_config()
        timeout: float = config.timeout
        devices: list[DeviceInfo] = DeviceManager(adb_path=config.tools.adb_path).list_connected_devices()
        serials: list[str] = [device.id for device in devices]
        problem: Finding | None = session_problem()
        status: int = main(["doctor"])
        client = AgentServerClient("http://127.0.0.1:8080", request_timeout=2.5)
        report: dict[str, object] = client.wait_for_execution("run-1", timeout=0.5)
        warning: type[UserWarning] = ConfigKeyWarning
        misread: int = config.get_all_config_values()
"""


def test_the_host_modules_pass_the_strict_type_checker(type_check):
    errors, output = type_check(*HOST_MODULES, flags=STRICT)
    assert errors == [] and "usage:" not in output, output


def test_a_typical_use_of_the_host_modules_types_through(type_check):
    errors, output = type_check(flags=STRICT, use=USE)
    # The one mistake of the use is found, so the checker read the rest through the modules' annotations.
    assert errors == ['use.py:20: error: Incompatible types in assignment (expression has type "dict[str, Any]", '
                      'variable has type "int")  [assignment]'], output
