"""Translator: turns a FlowContext queue into flow data (mappings, lists and plain values) for the flow file."""

from __future__ import annotations

import re
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from orvanta.runtime.queue import FlowContext

_PLAIN = (str, int, float, bool, type(None))


def _step_name(record: object) -> str:
    name = type(record).__name__
    if name.endswith("Command") and name != "Command":
        name = name[: -len("Command")]
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).lower()


def _plain(value: object) -> Any:
    if isinstance(value, _PLAIN):
        return value
    if isinstance(value, dict):
        return {str(key): _plain(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(item) for item in value]
    return str(value)


class Translator:
    """Makes the flow data of a queue: one step per record, named after its class, with its fields."""

    def translate_flow(self, context: FlowContext) -> dict[str, list[dict[str, dict[str, Any]]]]:
        steps: list[dict[str, dict[str, Any]]] = []
        for record in context.commands:
            fields = vars(record) if hasattr(record, "__dict__") else {}
            steps.append({_step_name(record): {name: _plain(value) for name, value in fields.items()}})
        return {"steps": steps}


__all__ = ["Translator"]
