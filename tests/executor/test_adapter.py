import inspect

import pytest

from orvanta.runtime.adapter import RuntimeAdapter

OPERATIONS = {
    "tap": "(self, target: str)",
    "fill": "(self, field: str, value: str)",
    "clear": "(self, field: str)",
    "scroll": "(self, direction: str)",
    "visible": "(self, target: str)",
    "wait": "(self, condition: str, timeout: int)",
    "screenshot": "(self, name: str = None)",
    "execute_flow": "(self, flow_file: str)",
}


def implementing(names):
    return type("Impl", (RuntimeAdapter,), {name: lambda self, *a, **k: "done" for name in names})


def test_interface_names_parameters_and_documentation():
    assert RuntimeAdapter.__doc__ == "Base interface for runtime execution adapters."
    assert RuntimeAdapter.__abstractmethods__ == frozenset(OPERATIONS)
    assert [name for name in vars(RuntimeAdapter) if name in OPERATIONS] == list(OPERATIONS)
    assert {name: str(inspect.signature(getattr(RuntimeAdapter, name))) for name in OPERATIONS} == OPERATIONS
    assert RuntimeAdapter.execute_flow.__doc__ == "Executes a generated runtime flow."
    assert RuntimeAdapter.tap.__doc__ is None


@pytest.mark.parametrize("missing", [None, *OPERATIONS])
def test_creation_fails_unless_all_eight_are_implemented(missing):
    if missing is None:
        with pytest.raises(TypeError):
            RuntimeAdapter()
        return
    with pytest.raises(TypeError, match=missing):
        implementing([name for name in OPERATIONS if name != missing])()


def test_base_operations_do_nothing_and_return_none():
    class Full(RuntimeAdapter):
        fill = clear = scroll = visible = wait = execute_flow = lambda self, *a, **k: "done"

        def tap(self, target):
            return super().tap(target)

        def screenshot(self, name=None):
            return RuntimeAdapter.screenshot(self, name=name)

    adapter = Full()
    assert isinstance(adapter, RuntimeAdapter)
    assert adapter.tap("x") is None
    assert adapter.screenshot() is None
    assert RuntimeAdapter.wait(adapter, "visible", timeout=3) is None
    assert adapter.fill("a", "b") == "done"
    with pytest.raises(TypeError):
        RuntimeAdapter.tap(adapter, "x", "too many")
    with pytest.raises(TypeError):
        RuntimeAdapter.fill(adapter, field="a", wrong="b")


def test_operations_show_in_repr_and_help():
    import pydoc

    assert repr(RuntimeAdapter.tap) == "<abstract operation RuntimeAdapter.tap>"
    assert (RuntimeAdapter.wait.__name__, RuntimeAdapter.wait.__qualname__) == ("wait", "RuntimeAdapter.wait")
    text = pydoc.render_doc(RuntimeAdapter, renderer=pydoc.plaintext)
    for name, signature in OPERATIONS.items():
        assert f"{name}{signature}" in text
    assert "Executes a generated runtime flow." in text
