"""BaselineManager: baseline paths, presence and saving."""

import os
from pathlib import Path

import pytest

from orvanta.visual import BaselineManager


@pytest.mark.parametrize("test_id, platform, expected", [
    ("tests/test_login::TestLogin::test_ok", None, "tests_test_login__TestLogin__test_ok.png"),
    ("a:::b", None, "a__:b.png"),
    ("login [dark] v1.2\\x", None, "login [dark] v1.2\\x.png"),
    ("../escape", None, ".._escape.png"),
    ("home", "android", "android/home.png"),
    ("home", "", "home.png"),
])
def test_baseline_path(tmp_path, test_id, platform, expected):
    manager = BaselineManager(str(tmp_path / "baselines"))
    assert manager._root == tmp_path / "baselines"
    assert manager.baseline_path(test_id, platform=platform) == tmp_path / "baselines" / expected
    assert not (tmp_path / "baselines").exists()


def test_save_baseline_copies_refuses_to_replace_and_replaces_on_request(tmp_path, make_image, visual_log):
    first = make_image("first.png")
    second = make_image("second.png", colour=(1, 2, 3))
    os.utime(first, (1_000_000, 1_000_000))
    manager = BaselineManager(tmp_path / "baselines")
    assert manager.has_baseline("t::a", platform="ios") is False

    saved = manager.save_baseline("t::a", first, platform="ios")
    assert saved == tmp_path / "baselines" / "ios" / "t__a.png" and isinstance(saved, Path)
    assert saved.read_bytes() == first.read_bytes() and saved.stat().st_mtime == 1_000_000
    assert manager.has_baseline("t::a", platform="ios") and not manager.has_baseline("t::a")
    assert visual_log() == [("INFO", f"visual:baseline_saved test=t::a path={saved}")]

    with pytest.raises(FileExistsError) as raised:
        manager.save_baseline("t::a", second, platform="ios")
    assert str(raised.value) == f"Baseline already exists at {saved}. Pass overwrite=True to replace it."
    assert saved.read_bytes() == first.read_bytes()

    assert manager.save_baseline("t::a", str(second), platform="ios", overwrite=True) == saved
    assert saved.read_bytes() == second.read_bytes()


def test_has_baseline_counts_a_folder_too(tmp_path):
    (tmp_path / "home.png").mkdir()
    assert BaselineManager(tmp_path).has_baseline("home") is True
