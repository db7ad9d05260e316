#!/usr/bin/env bash
# A Lighthouse report of the built page served on this machine (after web/build.sh), as a phone
# on a slow network sees it (Lighthouse's own mobile settings: a simulated mid-range phone and
# slow 4G). Not part of the tests: its figures move with the machine's load.
#   tests/web/lighthouse.sh [OUT_DIR]     (default build-web/lighthouse/: report.html, report.json)
# Installs Lighthouse 12.2.3 from npm once (the last that runs on the distribution's Node 20),
# beside the web build's other npm packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT="${1:-build-web/lighthouse}"
DEPS="${IRONSHIFT_WEB_DEPS:-$PWD/build-web/deps}"
LH="$DEPS/lighthouse"
if [[ ! -x "$LH/node_modules/.bin/lighthouse" ]]; then
  mkdir -p "$LH"
  echo '{ "name": "ironshift-lighthouse", "private": true }' > "$LH/package.json"
  (cd "$LH" && npm i -E lighthouse@12.2.3 --no-audit --no-fund --loglevel=error >/dev/null)
fi
[[ -f build-web/site/index.html ]] || { echo "tests/web/lighthouse.sh: no page: run web/build.sh first" >&2; exit 1; }
mkdir -p "$OUT"
node web/serve.mjs build-web/site --port 0 --host 127.0.0.1 > "$OUT/serve.log" &
server=$!
trap 'kill $server' EXIT
for _ in $(seq 50); do grep -q serving "$OUT/serve.log" && break; sleep 0.1; done
url=$(grep -o 'http://[^ ]*' "$OUT/serve.log" | head -1)
CHROME_PATH="${CHROMIUM:-/usr/bin/chromium}" "$LH/node_modules/.bin/lighthouse" "$url" --quiet \
  --chrome-flags="--headless=new --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader" \
  --output=json --output=html --output-path="$OUT/report"
node -e '
  const r = require(process.argv[1]);
  for (const [id, c] of Object.entries(r.categories)) console.log(`${c.title}: ${Math.round(c.score * 100)}`);
  for (const id of ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time", "cumulative-layout-shift", "speed-index", "interactive"])
    console.log(`  ${r.audits[id].title}: ${r.audits[id].displayValue}`);
  const failed = Object.values(r.audits).filter((a) => a.score !== null && a.score < 0.9 && a.scoreDisplayMode !== "informative");
  for (const a of failed) console.log(`  below par: ${a.id} (${a.title})${a.displayValue ? ": " + a.displayValue : ""}`);
' "$(realpath "$OUT")/report.report.json"
