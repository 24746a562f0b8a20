"""A module listed in CMakeLists.txt without its folder fails the build with a message naming it."""

import shutil
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def test_a_listed_module_without_its_folder_fails_the_build(tmp_path):
    script = tmp_path / "listing.cmake"
    script.write_text(f'include("{ROOT.as_posix()}/cmake/orvanta.cmake")\norvanta_module(ghost runtime/ghost)\n')
    # In script mode CMAKE_SOURCE_DIR is the working folder: a project tree without that module's code.
    run = subprocess.run([shutil.which("cmake"), "-P", str(script)], cwd=tmp_path, capture_output=True, text=True,
                         timeout=60)
    assert run.returncode != 0
    message = "orvanta_module(ghost runtime/ghost): the folder cpp/runtime/ghost does not exist"
    assert message in " ".join(run.stderr.split())

