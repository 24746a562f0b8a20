# Orvanta: one entry point for people and CI.
#   make demo   set up, build, run the example suite against the simulated device
#   make test   set up, build, run the whole test suite in parallel
#   make bench  set up, build, print the benchmark ratios
#   make studio set up, build, open Orvanta Studio on the simulated phone (needs a display)
#   make sanitize  set up, build with AddressSanitizer and UndefinedBehaviorSanitizer, run the whole suite on it
PY := .venv/bin/python

.PHONY: setup build test demo bench studio sanitize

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

# The sanitized modules go to a folder of their own (build/sanitize/site), which scripts/sanitize.sh puts
# first on the import path; .venv keeps the ordinary build.
sanitize: setup
	@$(PY) -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps --upgrade \
		--target build/sanitize/site --config-settings=build-dir=build/sanitize/{wheel_tag} \
		--config-settings=cmake.build-type=RelWithDebInfo --config-settings=cmake.define.ORVANTA_SANITIZE=ON .
	@scripts/sanitize.sh
