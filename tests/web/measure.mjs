// The page's figures: what a phone downloads (each file the page fetches, as it is and gzipped)
// and how long headless Chromium takes from navigation to the splash and to the menu scene, in a
// few fresh browser contexts (empty cache) and reloads (warm cache).
//   node tests/web/measure.mjs [RUNS]     (after web/build.sh; prints JSON)
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launch, openGame, phoneContext, servePage, site } from './browser.mjs';

const runs = Number(process.argv[2] || 5);
const server = await servePage();
const browser = await launch();
const cold = [], warm = [];
let fetched = [];
try {
  for (let i = 0; i < runs; ++i) {
    const context = await phoneContext(browser);
    const page = await openGame(context, server.url);
    cold.push(await page.evaluate(() => ({ splash: window.ironshiftTimes.scene0, menu: window.ironshiftTimes.scene1 })));
    if (i === 0)
      fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname));
    await page.reload();
    await page.waitForFunction(() => window.ironshiftTimes && window.ironshiftTimes.scene1 !== undefined, null, { timeout: 60000 });
    warm.push(await page.evaluate(() => ({ splash: window.ironshiftTimes.scene0, menu: window.ironshiftTimes.scene1 })));
    await context.close();
  }
} finally {
  await browser.close();
  server.stop();
}

const files = ['/index.html', ...new Set(fetched)].map((path) => {
  const bytes = readFileSync(join(site, path));
  return { path, bytes: statSync(join(site, path)).size, gzipped: gzipSync(bytes, { level: 9 }).length };
});
const total = (key) => files.reduce((n, f) => n + f[key], 0);
const stats = (list, key) => {
  const v = list.map((t) => t[key]).sort((a, b) => a - b);
  return { min: Math.round(v[0]), median: Math.round(v[Math.floor(v.length / 2)]), max: Math.round(v[v.length - 1]) };
};
console.log(JSON.stringify({
  files, bytes: total('bytes'), gzipped: total('gzipped'),
  runs, coldMs: { splash: stats(cold, 'splash'), menu: stats(cold, 'menu') }, warmMs: { splash: stats(warm, 'splash'), menu: stats(warm, 'menu') },
}, null, 1));
