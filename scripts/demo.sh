#!/usr/bin/env bash
# Runs the example suite in examples/ against the simulated device.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d examples/tests ]; then
    echo "The example suite is not there yet: examples/tests is missing."
    exit 1
fi
exec .venv/bin/python -m devicesim.demo
