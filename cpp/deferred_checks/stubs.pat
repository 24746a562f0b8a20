# For type checkers (added to the generated stub; see docs/contributing.md): the record's fields in place of its
# data-class machinery and slot descriptors, the collector's computed attributes, and the fields in the
# instance __dict__.
\.__dataclass_(params|fields)__$:

AssertionFailure\.(message|label|expected|actual|__match_args__|__slots__)$:

AssertionFailure.__prefix__:
    \import typing
    message: str
    label: str | None
    expected: typing.Any
    actual: typing.Any

SoftAssertionError.__prefix__:
    failures: list[AssertionFailure]
    failure_count: int

SoftAssert\.__match_args__$:

SoftAssert.__prefix__:
    _failures: list[AssertionFailure]

SoftAssert\.__hash__$:
    \import typing
    __hash__: typing.ClassVar[None]  # type: ignore[assignment]

SoftAssert\.failures$:
    @property
    def failures(self) -> list[AssertionFailure]:
        \doc

SoftAssert\.failed$:
    @property
    def failed(self) -> bool:
        \doc

SoftAssert\.failure_count$:
    @property
    def failure_count(self) -> int:
        \doc

_DeferredChecksBlock.__prefix__:
    collector: SoftAssert
