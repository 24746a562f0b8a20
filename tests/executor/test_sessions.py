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
        (5, {"test_session_1.mp4": 5 * DAY, "test_session_2.mp4": 5 * DAY + 0.5, "recording_3.mp4": 0},
         {"test_session_1.mp4", "recording_3.mp4"}),
        (1, {"test_session_1.mp4": DAY, "recording_17000.mp4": DAY + 0.25}, {"test_session_1.mp4"}),
        # only the names the system gives its own recordings: the user's videos stay, however old
        (1, {"recording_1.mp4": 9 * DAY, "holiday-2019.mp4": 9 * DAY, "demo.mp4": 9 * DAY,
             "recording_login.mp4": 9 * DAY, "test_session_1.MP4": 9 * DAY, "test_session_.mp4": 9 * DAY,
             "test_session_1.mp4.bak": 9 * DAY, "old.txt": 9 * DAY},
         {"holiday-2019.mp4", "demo.mp4", "recording_login.mp4", "test_session_1.MP4", "test_session_.mp4",
          "test_session_1.mp4.bak", "old.txt"}),
    ],
)
def test_purge_deletes_the_systems_recordings_strictly_older_than_retention(executor, project, fake_clock,
                                                                            retention, ages, kept):
    reload_config(executor, project, f"recording_retention_days: {retention}\n")
    folder = project.path / ".orvanta" / "recordings"
    (folder / "sub").mkdir(parents=True)
    (folder / "sub" / "test_session_1.mp4").write_text("x")
    os.utime(folder / "sub" / "test_session_1.mp4", (0, 0))
    for name, age in ages.items():
        (folder / name).write_text("x")
        os.utime(folder / name, (fake_clock.now - age, fake_clock.now - age))
    executor.purge_old_recordings()
    assert set(os.listdir(folder)) == kept | {"sub"}
    assert (folder / "sub" / "test_session_1.mp4").exists()


def test_purge_skips_links_and_folders_that_carry_a_recordings_name(executor, project, tmp_path_factory):
    outside = tmp_path_factory.mktemp("videos")
    (outside / "holiday.mp4").write_text("mine")
    os.utime(outside / "holiday.mp4", (0, 0))
    folder = project.path / ".orvanta" / "recordings"
    (folder / "test_session_2.mp4").mkdir(parents=True)
    (folder / "test_session_1.mp4").symlink_to(outside / "gone.mp4")  # dangling
    (folder / "recording_1.mp4").symlink_to(outside / "holiday.mp4")
    executor.purge_old_recordings()
    executor.start_session()  # a session start is not stopped by them either
    assert sorted(os.listdir(folder)) == ["recording_1.mp4", "test_session_1.mp4", "test_session_2.mp4"]
    assert (outside / "holiday.mp4").read_text() == "mine"


def test_purge_ignores_failed_deletions_and_a_missing_folder(executor, project, undeletable):
    executor.purge_old_recordings()  # no folder yet
    folder = project.path / ".orvanta" / "recordings"
    folder.mkdir(parents=True)
    for name in ("test_session_1.mp4", "test_session_2.mp4"):
        (folder / name).write_text("x")
        os.utime(folder / name, (0, 0))
    undeletable("test_session_1.mp4")
    executor.purge_old_recordings()
    assert os.listdir(folder) == ["test_session_1.mp4"]


@pytest.mark.parametrize("days, value", [("0", 0), ("-1", -1), ("0.5", 0.5), (".nan", float("nan"))])
def test_a_retention_below_one_day_is_a_configuration_error(executor, project, fake_clock, days, value):
    project.write(f"recording_retention_days: {days}\n")
    with pytest.raises(ValueError, match=r"^orvanta.yaml: 'recording_retention_days' must be 1 or more"):
        load_config()
    # a configuration made in code is stopped before anything is deleted
    folder = project.path / ".orvanta" / "recordings"
    folder.mkdir(parents=True)
    (folder / "test_session_1.mp4").write_text("x")
    executor.config.recording_retention_days = value
    with pytest.raises(ValueError, match="'recording_retention_days' must be 1 or more"):
        executor.purge_old_recordings()
    assert os.listdir(folder) == ["test_session_1.mp4"]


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


def test_folders_the_system_made_are_emptied_in_later_runs(executor, project):
    reload_config(executor, project, "screenshots_dir: shots\noutput_dir: out\n")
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


def test_an_existing_folder_is_never_claimed(executor, project):
    # A folder of the user's that is empty when a session starts is used as it is: not marked, not made again,
    # and once it holds a file the next session start refuses it instead of emptying it.
    pictures = project.path / "Pictures"
    pictures.mkdir()
    os.chmod(pictures, 0o750)
    before = pictures.stat()
    reload_config(executor, project, "screenshots_dir: Pictures\n")
    first = fresh_executor()
    first.start_session()
    first.stop_session()
    assert os.listdir(pictures) == []
    assert (pictures.stat().st_ino, pictures.stat().st_mode) == (before.st_ino, before.st_mode)
    (pictures / "family.jpg").write_text("mine")
    with pytest.raises(ValueError, match="'screenshots_dir'.*not made by Orvanta"):
        fresh_executor().start_session()
    assert (pictures / "family.jpg").read_text() == "mine" and os.listdir(pictures) == ["family.jpg"]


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
