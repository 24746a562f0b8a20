"""Evidence copies of the latest screenshot: names, numbering, failures, overlapping captures."""

import os
import threading

import pytest


@pytest.fixture
def window(make_window):
    return make_window()


def shoot(window, content=b"\x89PNG first"):
    with open(window.screenshot_path, "wb") as file:
        file.write(content)


def names(window):
    return sorted(os.listdir(window.ai_evidence_dir))


def test_no_screenshot_yet(window):
    assert window._capture_ai_evidence_copy("refresh") is None and window.ai_screenshot_index == 0
    shoot(window)
    path = window._capture_ai_evidence_copy("refresh")
    assert path == os.path.join(window.ai_evidence_dir, "0001_refresh.png") and names(window) == ["0001_refresh.png"]
    assert window._capture_ai_evidence_copy() == os.path.join(window.ai_evidence_dir, "0002_screen.png")


@pytest.mark.parametrize("label, name", [
    ("refresh", "refresh"),
    ("action_refresh_3", "action_refresh_3"),
    ("Log in/out?", "Log_in_out_"),
    ("a" * 50, "a" * 40),
    ("é/" * 30, "é_" * 20),
    ("Café 日本 ٣ ½ Ⅷ", "Café_日本_٣_½_Ⅷ"),
    ("tab\tand\nline.png", "tab_and_line_png"),
    ("😀-x", "_-x"),
    ("", ""),
])
def test_safe_labels(window, label, name):
    shoot(window)
    window.ai_screenshot_index = 41
    path = window._capture_ai_evidence_copy(label)
    assert os.path.basename(path) == f"0042_{name}.png" and window.ai_screenshot_index == 42


def test_copy_is_whole_with_times_and_mode(window):
    shoot(window, bytes(range(256)) * 100)
    os.chmod(window.screenshot_path, 0o640)
    os.utime(window.screenshot_path, (1_000_000_000, 1_200_000_000))
    path = window._capture_ai_evidence_copy("refresh")
    with open(path, "rb") as file:
        assert file.read() == bytes(range(256)) * 100
    status = os.stat(path)
    assert status.st_mtime == 1_200_000_000 and status.st_mode & 0o777 == 0o640


def test_numbers_beyond_four_digits_and_replaced_files(window):
    shoot(window, b"new")
    window.ai_screenshot_index = 9999
    assert os.path.basename(window._capture_ai_evidence_copy("refresh")) == "10000_refresh.png"
    assert names(window) == ["10000_refresh.png"]  # sorts before 9999_refresh.png would
    window.ai_screenshot_index = 9999
    with open(os.path.join(window.ai_evidence_dir, "10000_refresh.png"), "wb") as file:
        file.write(b"older run")
    window._capture_ai_evidence_copy("refresh")
    with open(os.path.join(window.ai_evidence_dir, "10000_refresh.png"), "rb") as file:
        assert file.read() == b"new"


def test_failed_copy_uses_up_its_number(window):
    shoot(window)
    evidence = window.ai_evidence_dir
    window.ai_evidence_dir = os.path.join(evidence, "missing", "folder")
    assert window._capture_ai_evidence_copy("refresh") is None and window.ai_screenshot_index == 1
    window.ai_evidence_dir = evidence
    assert os.path.basename(window._capture_ai_evidence_copy("refresh")) == "0002_refresh.png"
    assert window._capture_ai_evidence_copy(12) is None and window.ai_screenshot_index == 3  # a label must be text


def test_same_image_again_under_a_new_number(window):
    shoot(window, b"kept")
    window._capture_ai_evidence_copy("refresh")
    window._capture_ai_evidence_copy("action_refresh_1")  # the capture failed: the old file is copied again
    assert names(window) == ["0001_refresh.png", "0002_action_refresh_1.png"]


def test_overlapping_captures_get_distinct_numbers(window):
    shoot(window, b"x" * 200_000)
    results = []
    barrier = threading.Barrier(6)

    def worker(number):
        barrier.wait()
        for capture in range(1, 6):
            results.append(window._capture_ai_evidence_copy(f"action_refresh_{capture}"))

    workers = [threading.Thread(target=worker, args=(n,), daemon=True) for n in range(6)]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join(30)
    assert None not in results and len(set(results)) == 30 and window.ai_screenshot_index == 30
    assert sorted(int(name.split("_")[0]) for name in names(window)) == list(range(1, 31))
    for name in names(window):
        assert os.path.getsize(os.path.join(window.ai_evidence_dir, name)) == 200_000
