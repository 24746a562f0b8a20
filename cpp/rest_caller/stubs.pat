# For type checkers (added to the generated stub; see docs/contributing.md): the JSON value alias, the record's
# fields in place of its data-class machinery and slot descriptors, its computed text, and the client's fields
# in the instance __dict__.
rest_caller\._JsonValue$:
    \import typing
    _JsonValue: typing.TypeAlias = typing.Any

\.__dataclass_(params|fields)__$:

ApiResponse\.(status_code|headers|body|url|__match_args__|__slots__)$:

ApiResponse.__prefix__:
    status_code: int
    headers: dict[str, str]
    body: bytes
    url: str

ApiResponse\.text$:
    @property
    def text(self) -> str:
        \doc

RestCaller.__prefix__:
    base_url: str
    default_headers: dict[str, str]
    timeout: float
