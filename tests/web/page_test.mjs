// The game's page in headless Chromium held like a phone in landscape: it loads and shows the
// splash then the menu in WebGL2, fingers reach the game (two at once as two fingers), progress
// survives a reload, and a whole level is played by touch when the game has its first level.
//   node --test tests/web/page_test.mjs     (after web/build.sh; tests/web/run.sh does both)
// IRONSHIFT_WEB_SCREENSHOTS=DIR saves the screenshots there; IRONSHIFT_WEB_REPORT=FILE writes the
// measured load times as JSON.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Fingers, activeIn, centre, colourStats, launch, openGame, phone, phoneContext, repo, servePage, site, state,
  until, walkToLevelSelect,
} from './browser.mjs';

const shots = process.env.IRONSHIFT_WEB_SCREENSHOTS;
const report = {};
let server, browser;

before(async () => {
  assert.ok(existsSync(join(site, 'ironshift.wasm')), `no page in ${site}: run web/build.sh first`);
  server = await servePage();
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (process.env.IRONSHIFT_WEB_REPORT) writeFileSync(process.env.IRONSHIFT_WEB_REPORT, JSON.stringify(report, null, 1) + '\n');
});

async function screenshot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, name), png);
  }
  return png;
}

test('the page shows the splash, then the menu, drawn with WebGL2 at the phone\'s pixel ratio', async () => {
  const context = await phoneContext(browser);
  const errors = [];
  const page = await openGame(context, server.url, errors);
  const times = await page.evaluate(() => window.ironshiftTimes);
  assert.ok(times.scene0 !== undefined && times.scene0 < times.scene1, 'the splash comes first');
  report.splashShownMs = Math.round(times.scene0);
  report.menuShownMs = Math.round(times.scene1);
  console.log(`splash at ${report.splashShownMs} ms, menu at ${report.menuShownMs} ms after navigation`);

  const gl = await page.evaluate(() => {
    const g = document.createElement('canvas').getContext('webgl2');
    const info = g && g.getExtension('WEBGL_debug_renderer_info');
    const c = document.getElementById('canvas');
    return { webgl2: !!g, renderer: info ? g.getParameter(info.UNMASKED_RENDERER_WEBGL) : '', buffer: [c.width, c.height],
             touchAction: getComputedStyle(c).touchAction };
  });
  assert.ok(gl.webgl2, 'WebGL2');
  report.renderer = gl.renderer;
  assert.deepEqual(gl.buffer, [phone.width * phone.ratio, phone.height * phone.ratio], 'the drawing buffer at the pixel ratio');
  assert.equal(gl.touchAction, 'none');

  const st = await until(page, 'the story panel', (s) => activeIn(s, 'Canvas/Story'));
  assert.equal(st.scene, 1);
  assert.deepEqual(st.screen, [phone.width * phone.ratio, phone.height * phone.ratio]);
  assert.equal(st.platformPhone, true, 'a touch screen plays as a phone');
  await page.waitForTimeout(1500);  // the story's text types itself out
  const png = await screenshot(page, 'web-menu-story.png');
  const look = await colourStats(page, png);
  assert.equal(look.width, phone.width * phone.ratio);
  assert.ok(look.colours > 30 && look.commonest < 0.9, `the menu is drawn: ${JSON.stringify(look)}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('fingers reach the game: taps press the menu\'s buttons, two fingers at once are two fingers', async () => {
  const context = await phoneContext(browser);
  const errors = [];
  const page = await openGame(context, server.url, errors);
  const fingers = await Fingers.on(page);
  const select = await walkToLevelSelect(page, fingers);
  assert.ok(activeIn(select, 'Canvas/LevelSelect/Level1'));
  await screenshot(page, 'web-menu-levels.png');

  // Two fingers down on a free part of the screen and held.
  const a = { x: 120, y: 300 }, b = { x: 700, y: 80 };
  await fingers.press(1, a.x, a.y);
  await fingers.press(2, b.x, b.y);
  const held = await until(page, 'two touches', (s) => s.touches.length === 2);
  const [t1, t2] = held.touches;
  assert.notEqual(t1.finger, t2.finger, 'two finger ids');
  const near = (t, p) => Math.abs(t.x - p.x * phone.ratio) < 3 && Math.abs(t.y - (phone.height - p.y) * phone.ratio) < 3;
  assert.ok(near(t1, a) && near(t2, b), `pixels from the bottom-left: ${JSON.stringify(held.touches)}`);
  // One moves, both lift.
  await fingers.move(2, b.x - 50, b.y + 20);
  await until(page, 'the second finger moving', (s) => s.touches.length === 2 && near(s.touches[1], { x: b.x - 50, y: b.y + 20 }));
  await fingers.lift(1);
  await fingers.lift(2);
  const none = await until(page, 'the fingers lifted', (s) => s.touches.length === 0);
  assert.equal(none.mostTouches, 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test('progress stored by the game survives a reload of the page', async () => {
  const context = await phoneContext(browser);
  const errors = [];
  let page = await openGame(context, server.url, errors);
  let fingers = await Fingers.on(page);
  let select = await walkToLevelSelect(page, fingers);
  assert.ok(activeIn(select, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 starts locked');
  // The store the level controller writes through, synced to IndexedDB after the write.
  const synced = await page.evaluate(() => window.ironshiftSaves || 0);
  await page.evaluate(() => Module.ccall('ironshift_set_pref', null, ['string', 'number'], ['levelunlock2', 2]));
  await page.waitForFunction((n) => (window.ironshiftSaves || 0) > n, synced);

  await page.reload();
  await page.waitForFunction(() => window.ironshiftTimes && window.ironshiftTimes.scene1 !== undefined);
  const st = await state(page);
  assert.equal(st.prefs.levelunlock2, 2, 'the store read back from IndexedDB');
  fingers = await Fingers.on(page);
  select = await walkToLevelSelect(page, fingers);
  assert.ok(!activeIn(select, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 shows unlocked');
  assert.ok(activeIn(select, 'Canvas/LevelSelect/Level3/Lock'), 'level 3 is still locked');
  assert.deepEqual(errors, []);
  await context.close();
});

// Level 1 by touch: one finger holds the joystick toward the enemy while the other punches.
// The page carries the content folder's catalogue: scene 2 is level 1.
const catalogue = JSON.parse(readFileSync(join(repo, 'content/catalogue.json'), 'utf8'));
const haveLevel1 = catalogue.scenes.length > 2;
test('level 1 is won by touch with two fingers held at once, and level 2 is open after a reload',
  { skip: haveLevel1 ? false : 'the game has no level 1 yet', timeout: 240000 }, async () => {
    const context = await phoneContext(browser);
    const errors = [];
    let page = await openGame(context, server.url, errors);
    let fingers = await Fingers.on(page);
    await walkToLevelSelect(page, fingers);
    await fingers.tapElement(page, 'Canvas/LevelSelect/Level1');
    let st = await until(page, 'level 1', (s) => s.scene === 2, 30000);
    await page.waitForTimeout(1000);
    st = await state(page);
    await screenshot(page, 'web-level1.png');

    const won = (s) => s.statics['EnemyPuch.Counter'] >= 1 || (s.prefs.levelunlock2 === 2);
    const joystick = st.objects.find((o) => o.activeInHierarchy && /\/Joystick$/.test(o.path) && o.components.some((c) => c.type === 'Joystick'));
    const punch = st.objects.find((o) => o.activeInHierarchy && /\/Punch$/.test(o.path) && o.components.some((c) => c.type === 'Button'));
    assert.ok(joystick && punch, 'the hero has a joystick and a punch button');
    const stick = centre(st, joystick.path);
    const fist = centre(st, punch.path);
    let twoAtOnce = 0;
    const end = Date.now() + 180000;
    while (!won(st) && Date.now() < end) {
      // Steer toward the nearest living enemy, as seen from the camera that draws the level.
      const hero = st.objects.find((o) => o.activeInHierarchy && o.tag === 'Player');
      const enemies = st.objects.filter((o) => o.activeInHierarchy && o.components.some((c) => c.type === 'EnemyPuch'));
      const cam = st.objects.filter((o) => o.activeInHierarchy && o.components.some((c) => c.type === 'Camera' && c.enabled)).pop();
      let dx = 0, dz = 1;
      if (hero && enemies.length) {
        const e = enemies.map((o) => ({ o, d: Math.hypot(o.position[0] - hero.position[0], o.position[2] - hero.position[2]) }))
          .sort((p, q) => p.d - q.d)[0].o;
        dx = e.position[0] - hero.position[0];
        dz = e.position[2] - hero.position[2];
        const yaw = ((cam ? cam.euler[1] : 0) * Math.PI) / 180;
        [dx, dz] = [dx * Math.cos(yaw) - dz * Math.sin(yaw), dx * Math.sin(yaw) + dz * Math.cos(yaw)];
        const close = Math.hypot(e.position[0] - hero.position[0], e.position[2] - hero.position[2]) < 1.6;
        if (close) dx = dz = 0;  // in reach: stand and punch
      }
      const len = Math.hypot(dx, dz) || 1;
      await fingers.press(1, stick.x, stick.y);
      await fingers.move(1, stick.x + (dx / len) * 40 * (dx || dz ? 1 : 0), stick.y - (dz / len) * 40 * (dx || dz ? 1 : 0));
      await fingers.press(2, fist.x, fist.y);
      await page.waitForTimeout(150);
      const s2 = await state(page);
      if (s2.touches.length === 2) ++twoAtOnce;
      await fingers.lift(2);
      await page.waitForTimeout(250);
      await fingers.lift(1);
      st = await state(page);
    }
    assert.ok(twoAtOnce > 0, 'the game saw both fingers at once');
    st = await until(page, 'the complete panel', (s) => activeIn(s, 'Panels/Complete'), 30000);
    assert.equal(st.prefs.levelunlock2, 2);
    await screenshot(page, 'web-level1-complete.png');
    await fingers.tapElement(page, 'Panels/Complete/Next');
    await until(page, 'the menu', (s) => s.scene === 1);

    await page.reload();
    await page.waitForFunction(() => window.ironshiftTimes && window.ironshiftTimes.scene1 !== undefined);
    fingers = await Fingers.on(page);
    const select = await walkToLevelSelect(page, fingers);
    assert.ok(!activeIn(select, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 is open');
    assert.deepEqual(errors, []);
    await context.close();
  });
