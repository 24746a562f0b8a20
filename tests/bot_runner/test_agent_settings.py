"""AgentRuntimeExecutor's settings from the environment, its output folder and its session methods."""

import os
from pathlib import Path

import pytest

from orvanta.commands.core import TapCommand
from orvanta.runtime.agent_client import AgentServerClient
from orvanta.runtime.bot_runner import AgentRuntimeExecutor
from orvanta.runtime.intent_mapper import IntentMapper
from orvanta.runtime.queue import FlowContext


def test_defaults(agent_env, agent_folder):
    agent_env()
    executor = AgentRuntimeExecutor()
    assert list(vars(executor)) == ["server_url", "device_id", "app_package", "wait", "live", "timeout",
                                    "output_dir", "client", "translator", "last_execution", "_session_active",
                                    "_command_index"]
    assert (executor.server_url, executor.device_id, executor.app_package, executor.wait, executor.live,
            executor.timeout) == ("http://127.0.0.1:8000", None, "", True, True, 180)
    assert executor.output_dir == Path(".orvanta/agent")
    assert agent_folder.is_dir()
    assert isinstance(executor.client, AgentServerClient)
    assert executor.client.base_url == "http://127.0.0.1:8000"
    assert isinstance(executor.translator, IntentMapper)
    assert (executor.last_execution, executor._session_active, executor._command_index) == (None, False, 0)


@pytest.mark.parametrize("value, on", [(None, True), ("", True), ("false", True), ("1", True), ("no", True),
                                       ("0", False), (" 0", True)])
def test_only_zero_switches_live_mode_and_waiting_off(agent_env, agent_folder, value, on):
    agent_env(LIVE=value, WAIT=value)
    executor = AgentRuntimeExecutor()
    assert (executor.live, executor.wait) == (on, on)


def test_settings_from_the_environment(agent_env, tmp_path, agent_folder):
    reports = tmp_path / "deep" / "reports"
    agent_env(SERVER="https://agent.example:9443/api", DEVICE_ID="", APP_PACKAGE="com.example", TIMEOUT=" 42 ",
              OUTPUT=str(reports))
    executor = AgentRuntimeExecutor()
    assert (executor.server_url, executor.device_id, executor.app_package, executor.timeout) == (
        "https://agent.example:9443/api", "", "com.example", 42)
    assert executor.output_dir == reports and reports.is_dir()
    AgentRuntimeExecutor()  # an existing folder is fine


@pytest.mark.parametrize("variables, error", [
    (dict(TIMEOUT="3m"), ValueError),
    (dict(TIMEOUT="2.5"), ValueError),
    (dict(SERVER="localhost:8000"), ValueError),
    (dict(SERVER=""), ValueError),
])
def test_bad_settings_fail_the_construction(agent_env, agent_folder, variables, error):
    agent_env(**variables)
    with pytest.raises(error):
        AgentRuntimeExecutor()


def test_an_output_folder_that_cannot_be_made_fails_the_construction(agent_env, tmp_path, agent_folder):
    blocker = tmp_path / "file"
    blocker.write_text("x")
    agent_env(OUTPUT=str(blocker / "agent"))
    with pytest.raises(OSError):
        AgentRuntimeExecutor()


def test_sessions_only_set_a_flag_and_execute_does_nothing(make_executor, agent_server):
    executor = make_executor()
    context = FlowContext()
    context.add_command(TapCommand("Login"))
    executor.start_session()
    assert executor._session_active is True
    assert executor.execute(context) is None
    executor.stop_session()
    assert executor._session_active is False
    assert agent_server.requests == []
    assert [command for command in context.commands] == [TapCommand("Login")]
    assert os.listdir(executor.output_dir) == []
