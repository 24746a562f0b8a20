# Orvanta: one entry point for people and CI.
#   make demo   set up, build, run the example suite against the simulated device
#   make test   set up, build, run the whole test suite in parallel
#   make bench  set up, build, print the benchmark ratios
#   make studio set up, build, open Orvanta Studio on the simulated phone (needs a display)
PY := .venv/bin/python

.PHONY: setup build test demo bench studio

setup:
	@scripts/setup.sh

# The development build: into .venv, in the build environment that setup made (no isolation), in a build folder
# kept between builds so that a rebuild compiles only what changed.
build: setup
	@$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps \
		--config-settings=build-dir=build/{wheel_tag} .

test: build
	@$(PY) -m pytest -n auto -q

demo: build
	@scripts/demo.sh

bench: build
	@$(PY) bench/run.py

studio: build
	@$(PY) -m devicesim.studio
