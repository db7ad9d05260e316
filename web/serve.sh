#!/usr/bin/env bash
# Builds the page (web/build.sh) and serves it: open http://localhost:8080/ in a browser, or the
# address it prints for this machine on a phone on the same network.
#   web/serve.sh [--port N] [--host ADDRESS]
set -euo pipefail
cd "$(dirname "$0")/.."
web/build.sh
exec node web/serve.mjs build-web/site "$@"
