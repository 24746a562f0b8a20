from pathlib import Path

# The simulated device's fixtures (sim, project_dir, recording_adb, ...) for every suite.
pytest_plugins = ["devicesim.fixtures"] if (Path(__file__).parent.parent / "devicesim" / "fixtures.py").exists() else []
