import os
import shutil
from pathlib import Path

import pytest

from orvanta.config.models import load_config

STARTED, ENDED = ("INFO", "Automation session started."), ("INFO", "Automation session ended.")
DAY = 86400


def reload_config(executor, project, text):
    project.write(text + "devices:\n  - udid: emulator-5554\n")
    executor.config = load_config()


def test_start_and_stop_with_recording_and_home_presses(executor, engine, project, fake_clock, logs):
    reload_config(executor, project, "record_video: true\npress_home_on_start: true\npress_home_on_end: true\n")
    executor.start_session()
    assert engine.calls == [("start_recording", (), {}), ("press_home", (), {})]
    assert fake_clock.sleeps == [1, 1]
    assert executor._session_active is True and executor._current_session_name == "test_session_1700000000"
    assert [entry for entry in logs if entry[0] == "INFO"] == [STARTED]

    engine.calls.clear()
    fake_clock.sleeps.clear()
    executor.stop_session()
    video = os.path.join(".orvanta", "recordings", "test_session_1700000000.mp4")
    assert engine.calls == [("press_home", (), {}), ("stop_recording", (video,), {})]
    assert type(engine.calls[1][1][0]) is str
    assert fake_clock.sleeps == [1, 1]
    assert (executor._session_active, executor._current_session_name) == (False, None)
    assert [entry for entry in logs if entry[0] == "INFO"] == [STARTED, ENDED]


def test_repeated_start_and_stop_without_session_do_nothing(executor, engine, project, logs):
    reload_config(executor, project, "record_video: true\npress_home_on_start: true\n")
    executor.stop_session()
    executor.start_session()
    marker = project.path / ".orvanta" / "screenshots" / "kept.png"
    marker.write_bytes(b"x")
    executor.start_session()
    assert marker.exists()
    assert [call[0] for call in engine.calls] == ["start_recording", "press_home"]
    assert [entry for entry in logs if entry[0] == "INFO"] == [STARTED]


def test_stop_session_when_home_press_fails(executor, engine, project, logs):
    reload_config(executor, project, "record_video: true\npress_home_on_end: true\n")
    executor.start_session()
    failure = RuntimeError("device gone")
    engine.answers["press_home"] = failure
    with pytest.raises(RuntimeError) as raised:
        executor.stop_session()
    assert raised.value is failure
    assert executor._session_active is False and executor._current_session_name is None
    assert logs[-1] == ENDED
    assert "stop_recording" not in [call[0] for call in engine.calls]


def test_a_failed_start_leaves_the_session_inactive(executor, engine, project):
    reload_config(executor, project, "record_video: true\n")
    engine.answers["start_recording"] = RuntimeError("no screenrecord")
    with pytest.raises(RuntimeError):
        executor.start_session()
    assert executor._session_active is False


def test_start_session_empties_screenshot_and_temp_folders_and_keeps_recordings(executor, project, fake_clock):
    base = project.path / ".orvanta"
    for folder in ("screenshots/sub", "temp", "recordings"):
        (base / folder).mkdir(parents=True, exist_ok=True)
    for name in ("screenshots/a.png", "screenshots/sub/b.png", "temp/flow.yaml", "recordings/new.mp4"):
        (base / name).write_text("x")
    os.utime(base / "recordings" / "new.mp4", (fake_clock.now, fake_clock.now))
    executor.start_session()
    assert os.listdir(base / "screenshots") == [] and os.listdir(base / "temp") == []
    assert os.listdir(base / "recordings") == ["new.mp4"]


def test_start_session_creates_missing_folders(executor, project):
    reload_config(executor, project, "screenshots_dir: deep/shots\nrecordings_dir: deep/videos\noutput_dir: out\n")
    from orvanta.runtime.executor import RuntimeExecutor

    fresh = RuntimeExecutor()
    fresh.start_session()
    assert all((project.path / p).is_dir() for p in ("deep/shots", "deep/videos", "out/temp"))


@pytest.mark.parametrize(
    "retention, ages, kept",
    [
        (5, {"equal.mp4": 5 * DAY, "older.mp4": 5 * DAY + 0.5, "new.mp4": 0}, {"equal.mp4", "new.mp4"}),
        (0, {"now.mp4": 0, "past.mp4": 0.25}, {"now.mp4"}),
        (1, {"old.txt": 9 * DAY, "old.MP4.bak": 9 * DAY, "old.mp4": 9 * DAY}, {"old.txt", "old.MP4.bak"}),
    ],
)
def test_purge_deletes_videos_strictly_older_than_retention(executor, project, fake_clock, retention, ages, kept):
    reload_config(executor, project, f"recording_retention_days: {retention}\n")
    folder = project.path / ".orvanta" / "recordings"
    (folder / "sub").mkdir(parents=True)
    (folder / "sub" / "ancient.mp4").write_text("x")
    os.utime(folder / "sub" / "ancient.mp4", (0, 0))
    for name, age in ages.items():
        (folder / name).write_text("x")
        os.utime(folder / name, (fake_clock.now - age, fake_clock.now - age))
    executor.purge_old_recordings()
    assert set(os.listdir(folder)) == kept | {"sub"}
    assert (folder / "sub" / "ancient.mp4").exists()


def test_purge_ignores_failed_deletions_and_a_missing_folder(executor, project, undeletable):
    executor.purge_old_recordings()  # no folder yet
    folder = project.path / ".orvanta" / "recordings"
    folder.mkdir(parents=True)
    for name in ("a.mp4", "b.mp4"):
        (folder / name).write_text("x")
        os.utime(folder / name, (0, 0))
    undeletable("a.mp4")
    executor.purge_old_recordings()
    assert os.listdir(folder) == ["a.mp4"]


@pytest.mark.parametrize(
    "key, value, workdir",
    [
        ("screenshots_dir", ".", ""),
        ("screenshots_dir", "{project}", ""),
        ("screenshots_dir", "..", ""),
        ("screenshots_dir", "{project}/sub/../..", ""),
        ("screenshots_dir", "~", ""),
        ("screenshots_dir", "{project}/home", ""),
        ("screenshots_dir", "/", ""),
        ("output_dir", "..", "work/temp"),  # the temp folder <output_dir>/temp is the working folder
    ],
)
def test_cleanup_refuses_to_delete_dangerous_folders(executor, project, monkeypatch, key, value, workdir):
    deleted = []
    monkeypatch.setattr(shutil, "rmtree", lambda path, *a, **k: deleted.append(path))
    (project.path / "home").mkdir()
    (project.path / "work" / "temp").mkdir(parents=True)
    (project.path / "keep.txt").write_text("x")
    monkeypatch.chdir(project.path / workdir)
    value = value.format(project=project.path)
    if key == "screenshots_dir":
        executor.screenshot_dir = Path(value)
    else:
        executor.temp_dir = Path(value) / "temp"
    with pytest.raises(ValueError, match=key):
        executor.cleanup_all()
    with pytest.raises(ValueError, match=key):
        executor.start_session()
    assert deleted == []
    assert executor._session_active is False
    assert (project.path / "keep.txt").exists()


@pytest.mark.parametrize("case, reason", [("above-home", "home folder"), ("symbolic-link", "symbolic link")])
def test_cleanup_refuses_a_folder_holding_home_and_a_symbolic_link(executor, project, monkeypatch, case, reason):
    home = project.path / "users" / "me"
    home.mkdir(parents=True)
    monkeypatch.setenv("HOME", str(home))
    target = project.path / "shots"
    target.mkdir()
    link = project.path / "shots-link"
    link.symlink_to(target, target_is_directory=True)
    for folder in (home, target):
        (folder / "keep.txt").write_text("x")
    executor.screenshot_dir = project.path / "users" if case == "above-home" else link
    with pytest.raises(ValueError, match=f"'screenshots_dir'.*{reason}"):
        executor.cleanup_all()
    assert (home / "keep.txt").exists() and (target / "keep.txt").exists()


MARKER = ".made-by-orvanta"


def fresh_executor():
    from orvanta.runtime.executor import RuntimeExecutor

    return RuntimeExecutor()


@pytest.mark.parametrize(
    "settings, key, files",
    [
        ("screenshots_dir: shared/shots\n", "screenshots_dir", ["shared/shots/theirs.png"]),
        ("screenshots_dir: shared/shots\n", "screenshots_dir", ["shared/shots/sub/deep.png"]),
        ("output_dir: out\n", "output_dir", ["out/temp/notes.txt"]),
        ("output_dir: .\n", "output_dir", ["temp/notes.txt"]),
        ("screenshots_dir: .orvanta\n", "screenshots_dir", [".orvanta/recordings/kept.mp4"]),
    ],
)
def test_a_folder_the_system_did_not_make_is_not_emptied(executor, project, settings, key, files):
    reload_config(executor, project, settings)
    (project.path / ".orvanta/temp").mkdir(parents=True)
    (project.path / ".orvanta/temp/flow.yaml").write_text("x")  # the other folder: checked first, kept too
    for name in files:
        (project.path / name).parent.mkdir(parents=True, exist_ok=True)
        (project.path / name).write_text("keep")
    with pytest.raises(ValueError, match=f"'{key}'.*not made by Orvanta") as raised:
        fresh_executor().start_session()
    assert f"set '{key}' to a new folder" in str(raised.value)
    assert all((project.path / name).read_text() == "keep" for name in files)
    assert (project.path / ".orvanta/temp/flow.yaml").exists()


def test_folders_the_system_made_or_found_empty_are_emptied_in_later_runs(executor, project):
    reload_config(executor, project, "screenshots_dir: shots\noutput_dir: out\n")
    (project.path / "shots").mkdir()  # empty: taken over
    first = fresh_executor()
    first.start_session()
    assert (project.path / "shots" / MARKER).is_file() and (project.path / "out/temp" / MARKER).is_file()
    assert sorted(os.listdir(project.path / "out")) == ["temp"]  # output_dir itself holds no marker
    first.stop_session()
    for name in ("shots/a.png", "shots/sub/b.png", "out/temp/flow.yaml"):
        (project.path / name).parent.mkdir(parents=True, exist_ok=True)
        (project.path / name).write_text("x")
    fresh_executor().start_session()  # another process would see the same markers
    assert os.listdir(project.path / "shots") == [MARKER] and os.listdir(project.path / "out/temp") == [MARKER]


def test_folders_inside_the_data_folder_get_no_marker(executor, project):
    executor.start_session()
    assert os.listdir(project.path / ".orvanta/screenshots") == [] == os.listdir(project.path / ".orvanta/temp")


def test_an_output_dir_that_is_a_symbolic_link_is_refused(executor, project, tmp_path_factory):
    outside = tmp_path_factory.mktemp("outside")
    (outside / "temp").mkdir()
    for name in (MARKER, "keep.txt"):  # even a folder marked as the system's: the link is refused
        (outside / "temp" / name).write_text("x")
    (project.path / "linked").symlink_to(outside, target_is_directory=True)
    reload_config(executor, project, "output_dir: linked\n")
    with pytest.raises(ValueError, match="'output_dir': it is a symbolic link"):
        fresh_executor().start_session()
    assert (outside / "temp" / "keep.txt").exists()
