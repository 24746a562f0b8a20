# For type checkers (added to the generated stub; see docs/contributing.md).
# The generator reads dotted words in a signature as module names, also inside a text default: the signatures
# that hold the default domain 'example.com' are written here as they are, so the stub imports no "example".
fixture_maker\.random_email$:
    def random_email(*, domain: str = 'example.com', prefix: str = 'user') -> str:
        \doc

DataFactory\.__init__$:
    def __init__(self, seed: int | None = None, email_domain: str = 'example.com', phone_country_code: str = '+1') -> None: ...

# The data class's fields (seed's default None says nothing of its type) and its private generator.
\.__dataclass_(params|fields)__$:

DataFactory\.seed$:
    seed: int | None = None

DataFactory.__prefix__:
    \import random
    _rng: random.Random

DataFactory\.__hash__$:
    \import typing
    __hash__: typing.ClassVar[None]  # type: ignore[assignment]
