#!/usr/bin/env bash
# The whole suite (or the pytest arguments given) on the modules built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/sanitize/site (make sanitize builds them first).
#
# The interpreter is not instrumented, so the sanitizer runtime is preloaded; Python allocates through malloc, so
# a read past the end of a Python object's buffer is seen too. Leak checking is off: the interpreter does not free
# everything at exit. A finding stops its process with a report on its standard error (a test worker that stops
# so shows as crashed; `scripts/sanitize.sh -s TEST` shows the report); AddressSanitizer's are also written to
# build/sanitize/reports/, and any there fails the run, also one made by a child process whose failure a test
# expected.
set -euo pipefail
cd "$(dirname "$0")/.."
site=build/sanitize/site
reports=$PWD/build/sanitize/reports
rm -rf "$reports"
mkdir -p "$reports"

export PYTHONPATH=$PWD/$site
# The C++ runtime too, loaded with it: its exception interceptors need the real functions at start.
LD_PRELOAD="$(${CXX:-c++} -print-file-name=libasan.so) $(${CXX:-c++} -print-file-name=libstdc++.so)"
export LD_PRELOAD
export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1"
export PYTHONMALLOC=malloc

# Chromium cannot start under the preloaded runtime (its address space reservations collide with the sanitizer's
# shadow memory): the tests' chromedriver, found on the PATH, runs it without the preload.
if real_chromedriver=$(command -v chromedriver); then
    mkdir -p build/sanitize/bin
    printf '#!/bin/sh\nunset LD_PRELOAD\nexec %q "$@"\n' "$real_chromedriver" >build/sanitize/bin/chromedriver
    chmod +x build/sanitize/bin/chromedriver
    export PATH=$PWD/build/sanitize/bin:$PATH
fi

# The sanitized build is the one imported.
.venv/bin/python - "$site" <<'PY'
import sys
from pathlib import Path
import orvanta.runtime.device_runner as module
if not Path(module.__file__).resolve().is_relative_to(Path(sys.argv[1]).resolve()):
    sys.exit(f"make sanitize: orvanta was imported from {module.__file__}, not from {sys.argv[1]}")
PY

status=0
.venv/bin/python -m pytest -n auto -q "$@" || status=$?
# Warnings (such as a stack switch it cannot follow) are no findings.
findings=$(grep -l "ERROR: AddressSanitizer" "$reports"/* 2>/dev/null || true)
if [ -n "$findings" ]; then
    echo "Sanitizer findings:"
    for report in $findings; do
        echo "== $report"
        head -n 60 "$report"
    done
    status=1
fi
exit "$status"
