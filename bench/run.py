"""Runs every bench/bench_*.py module's `main()` and prints its ratios."""

import importlib.util
import sys
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent))
sys.path.insert(0, str(here))  # the benchmarks' shared helpers

for path in sorted(here.glob("bench_*.py")):
    module_spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    print(f"== {path.stem[len('bench_'):]}")
    module.main()
