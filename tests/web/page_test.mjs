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

// Level 1 by touch, as its touch-only walkthrough (tools/levels/walkthroughs/level01.txt) plays
// it: a finger walks the hero up the joystick to the robot, and there stays down on the stick
// while a second finger punches, so two fingers are held at once.
const catalogue = JSON.parse(readFileSync(join(repo, 'content/catalogue.json'), 'utf8'));
const walkthroughFile = join(repo, 'tools/levels/walkthroughs/level01.txt');
const haveLevel1 = catalogue.scenes.length > 2 && existsSync(walkthroughFile);

// The walkthrough's steps: [seconds from the level's first frame, kind, finger or path, x, y].
function walkthroughSteps() {
  return readFileSync(walkthroughFile, 'utf8').split('\n').filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => l.trim().split(/\s+/)).map(([t, kind, a, x, y]) => ({ t: Number(t), kind, a, x: Number(x), y: Number(y) }));
}

test('level 1 is won by touch with two fingers held at once, and level 2 is open after a reload',
  { skip: haveLevel1 ? false : 'the game has no level 1 with a walkthrough yet', timeout: 240000 }, async () => {
    const context = await phoneContext(browser);
    const errors = [];
    let page = await openGame(context, server.url, errors);
    let fingers = await Fingers.on(page);
    const select = await walkToLevelSelect(page, fingers);
    const at = centre(select, 'Canvas/LevelSelect/Level1');
    await fingers.press(9, at.x, at.y);
    await page.waitForTimeout(120);
    await fingers.lift(9);
    await page.waitForFunction(() => Module._ironshift_scene() === 2, null, { timeout: 30000, polling: 5 });
    const start = Date.now();
    let st = await state(page);
    const steps = walkthroughSteps();
    // The walkthrough's screen is 1280x720; its drag is the same share of this screen's height.
    const stickPath = st.objects.find((o) => o.activeInHierarchy && /\/Joystick$/.test(o.path))?.path;
    assert.ok(stickPath, 'the hero has a joystick');
    const stick = centre(st, stickPath);
    let downAt = null;
    for (const step of steps) {
      const wait = start + step.t * 1000 - Date.now();
      if (wait > 0) await page.waitForTimeout(wait);
      if (step.kind === 'touch-down') {
        downAt = { x: step.x, y: step.y };
        await fingers.press(1, stick.x, stick.y);
      } else if (step.kind === 'touch-move') {
        const dx = ((step.x - downAt.x) / 720) * 390, dy = ((step.y - downAt.y) / 720) * 390;
        await fingers.move(1, stick.x + dx, stick.y - dy);
      } else if (step.kind === 'touch-up') {
        await fingers.move(1, stick.x, stick.y);  // back to the middle of the stick, still held
      } else if (step.kind === 'press' || step.kind === 'release') {
        const c = centre(st, step.a);
        if (step.kind === 'press') await fingers.press(2, c.x, c.y);
        else await fingers.lift(2);
      }
    }
    await fingers.lift(1);
    assert.equal(await page.evaluate(() => Module._ironshift_touch_count()), 2,
      'the game saw the stick finger and the punching finger at once');
    await page.waitForFunction(() => Module._ironshift_active('Panels/Complete') === 1, null, { timeout: 30000, polling: 100 });
    st = await state(page);
    assert.equal(st.prefs.levelunlock2, 2, 'winning stores level 2\'s key');
    await screenshot(page, 'web-level1-complete.png');
    await fingers.tapElement(page, 'Panels/Complete/Next');
    await page.waitForFunction(() => Module._ironshift_scene() === 1, null, { timeout: 30000 });

    await page.reload();
    await page.waitForFunction(() => window.ironshiftTimes && window.ironshiftTimes.scene1 !== undefined);
    fingers = await Fingers.on(page);
    const again = await walkToLevelSelect(page, fingers);
    assert.ok(!activeIn(again, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 is open');
    await screenshot(page, 'web-menu-level2-open.png');
    assert.deepEqual(errors, []);
    await context.close();
  });
