#!/usr/bin/env bash
# Pictures of every tab of parcelo-settings, taken on Xvfb (1024x768) with a
# small realistic site, into docs/screenshots/. Needs the packages of
# scripts/install-deps (xvfb, imagemagick).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${PARCELO_BUILD_DIR:-$root/build}"
cmake --build "$build" -j2 --target settings_screenshots
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/settings/screenshots/settings_screenshots" "$root/docs/screenshots"
