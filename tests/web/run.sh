#!/usr/bin/env bash
# The page's tests in headless Chromium: builds the page (web/build.sh), installs the
# distribution's Chromium if it is missing, and runs tests/web/*_test.mjs with node's runner, one
# file at a time (each drives a browser).
#   tests/web/run.sh [--screenshots DIR]   (DIR: where the browser's screenshots go)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ "${1:-}" == "--screenshots" ]]; then
  export IRONSHIFT_WEB_SCREENSHOTS="$2"
fi
web/build.sh
if ! command -v chromium >/dev/null; then
  echo "tests/web/run.sh: installing chromium"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null
fi
exec node --test --test-concurrency=1 --test-timeout=1200000 tests/web/*_test.mjs
