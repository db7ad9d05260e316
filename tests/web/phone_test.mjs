// The page as a phone's player meets it, in headless Chromium: sound from the first tap, the
// game installable and kept for offline play (and a new build taking over cleanly), the phone
// held upright holding the game, the controls out of a notch, and a quiet console throughout.
//   node --test tests/web/phone_test.mjs     (after web/build.sh; tests/web/run.sh does both)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  Fingers, activeIn, keptForOffline, launch, listen, look, lookUntil, object, openGame, phone, phoneContext, reloadGame,
  servePage, site, state, tapToPlay, until, walkToLevelSelect,
} from './browser.mjs';

let server, browser;

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no page in ${site}: run web/build.sh first`);
  server = await servePage();
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

test('a phone\'s pixel ratio of 3 draws at twice the CSS size, not three times', async () => {
  const context = await phoneContext(browser, { ...phone, ratio: 3 });
  const problems = [];
  const page = await openGame(context, server.url, problems);
  const st = await state(page);
  assert.deepEqual(st.screen, [phone.width * 2, phone.height * 2]);
  assert.deepEqual(await page.evaluate(() => [Module.canvas.width, Module.canvas.height]), st.screen);
  assert.ok(st.viewScale > 0 && st.viewScale <= 1, `the 3D view at ${st.viewScale} of it`);
  assert.deepEqual(problems, []);
  await context.close();
});

const audioState = async (page) => JSON.parse(await look(page,
  'JSON.stringify(Object.assign({ context: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none", ' +
  'gestured: navigator.userActivation.hasBeenActive }, window.ironshiftAudio))'));

test('sound starts with the first tap, at the end of the touch, and plays through an audio worklet', async () => {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const problems = [];
  listen(page, problems);
  await page.goto(server.url);
  await lookUntil(page, 'the tap to play', 'window.ironshiftTimes.ready !== undefined');
  const waiting = await audioState(page);
  assert.equal(waiting.gestured, false, 'nothing has touched the page yet');
  assert.equal(waiting.context, 'suspended', 'no sound before a gesture');

  await tapToPlay(page);
  await lookUntil(page, 'the menu', 'window.ironshiftTimes.scene1 !== undefined');
  const playing = await audioState(page);
  assert.equal(playing.context, 'running');
  assert.equal(playing.startedBy, 'touchend', 'started where browsers count a touch as a gesture');
  assert.equal(playing.output, 'worklet');

  // The menu's music reaches the speakers: the worklet is fed the game's mix, which was silent
  // before the tap.
  assert.equal(waiting.peak, 0, 'nothing played before the tap');
  await lookUntil(page, 'the music in the output', 'window.ironshiftAudio.peak > 0.01', 10000);
  const fingers = await Fingers.on(page);

  // A touch the browser takes back (a system gesture) lets go of the finger, quietly.
  await fingers.press(3, 420, 200);
  await until(page, 'the finger down', (st) => st.touches.length === 1);
  await fingers.cancel();
  await until(page, 'the finger gone', (st) => st.touches.length === 0);
  assert.deepEqual(problems, [], 'no error or warning in the console');
  await context.close();
});

// PNG's width and height, from its header.
const pngSize = (bytes) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

test('the game installs: a valid manifest with the game\'s icons, and a service worker that keeps every file of the build', async () => {
  const context = await phoneContext(browser);
  const problems = [];
  const page = await openGame(context, server.url, problems);
  const cdp = await context.newCDPSession(page);
  const { errors, data } = await cdp.send('Page.getAppManifest');
  assert.deepEqual(errors, [], 'the manifest parses');
  const manifest = JSON.parse(data);
  assert.equal(manifest.name, 'Ironshift');
  assert.ok(manifest.short_name && manifest.short_name.length <= 12, 'a short name for the home screen');
  assert.equal(manifest.display, 'fullscreen');
  assert.equal(manifest.orientation, 'landscape');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
  for (const [size, purpose] of [['192x192', 'any'], ['512x512', 'any'], ['192x192', 'maskable'], ['512x512', 'maskable']]) {
    const icon = manifest.icons.find((i) => i.sizes === size && i.purpose.split(' ').includes(purpose));
    assert.ok(icon, `a ${purpose} icon of ${size}`);
    const response = await page.request.get(new URL(icon.src, server.url).href);
    assert.equal(response.headers()['content-type'], 'image/png');
    assert.deepEqual(pngSize(await response.body()).join('x'), size, `${icon.src} is ${size}`);
  }
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  // A test browser's profile is a private one, where nothing installs; that is the only objection.
  assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);

  await keptForOffline(page);
  const build = await page.evaluate(() => window.ironshiftBuild);
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return { names, paths: (await cache.keys()).map((r) => new URL(r.url).pathname) };
  });
  assert.deepEqual(kept.names, [`ironshift-${build}`]);
  const buildFiles = (dir, prefix) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? buildFiles(join(dir, e.name), `${prefix}${e.name}/`) : /\.(br|gz)$/.test(e.name) ? [] : [prefix + e.name]);
  for (const path of ['/', '/manifest.webmanifest', '/icons/icon-192.png', '/icons/icon-512.png',
    ...buildFiles(join(site, 'v', build), `/v/${build}/`)])
    assert.ok(kept.paths.includes(path), `${path} is kept for offline play`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a new build served takes over on the next load, the old one\'s files go, and it plays offline', async () => {
  // The page folder copied, served, then changed into a next build (another build folder, the
  // page and the worker naming it), as staging a rebuild does.
  const root = mkdtempSync(join(tmpdir(), 'ironshift-site-'));
  const folder = join(root, 'site');
  cpSync(site, folder, { recursive: true });
  const own = await servePage(folder);
  try {
    const context = await phoneContext(browser);
    const problems = [];
    const page = await openGame(context, own.url, problems);
    await keptForOffline(page);
    const first = await page.evaluate(() => window.ironshiftBuild);

    const next = 'next' + first.slice(4);
    cpSync(join(folder, 'v', first), join(folder, 'v', next), { recursive: true });
    rmSync(join(folder, 'v', first), { recursive: true });
    for (const file of ['index.html', 'sw.js']) {
      const text = readFileSync(join(folder, file), 'utf8').replaceAll(first, next);
      writeFileSync(join(folder, file), text);
      for (const packed of ['.br', '.gz']) rmSync(join(folder, file + packed), { force: true });
    }

    await reloadGame(page);
    assert.equal(await page.evaluate(() => window.ironshiftBuild), next, 'the new build runs at once');
    await page.waitForFunction(async (name) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === name && navigator.serviceWorker.controller &&
        new URL(navigator.serviceWorker.controller.scriptURL).pathname === '/sw.js';
    }, `ironshift-${next}`, { timeout: 60000, polling: 200 });
    const controller = await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).active.state);
    assert.equal(controller, 'activated');

    await context.setOffline(true);
    await reloadGame(page);
    assert.equal(await page.evaluate(() => window.ironshiftBuild), next, 'offline, the new build is the one kept');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    own.stop();
    rmSync(root, { recursive: true, force: true });
  }
});

const frames = (page) => page.evaluate(() => Module._ironshift_frames());
const upright = { width: phone.height, height: phone.width };
const sideways = { width: phone.width, height: phone.height };

test('held upright, the hint takes every touch and holds the game; a level in play comes back paused', { timeout: 180000 }, async () => {
  const context = await phoneContext(browser);
  const problems = [];
  const page = await openGame(context, server.url, problems);
  let fingers = await Fingers.on(page);
  await until(page, 'the story', (st) => activeIn(st, 'Canvas/Story'));
  const storyText = async () => object(await state(page), 'Canvas/Story/Text')?.text;
  const text = await storyText();

  // Upright in the menu: the story's button, where it was, is out of reach, and the game waits.
  const st = await state(page);
  const next = object(st, 'Canvas/Story/NextPage');
  const at = { x: next.position[0] * phone.width, y: (1 - next.position[1]) * phone.height };
  await page.setViewportSize(upright);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('turn')).display !== 'none' && window.ironshiftHeld);
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, { x: upright.width / 2, y: at.y }), 'turn');
  const heldAt = await frames(page);
  fingers = await Fingers.on(page);
  await fingers.tap(page, Math.min(at.x, upright.width - 10), at.y);
  await fingers.tap(page, upright.width / 2, upright.height / 2);
  await page.waitForTimeout(1000);
  assert.equal(await frames(page), heldAt, 'no frame runs while the phone is upright');
  assert.equal((await state(page)).mostTouches, 0, 'no touch reached the game');
  await page.setViewportSize(sideways);
  await page.waitForFunction((n) => Module._ironshift_frames() > n + 3, heldAt);
  assert.ok((await storyText()).startsWith(text), 'the story goes on from where it was');
  assert.ok(activeIn(await state(page), 'Canvas/Story'));

  // Upright in level 1: back sideways, the level shows its pause panel.
  fingers = await Fingers.on(page);
  await walkToLevelSelect(page, fingers);
  await fingers.tapElement(page, 'Canvas/LevelSelect/Level1');
  await page.waitForFunction(() => Module._ironshift_scene() === 2, null, { timeout: 30000 });
  await until(page, 'the level in play', (s) => activeIn(s, 'Hud/Pause') && !activeIn(s, 'Panels/Pause'));
  await page.setViewportSize(upright);
  await page.waitForFunction(() => window.ironshiftHeld);
  const inLevel = await frames(page);
  await page.waitForTimeout(800);
  assert.equal(await frames(page), inLevel, 'the level is held');
  await page.setViewportSize(sideways);
  const back = await until(page, 'the pause panel', (s) => activeIn(s, 'Panels/Pause'));
  assert.equal(back.timeScale, 0, 'the level is paused');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a notch\'s safe area keeps every control and the HUD\'s texts out of it', { timeout: 180000 }, async () => {
  const context = await phoneContext(browser);
  const problems = [];
  const page = await openGame(context, server.url, problems);
  const fingers = await Fingers.on(page);
  await walkToLevelSelect(page, fingers);
  await fingers.tapElement(page, 'Canvas/LevelSelect/Level1');
  await page.waitForFunction(() => Module._ironshift_scene() === 2, null, { timeout: 30000 });
  await until(page, 'the level in play', (s) => activeIn(s, 'Hud/Pause'));

  // A phone held sideways with its notch on the left: insets in CSS pixels at the edges.
  const inset = { left: 47, right: 47, top: 0, bottom: 21 };
  const px = (v) => v * phone.ratio;
  const [w, h] = [px(phone.width), px(phone.height)];
  const layout = async () => JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._ironshift_layout())));
  // What is drawn in the HUD's canvases (areas that only take fingers may reach under the notch,
  // and elements that follow the world on the screen go where it is).
  const intruders = (list) => list.filter((e) => e.drawn && !e.screenSpace && (e.rect[0] < px(inset.left) - 0.5 ||
    e.rect[1] < px(inset.bottom) - 0.5 || e.rect[2] > w - px(inset.right) + 0.5 || e.rect[3] > h - px(inset.top) + 0.5));
  const before = await layout();
  assert.ok(intruders(before).some((e) => /Hud\//.test(e.path)), 'without the insets, the HUD reaches into the notch');

  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: {
    left: inset.left, leftMax: inset.left, right: inset.right, rightMax: inset.right,
    top: inset.top, topMax: inset.top, bottom: inset.bottom, bottomMax: inset.bottom } });
  const st = await until(page, 'the insets in the game', (s) => s.safeInset.left > 0);
  assert.deepEqual(st.safeInset, { left: px(inset.left), bottom: px(inset.bottom), right: px(inset.right), top: px(inset.top) });
  await page.waitForTimeout(300);  // a frame laid out with them
  const inside = await layout();
  assert.ok(inside.some((e) => /Joystick$/.test(e.path)) && inside.some((e) => /Hud\/Pause$/.test(e.path)), 'the controls are laid out');
  assert.deepEqual(intruders(inside).map((e) => e.path), []);
  assert.deepEqual(problems, []);
  await context.close();
});
