# For type checkers (added to the generated stub; see docs/contributing.md): the file record as the named tuple
# it is, and the review folder as a path on every platform.
model_smith\.GeneratedFile$:
    \import typing
    class GeneratedFile(typing.NamedTuple):
        """GeneratedFile(path, content)"""

        path: str
        content: str

model_smith\.REVIEW_DIR$:
    \import pathlib
    REVIEW_DIR: pathlib.Path = ...
