import os
import threading

import pytest
import yaml

from orvanta.commands import core as c
from orvanta.runtime.queue import FlowContext

STARTED, ENDED = ("INFO", "Automation session started."), ("INFO", "Automation session ended.")


def queue_of(*records):
    context = FlowContext()
    for record in records:
        context.add_command(record)
    return context


def session_logs(logs):
    return [entry for entry in logs if entry in (STARTED, ENDED)]


class DeviceFailure(Exception):
    pass


def test_error_in_record_three_of_five(executor, engine, project, logs):
    failure = DeviceFailure("tap failed")
    engine.answers["tap"] = lambda target: (_ for _ in ()).throw(failure) if target == "three" else True
    records = [c.TapCommand(name) for name in ("one", "two", "three", "four", "five")]
    context = queue_of(*records)
    written = []
    real_generate = type(executor).generate_flow_file
    executor.generate_flow_file = lambda ctx: written.append(real_generate(executor, ctx)) or written[-1]

    with pytest.raises(DeviceFailure) as raised:
        executor.execute(context)

    assert raised.value is failure
    assert [call[1][0] for call in engine.calls] == ["one", "two", "three"]
    assert len(written) == 1 and not os.path.exists(written[0])
    assert executor._session_active is False and executor._current_session_name is None
    assert session_logs(logs) == [STARTED, ENDED]
    assert context.commands == records and all(a is b for a, b in zip(context.commands, records))


def test_a_failed_run_leaves_its_records_for_the_next_flush(executor, engine):
    engine.answers["tap"] = DeviceFailure()
    context = queue_of(c.BackCommand(), c.TapCommand("x"))
    with pytest.raises(DeviceFailure):
        executor.execute(context)
    engine.answers.clear()
    executor.execute(context)
    assert [call[0] for call in engine.calls] == ["press_back", "tap", "press_back", "tap"]
    assert context.commands == []


def test_a_session_opened_before_stays_open(executor, engine, project, logs):
    project.write("record_video: true\npress_home_on_start: true\npress_home_on_end: true\n"
                  "devices:\n  - udid: emulator-5554\n")
    executor.config = __import__("orvanta.config.models").config.models.load_config()
    executor.start_session()
    name = executor._current_session_name
    engine.calls.clear()
    for _ in range(2):
        executor.execute(queue_of(c.BackCommand()))
    assert engine.calls == [("press_back", (), {})] * 2
    assert executor._session_active is True and executor._current_session_name == name
    assert session_logs(logs) == [STARTED]


def test_an_empty_queue_opens_and_closes_a_session(executor, engine, project, logs):
    context = FlowContext()
    executor.execute(context)
    assert engine.calls == []
    assert context.commands == []
    assert session_logs(logs) == [STARTED, ENDED]
    assert os.listdir(project.path / ".orvanta" / "temp") == []


@pytest.mark.parametrize("record", [c.VisibleCommand("x"), c.WaitCommand("idle", 3)])
def test_skipped_records_are_cleared_after_the_run(executor, engine, record):
    context = queue_of(record)
    executor.execute(context)
    assert engine.calls == [] and context.commands == []


class WriterFailure(Exception):
    pass


def failing_dump(*args, **kwargs):
    stream = args[1]
    stream.write("steps:\n- partial")
    raise WriterFailure("disk full")


def test_flow_file_failure_closes_the_session_it_opened(executor, engine, project, logs, monkeypatch):
    project.write("record_video: true\npress_home_on_end: true\ndevices:\n  - udid: emulator-5554\n")
    executor.config = __import__("orvanta.config.models").config.models.load_config()
    monkeypatch.setattr(yaml, "dump", failing_dump)
    context = queue_of(c.TapCommand("x"))

    with pytest.raises(WriterFailure):
        executor.execute(context)

    names = [call[0] for call in engine.calls]
    assert names == ["start_recording", "press_home", "stop_recording"]
    assert executor._session_active is False
    assert session_logs(logs) == [STARTED, ENDED]
    assert os.listdir(project.path / ".orvanta" / "temp") == []
    assert len(context.commands) == 1


def test_flow_file_failure_inside_an_open_session_leaves_it_open(executor, engine, monkeypatch):
    executor.start_session()
    monkeypatch.setattr(yaml, "dump", failing_dump)
    with pytest.raises(WriterFailure):
        executor.execute(queue_of(c.TapCommand("x")))
    assert executor._session_active is True and engine.calls == []


def test_an_error_closing_the_session_wins_over_the_run_error(executor, engine, project):
    run_error, stop_error = DeviceFailure("run"), RuntimeError("stop")
    engine.answers["tap"] = run_error
    executor.stop_session = lambda: (_ for _ in ()).throw(stop_error)
    context = queue_of(c.TapCommand("x"))
    with pytest.raises(RuntimeError) as raised:
        executor.execute(context)
    assert raised.value is stop_error and raised.value.__context__ is run_error
    assert len(context.commands) == 1
    assert os.listdir(project.path / ".orvanta" / "temp") == []


def test_a_flow_file_that_cannot_be_deleted_is_ignored(executor, engine, undeletable):
    undeletable(".yaml")
    context = queue_of(c.BackCommand())
    executor.execute(context)
    assert context.commands == [] and executor._session_active is False


def test_two_threads_never_interleave_their_runs(executor, engine):
    first_inside = threading.Event()
    release = threading.Event()

    def tap(target):
        if target == "a1":
            first_inside.set()
            assert release.wait(10)
        return True

    engine.answers["tap"] = tap
    errors = []

    def flush(prefix):
        try:
            executor.execute(queue_of(*[c.TapCommand(f"{prefix}{i}") for i in range(1, 4)]))
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    first = threading.Thread(target=flush, args=("a",))
    first.start()
    assert first_inside.wait(10)
    second = threading.Thread(target=flush, args=("b",))
    second.start()
    second.join(0.2)  # the second run is blocked on the executor while the first waits on the device
    assert second.is_alive()
    release.set()
    first.join(10)
    second.join(10)
    assert errors == []
    assert [call[1][0] for call in engine.calls] == ["a1", "a2", "a3", "b1", "b2", "b3"]
