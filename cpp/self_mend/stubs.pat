# The records' fields, for type checkers (added to the generated stub; see docs/contributing.md): the data-class
# machinery and the slot descriptors give way to plain annotated fields.
\.__dataclass_(params|fields)__$:

HealingResult\.(element|used_locator|original_locator|healed|attempts|__match_args__|__slots__)$:

HealingResult.__prefix__:
    \import typing
    element: typing.Any
    used_locator: Locator | None
    original_locator: Locator
    healed: bool
    attempts: int

LocatorChain\.(fallbacks|name|__match_args__)$:

LocatorChain.__prefix__:
    primary: Locator
    fallbacks: tuple[Locator, ...]
    name: str | None

HealingRegistry\.__match_args__$:

HealingRegistry.__prefix__:
    _chains: dict[str, LocatorChain]
    _heal_log: list[HealingResult]

(LocatorChain|HealingRegistry)\.__hash__$:
    __hash__: typing.ClassVar[None]  # type: ignore[assignment]

LocatorChain\.all_locators$:
    @property
    def all_locators(self) -> tuple[Locator, ...]:
        \doc

HealingRegistry\.registered_names$:
    @property
    def registered_names(self) -> list[str]:
        \doc

HealingRegistry\.heal_count$:
    @property
    def heal_count(self) -> int:
        \doc

HealingRegistry\.heal_log$:
    @property
    def heal_log(self) -> list[HealingResult]:
        \doc
