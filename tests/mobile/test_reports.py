"""inspect and diagnose: the printed reports, byte for byte, on a recording fake engine."""

import pytest


def element(cls, text="", desc="", rid="", bounds=(0, 0, 10, 10)):
    # The engine gives bounds as a list of four integers.
    return {"text": text, "content-desc": desc, "resource-id": rid, "class": cls, "bounds": list(bounds),
            "center": (0, 0), "clickable": False, "checked": False, "focused": False, "enabled": True}


LOGIN_SCREEN = [
    element("android.widget.FrameLayout", bounds=(0, 0, 1080, 2400)),
    element("android.widget.TextView", text="Welcome", rid="org.sample:id/title", bounds=(0, 63, 1080, 210)),
    element("android.widget.EditText", text="Username", rid="username"),
    element("android.widget.Button", text="Sign in", rid="login_button", bounds=(48, 900, 1032, 1020)),
    element("android.widget.RadioButton", text="Staff"),
    element("android.widget.ImageButton", desc="Show password"),
    element("android.widget.CheckedTextView", text="Remember"),
    element("android.widget.ImageView", desc="Logo"),
    element("android.widget.CheckBox", text="I agree"),
    element("android.widget.Switch", text="Dark mode"),
    element("", text="It's {odd}"),
    element("CustomView", text="tab"),
]

INSPECTOR_HEADING = (
    "\n"
    "--- UI Inspector ---\n"
    "💡 TIP: Refer to DOCS.md for POM and advanced interaction examples.\n"
)


def test_inspect_prints_every_element_with_its_label_and_locator_attributes(fake_mobile, capsys):
    fake_mobile._executor.adb.answers["get_all_elements"] = LOGIN_SCREEN

    assert fake_mobile.inspect() is fake_mobile

    assert capsys.readouterr().out == INSPECTOR_HEADING + (
        "[0] ELEMENT: text='', desc='', id='', bounds='(0, 0, 1080, 2400)', class='FrameLayout'\n"
        "[1] TEXT: text='Welcome', desc='', id='org.sample:id/title', bounds='(0, 63, 1080, 210)', class='TextView'\n"
        "[2] INPUT: text='Username', desc='', id='username', bounds='(0, 0, 10, 10)', class='EditText'\n"
        "[3] BUTTON: text='Sign in', desc='', id='login_button', bounds='(48, 900, 1032, 1020)', class='Button'\n"
        "[4] RADIO: text='Staff', desc='', id='', bounds='(0, 0, 10, 10)', class='RadioButton'\n"
        "[5] BUTTON: text='', desc='Show password', id='', bounds='(0, 0, 10, 10)', class='ImageButton'\n"
        "[6] TEXT: text='Remember', desc='', id='', bounds='(0, 0, 10, 10)', class='CheckedTextView'\n"
        "[7] IMAGE: text='', desc='Logo', id='', bounds='(0, 0, 10, 10)', class='ImageView'\n"
        "[8] CHECKBOX: text='I agree', desc='', id='', bounds='(0, 0, 10, 10)', class='CheckBox'\n"
        "[9] SWITCH: text='Dark mode', desc='', id='', bounds='(0, 0, 10, 10)', class='Switch'\n"
        "[10] ELEMENT: text='It's {odd}', desc='', id='', bounds='(0, 0, 10, 10)', class=''\n"
        "[11] ELEMENT: text='tab', desc='', id='', bounds='(0, 0, 10, 10)', class='CustomView'\n"
    )
    assert fake_mobile._executor.calls == [("execute", (), {}), ("get_all_elements", (), {})]


def test_inspect_of_a_screen_without_elements_prints_only_the_heading(fake_mobile, capsys):
    fake_mobile._executor.adb.answers["get_all_elements"] = []

    fake_mobile.inspect()

    assert capsys.readouterr().out == INSPECTOR_HEADING


def test_inspect_defaults_missing_keys_to_empty_text(fake_mobile, capsys):
    fake_mobile._executor.adb.answers["get_all_elements"] = [{"text": "bare"}]

    fake_mobile.inspect()

    assert capsys.readouterr().out.endswith(
        "[0] ELEMENT: text='bare', desc='', id='', bounds='', class=''\n")


def test_inspect_flush_error_propagates_before_printing(fake_mobile, capsys):
    fake_mobile._executor.fail_with = RuntimeError("queued tap failed")

    with pytest.raises(RuntimeError, match="queued tap failed"):
        fake_mobile.inspect()
    assert capsys.readouterr().out == ""


DEVICE = {"os_version": "14", "model": "Phone X", "manufacturer": "Acme", "resolution": "1080x2400",
          "density": "420", "serial": "emulator-5554"}


@pytest.mark.parametrize(
    "app, stats, focus_line, stats_line",
    [
        ({"package": "org.sample.shop", "activity": "org.sample.shop.MainActivity"},
         {"memory_mb": 183.45, "cpu_percent": "12%"},
         "FOCUS:  org.sample.shop / org.sample.shop.MainActivity", "STATS:  Memory: 183.45 MB | CPU: 12%"),
        ({"package": "unknown", "activity": "unknown"}, {"memory_mb": 0.0, "cpu_percent": "0%"},
         "FOCUS:  unknown / unknown", "STATS:  Memory: 0.0 MB | CPU: 0%"),
        ({"package": "org.sample", "activity": ".Home"}, {"memory_mb": round(187904 / 1024, 2), "cpu_percent": "7%"},
         "FOCUS:  org.sample / .Home", "STATS:  Memory: 183.5 MB | CPU: 7%"),
    ],
)
def test_diagnose_reads_everything_then_prints_the_report(fake_mobile, capsys, app, stats, focus_line, stats_line):
    engine = fake_mobile._executor.adb
    engine.answers.update(get_device_info=DEVICE, get_current_app_info=app, get_performance_stats=stats)

    assert fake_mobile.diagnose() is fake_mobile

    assert capsys.readouterr().out == (
        "\n"
        "--- Orvanta Diagnostic Report ---\n"
        "DEVICE: Acme Phone X (Android 14)\n"
        "SERIAL: emulator-5554\n"
        "SCREEN: 1080x2400 (420)\n"
        f"{focus_line}\n"
        f"{stats_line}\n"
        "-----------------------------------\n"
    )
    flush = ("execute", (), {})
    assert fake_mobile._executor.calls == [
        flush, flush, ("get_device_info", (), {}), flush, ("get_current_app_info", (), {}),
        flush, ("get_performance_stats", (app["package"],), {})]


def test_diagnose_prints_a_device_without_serial_as_none(fake_mobile, capsys):
    engine = fake_mobile._executor.adb
    engine.answers.update(get_device_info=dict(DEVICE, serial=None, resolution="unknown"),
                          get_current_app_info={"package": "p", "activity": "a"},
                          get_performance_stats={"memory_mb": 1.0, "cpu_percent": "1%"})

    fake_mobile.diagnose()

    out = capsys.readouterr().out
    assert "\nSERIAL: None\nSCREEN: unknown (420)\n" in out


def test_diagnose_prints_nothing_when_a_query_fails(fake_mobile, capsys):
    def broken(package):
        raise RuntimeError("top failed")

    engine = fake_mobile._executor.adb
    engine.answers.update(get_device_info=DEVICE, get_current_app_info={"package": "p", "activity": "a"},
                          get_performance_stats=broken)

    with pytest.raises(RuntimeError, match="top failed"):
        fake_mobile.diagnose()
    assert capsys.readouterr().out == ""
