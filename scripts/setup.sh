#!/usr/bin/env bash
# Prepares a machine for Orvanta: system packages, a virtual environment in .venv, the Python dependencies.
# Safe to run again: each step is skipped when already done.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(adb xvfb xauth pkg-config fonts-dejavu-core chromium chromium-driver openssl)
# Tk on X11 has no emoji font otherwise: the symbols of the Studio's titles and labels. Tk draws no colour emoji,
# so monochrome ones: Symbola (up to Unicode 9) and Unifont Upper (later ones, such as the test tube U+1F9EA).
system_packages+=(fonts-symbola fonts-unifont)
missing=()
for package in "${system_packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing system packages: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

python_cmd=${PYTHON:-}
if [ -z "$python_cmd" ]; then
    if command -v python3.11 >/dev/null 2>&1; then python_cmd=python3.11; else python_cmd=python3; fi
fi
if [ ! -x .venv/bin/python ]; then
    echo "Creating .venv with $python_cmd"
    "$python_cmd" -m venv --system-site-packages .venv
fi

# Dependencies are installed again only when pyproject.toml changes.
stamp=.venv/.orvanta-deps
wanted=$(sha256sum pyproject.toml | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    echo "Installing Python dependencies"
    # The build's own requirements (the development build does not isolate itself), the package's, the tests'.
    .venv/bin/python - <<'PY' > .venv/requirements.txt
import tomllib
pyproject = tomllib.load(open("pyproject.toml", "rb"))
project = pyproject["project"]
requirements = pyproject["build-system"]["requires"] + ["cmake", "ninja"]
requirements += project["dependencies"] + project["optional-dependencies"]["test"]
print("\n".join(requirements))
PY
    .venv/bin/python -m pip install -q --disable-pip-version-check -r .venv/requirements.txt
    echo "$wanted" > "$stamp"
fi
