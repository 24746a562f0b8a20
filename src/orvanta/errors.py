"""Error classes of Orvanta. Each is built with one message text; its str() is that text."""


class OrvantaError(Exception):
    """Base class of Orvanta's own errors."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class WaitTimeoutError(OrvantaError):
    """A wait ran out of time."""


class VisualDifferenceError(OrvantaError):
    """A screenshot differs from its stored baseline."""


class RestCallerError(OrvantaError):
    """An HTTP call failed or returned an unexpected status."""


__all__ = ["OrvantaError", "WaitTimeoutError", "VisualDifferenceError", "RestCallerError"]
