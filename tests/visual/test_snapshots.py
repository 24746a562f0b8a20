"""VisualTester and assert_screenshot_match on a driver whose screen the test sets."""

import base64
import binascii
import sys

import pytest
from PIL import Image

from orvanta.errors import VisualDifferenceError
from orvanta.visual import BaselineManager, ScreenshotDiff, VisualTester, assert_screenshot_match


@pytest.fixture
def tester(screen_driver, tmp_path):
    return VisualTester(screen_driver, tmp_path / "baselines", str(tmp_path / "artifacts"))


def artefact(tmp_path, name):
    return tmp_path / "artifacts" / "screenshots" / "visual" / name


def test_constructor_sets_its_four_fields_and_creates_nothing(screen_driver, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    tester = VisualTester(screen_driver)
    assert list(vars(tester)) == ["driver", "baselines_dir", "artifacts_dir", "manager"]
    assert tester.driver is screen_driver
    assert (str(tester.baselines_dir), str(tester.artifacts_dir)) == ("baselines", "artifacts")
    assert isinstance(tester.manager, BaselineManager) and str(tester.manager._root) == "baselines"
    assert list(tmp_path.iterdir()) == []


def test_a_snapshot_life_first_run_match_mismatch_and_update(tester, screen_driver, tmp_path):
    baseline = tmp_path / "baselines" / "tests_login__ok.png"
    assert tester.assert_snapshot("tests/login::ok") is None
    assert baseline.read_bytes() == artefact(tmp_path, "tests_login__ok.png").read_bytes()
    assert not artefact(tmp_path, "tests_login__ok_diff.png").exists()

    result = tester.assert_snapshot("tests/login::ok")
    assert result == ScreenshotDiff(True, 0.0, 0, 100, artefact(tmp_path, "tests_login__ok_diff.png"))
    assert artefact(tmp_path, "tests_login__ok_diff.png").exists()

    screen_driver.screen.putpixel((0, 0), (0, 0, 0))
    screen_driver.screen.putpixel((1, 0), (0, 0, 0))
    with pytest.raises(VisualDifferenceError) as raised:
        tester.assert_snapshot("tests/login::ok")
    assert str(raised.value) == "Visual regression detected for snapshot tests/login::ok: diff=0.0200"
    assert tester.assert_snapshot("tests/login::ok", threshold=0.05).match is True

    assert tester.assert_snapshot("tests/login::ok", update_baseline=True) is None
    assert baseline.read_bytes() == artefact(tmp_path, "tests_login__ok.png").read_bytes()
    assert tester.assert_snapshot("tests/login::ok").diff_pixels == 0
    assert screen_driver.captures == 6


def test_a_bad_capture_leaves_earlier_files_as_they_were(tester, screen_driver, tmp_path):
    tester.assert_snapshot("home")
    before = artefact(tmp_path, "home.png").read_bytes()
    screen_driver.screen = "not base64!"
    with pytest.raises(binascii.Error):
        tester.assert_snapshot("home")
    assert artefact(tmp_path, "home.png").read_bytes() == before


def test_first_run_and_update_need_no_pillow(tester, screen_driver, monkeypatch):
    screen_driver.screen = screen_driver.get_screenshot_as_base64()  # captured before Pillow goes
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    assert tester.assert_snapshot("home") is None
    assert tester.assert_snapshot("home", update_baseline=True) is None
    with pytest.raises(ImportError, match="^Pillow is required"):
        tester.assert_snapshot("home")


def test_assert_screenshot_match_ignores_the_platform(screen_driver, tmp_path):
    folders = dict(baselines_dir=tmp_path / "baselines", artifacts_dir=tmp_path / "artifacts")
    assert assert_screenshot_match(screen_driver, "home", platform="android", **folders) is None
    assert (tmp_path / "baselines" / "home.png").exists() and not (tmp_path / "baselines" / "android").exists()
    result = assert_screenshot_match(screen_driver, "home", str(tmp_path / "baselines"), str(tmp_path / "artifacts"),
                                     platform="android", threshold=0.0)
    assert result.match is True
    screen_driver.screen = Image.new("RGB", (10, 10), (0, 0, 0))
    assert assert_screenshot_match(screen_driver, "home", update_baselines=True, **folders) is None
    assert (tmp_path / "baselines" / "home.png").read_bytes() == base64.b64decode(
        screen_driver.get_screenshot_as_base64())
