// The page's figures, in headless Chromium as a phone (software WebGL):
//  - what a phone downloads: the bytes of each file the first visit fetches, as the server sent
//    them (with their encoding), and each file's size plain, gzipped and in brotli;
//  - how long the page takes from navigation to its "Tap to play" and, tapped at once, to the
//    menu, in fresh browser contexts (empty caches) and reloads (the service worker's copy);
//  - level 1's frame rate at pixel ratios 1 and 3 in turns, the dynamic resolution acting, and at
//    3 with it held off (?fixed-resolution), after the view's scale has settled.
//   node tests/web/measure.mjs [RUNS] [SECONDS] [ROUNDS]     (after web/build.sh; prints JSON)
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

import {
  Fingers, keptForOffline, launch, listen, lookUntil, phoneContext, servePage, site, tapToPlay, walkToLevelSelect,
} from './browser.mjs';

const runs = Number(process.argv[2] || 5);
const seconds = Number(process.argv[3] || 12);
const rounds = Number(process.argv[4] || 3);  // of level 1 at each pixel ratio
const server = await servePage();
const browser = await launch();

async function load(page, url) {
  await page.goto(url);
  await tapToPlay(page);
  await lookUntil(page, 'the menu', 'window.ironshiftTimes.scene1 !== undefined');
  return page.evaluate(() => ({ ready: window.ironshiftTimes.ready, menu: window.ironshiftTimes.scene1,
    tapToMenu: window.ironshiftTimes.scene1 - window.ironshiftTimes.tapped }));
}

const cold = [], warm = [];
let fetched = [], warmBytes = [];
const problems = [];
try {
  for (let i = 0; i < runs; ++i) {
    if (i === 0) {
      // The bodies as they came over the network (compressed), from the page's own timings, in a
      // first visit with the service worker held off: once it takes the page over, it hands the
      // page its own copies of the files, which the timings count decoded.
      const context = await phoneContext(browser, undefined, { serviceWorkers: 'block' });
      const page = await context.newPage();  // (its console notes the worker held off)
      const encodings = new Map();
      page.on('response', (r) => encodings.set(new URL(r.url()).pathname, r.headers()['content-encoding'] || 'identity'));
      await load(page, server.url);
      const entries = await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
        .map((e) => ({ path: new URL(e.name).pathname, sent: e.encodedBodySize })));
      fetched = entries.map((e) => ({ ...e, encoding: encodings.get(e.path) || 'identity' }));
      await context.close();
    }
    const context = await phoneContext(browser);
    const page = await context.newPage();
    listen(page, problems);
    cold.push(await load(page, server.url));
    await keptForOffline(page);
    warm.push(await load(page, server.url));
    warmBytes.push(await page.evaluate(() => [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .reduce((n, e) => n + e.transferSize, 0)));
    await context.close();
  }

  // Level 1, standing in the square, at each pixel ratio in turns.
  const level = async (round, ratio, query = '') => {
    const context = await phoneContext(browser, { width: 844, height: 390, ratio });
    const page = await context.newPage();
    listen(page, problems);
    await page.goto(server.url + query);
    await tapToPlay(page);
    await lookUntil(page, 'the menu', 'window.ironshiftTimes.scene1 !== undefined');
    const fingers = await Fingers.on(page);
    await walkToLevelSelect(page, fingers);
    await fingers.tapElement(page, 'Canvas/LevelSelect/Level1');
    await page.waitForFunction(() => Module._ironshift_scene() === 2, null, { timeout: 30000 });
    await page.waitForTimeout(6000);  // the view's scale settles
    const f0 = await page.evaluate(() => Module._ironshift_frames()), t0 = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const f1 = await page.evaluate(() => Module._ironshift_frames()), t1 = Date.now();
    const look = await page.evaluate(() => ({ buffer: [Module.canvas.width, Module.canvas.height], viewScale: Module._ironshift_view_scale() }));
    await context.close();
    return { round, ratio, fixed: !!query, framesPerSecond: +((f1 - f0) / ((t1 - t0) / 1000)).toFixed(2), ...look };
  };
  const levels = [];
  for (let round = 0; round < rounds; ++round)
    levels.push(await level(round, 1), await level(round, 3), await level(round, 3, '?fixed-resolution'));

  const files = fetched.map((f) => {
    const path = f.path.endsWith('/') ? f.path + 'index.html' : f.path;
    const plain = statSync(join(site, path)).size;
    const packed = (suffix) => { try { return statSync(join(site, path + suffix)).size; } catch { return plain; } };
    return { ...f, plain, gzip: packed('.gz'), brotli: packed('.br') };
  });
  const total = (key) => files.reduce((n, f) => n + f[key], 0);
  const stats = (list, key) => {
    const v = list.map((t) => t[key]).sort((a, b) => a - b);
    return { min: Math.round(v[0]), median: Math.round(v[Math.floor(v.length / 2)]), max: Math.round(v[v.length - 1]) };
  };
  const median = (list) => {
    const v = [...list].sort((a, b) => a - b);
    return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  };
  // Each round's ratio against its own ratio-1 run (the machine's load falls on both), and the
  // median of the rounds'.
  const against1 = (ratio, fixed) => median(levels.filter((l) => l.ratio === ratio && l.fixed === fixed)
    .map((l) => l.framesPerSecond / levels.find((o) => o.round === l.round && o.ratio === 1).framesPerSecond));
  console.log(JSON.stringify({
    files, bytes: { sent: total('sent'), plain: total('plain'), gzip: total('gzip'), brotli: total('brotli') },
    runs, coldMs: { ready: stats(cold, 'ready'), menu: stats(cold, 'menu'), tapToMenu: stats(cold, 'tapToMenu') },
    warmMs: { ready: stats(warm, 'ready'), menu: stats(warm, 'menu') }, warmBytesSent: median(warmBytes),
    level1: levels, level1Ratio3Against1: +against1(3, false).toFixed(3), level1FixedRatio3Against1: +against1(3, true).toFixed(3),
    consoleProblems: problems,
  }, null, 1));
} finally {
  await browser.close();
  server.stop();
}
