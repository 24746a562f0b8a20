import stat
import textwrap

import pytest
import yaml

from orvanta.commands import core as c
from orvanta.devices.manager import DeviceManager
from orvanta.runtime.queue import FlowContext
from orvanta.runtime.translator import Translator


@pytest.fixture
def fake_adb(tmp_path):
    """fake_adb(stdout, code=0): an adb stand-in that records its arguments and prints `stdout`."""

    def make(stdout, code=0):
        (tmp_path / "out.txt").write_text(stdout)
        script = tmp_path / "adb"
        script.write_text(textwrap.dedent(f"""\
            #!/bin/sh
            printf '%s\\n' "$@" > "{tmp_path}/args.txt"
            cat "{tmp_path}/out.txt"
            echo "failure text" >&2
            exit {code}
            """))
        script.chmod(script.stat().st_mode | stat.S_IEXEC)
        return str(script)

    make.args = lambda: (tmp_path / "args.txt").read_text().split()
    return make


LISTINGS = [
    ("List of devices attached\n\n", []),
    (
        "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
        "List of devices attached\n"
        "emulator-5554          device product:sdk_gphone64 model:sdk_gphone64_x86_64 device:emu64x transport_id:1\n"
        "R58M123              unauthorized usb:1-1 transport_id:2\n"
        "10.0.0.7:5555          offline transport_id:3\n"
        "0123456789ABCDEF       device usb:2-1 transport_id:4\n",
        [("emulator-5554", "sdk_gphone64_x86_64"), ("0123456789ABCDEF", "0123456789ABCDEF")],
    ),
]


@pytest.mark.parametrize("stdout, expected", LISTINGS)
def test_lists_ready_devices_with_id_and_name(fake_adb, stdout, expected):
    devices = DeviceManager(adb_path=fake_adb(stdout)).list_connected_devices()
    assert [(d.id, d.name) for d in devices] == expected
    assert fake_adb.args() == ["devices", "-l"]


def test_lists_every_device_with_its_state(fake_adb):
    devices = DeviceManager(adb_path=fake_adb(LISTINGS[1][0])).list_all_devices()
    assert [(d.id, d.state) for d in devices] == [("emulator-5554", "device"), ("R58M123", "unauthorized"),
                                                  ("10.0.0.7:5555", "offline"), ("0123456789ABCDEF", "device")]


def test_a_failing_adb_raises_with_its_message(fake_adb):
    with pytest.raises(RuntimeError, match="failure text"):
        DeviceManager(adb_path=fake_adb("", code=1)).list_connected_devices()


def test_a_missing_adb_raises(tmp_path):
    with pytest.raises(FileNotFoundError):
        DeviceManager(adb_path=str(tmp_path / "no-adb")).list_connected_devices()


@pytest.mark.parametrize("path", ["", None])
def test_empty_adb_path_means_adb_on_the_search_path(path):
    assert DeviceManager(adb_path=path).adb_path == "adb"


def test_translated_flow_is_plain_data_in_queue_order():
    context = FlowContext()
    for record in (
        c.TapCommand("Login"),
        c.ADBCommand(["shell", "ls"]),
        c.MultiTouchCommand([(1, 2), (3, 4)], 300),
        c.BackCommand(),
        c.StopNetworkCaptureCommand(),
        c.SetLocationCommand(1.5, 2.5),
        c.TapCommand(object()),
    ):
        context.add_command(record)
    flow = Translator().translate_flow(context)
    steps = flow["steps"]
    assert steps[:6] == [
        {"tap": {"target": "Login"}},
        {"adb": {"args": ["shell", "ls"]}},
        {"multi_touch": {"points": [[1, 2], [3, 4]], "duration": 300}},
        {"back": {}},
        {"stop_network_capture": {}},
        {"set_location": {"latitude": 1.5, "longitude": 2.5}},
    ]
    assert isinstance(steps[6]["tap"]["target"], str)
    assert yaml.safe_load(yaml.safe_dump(flow)) == flow
