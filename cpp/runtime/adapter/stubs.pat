# RuntimeAdapter is made with abc.ABCMeta at module load: its stub says so, with the eight abstract
# operations as a type checker should see them (see docs/contributing.md).
adapter\.RuntimeAdapter$:
    \import abc
    class RuntimeAdapter(metaclass=abc.ABCMeta):
        """Base interface for runtime execution adapters."""

        @abc.abstractmethod
        def tap(self, target: str): ...
        @abc.abstractmethod
        def fill(self, field: str, value: str): ...
        @abc.abstractmethod
        def clear(self, field: str): ...
        @abc.abstractmethod
        def scroll(self, direction: str): ...
        @abc.abstractmethod
        def visible(self, target: str): ...
        @abc.abstractmethod
        def wait(self, condition: str, timeout: int): ...
        @abc.abstractmethod
        def screenshot(self, name: str | None = None): ...
        @abc.abstractmethod
        def execute_flow(self, flow_file: str):
            """Executes a generated runtime flow."""
