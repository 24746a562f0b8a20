# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
SignatureAPI.__prefix__:
    \import orvanta.runtime.queue
    _context: orvanta.runtime.queue.FlowContext
    _target: str | None

RelationalAPI.__prefix__:
    \import orvanta.runtime.queue
    anchor: str
    relation: str
    target_text: str | None
    target_type: str | None
    _context: orvanta.runtime.queue.FlowContext
    _mobile: Mobile

(DropdownAPI|ToggleAPI|ElementAPI).__prefix__:
    \import orvanta.runtime.queue
    target: str
    _context: orvanta.runtime.queue.FlowContext
    _mobile: Mobile

Mobile.__prefix__:
    \import orvanta.runtime.queue
    \import orvanta.runtime.executor
    _context: orvanta.runtime.queue.FlowContext
    _executor: orvanta.runtime.executor.RuntimeExecutor
    signature: SignatureAPI

# The package's loguru logger, by its public type.
mobile\.logger$:
    \import loguru
    logger: loguru.Logger = ...
