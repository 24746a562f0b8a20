# Fields for type checkers (added to the generated stub; see docs/contributing.md): the record's data-class
# machinery and slot descriptors give way to plain annotated fields; the classes' fields in __dict__.
\.__dataclass_(params|fields)__$:

ScreenshotDiff\.(match|diff_ratio|diff_pixels|total_pixels|diff_image_path|__match_args__|__slots__)$:

ScreenshotDiff.__prefix__:
    \import pathlib
    match: bool
    diff_ratio: float
    diff_pixels: int
    total_pixels: int
    diff_image_path: pathlib.Path | None

BaselineManager.__prefix__:
    \import pathlib
    _root: pathlib.Path

VisualTester.__prefix__:
    \import pathlib
    \import typing
    driver: typing.Any
    baselines_dir: pathlib.Path
    artifacts_dir: pathlib.Path
    manager: BaselineManager
