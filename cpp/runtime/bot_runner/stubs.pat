# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
AgentRuntimeExecutor.__prefix__:
    \import pathlib
    \import orvanta.runtime.agent_client
    \import orvanta.runtime.intent_mapper
    server_url: str
    device_id: str | None
    app_package: str
    wait: bool
    live: bool
    timeout: int
    output_dir: pathlib.Path
    client: orvanta.runtime.agent_client.AgentServerClient
    translator: orvanta.runtime.intent_mapper.IntentMapper
    last_execution: orvanta.runtime.agent_client.AgentExecution | None
    _session_active: bool
    _command_index: int
