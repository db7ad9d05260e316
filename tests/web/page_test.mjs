// The game's page in headless Chromium held like a phone in landscape: it loads and shows the
// splash then the menu in WebGL2, fingers reach the game (two at once as two fingers), progress
// and the player's settings survive a reload, and, offline after the first visit, a whole level
// is played by touch when the game has its first level.
//   node --test tests/web/page_test.mjs     (after web/build.sh; tests/web/run.sh does both)
// IRONSHIFT_WEB_SCREENSHOTS=DIR saves the screenshots there; IRONSHIFT_WEB_REPORT=FILE writes the
// measured load times as JSON.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  Fingers, activeIn, centre, colourStats, keptForOffline, launch, object, openGame, phone, phoneContext, reloadGame, repo, servePage, site,
  state, until, walkToLevelSelect, walkToStartPanel,
} from './browser.mjs';

const shots = process.env.IRONSHIFT_WEB_SCREENSHOTS;
const report = {};
let server, browser;

before(async () => {
  assert.ok(existsSync(join(site, 'index.html')), `no page in ${site}: run web/build.sh first`);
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
  const problems = [];
  const page = await openGame(context, server.url, problems);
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
  assert.deepEqual(problems, []);
  await context.close();
});

test('fingers reach the game: taps press the menu\'s buttons, two fingers at once are two fingers', async () => {
  const context = await phoneContext(browser);
  const problems = [];
  const page = await openGame(context, server.url, problems);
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
  assert.deepEqual(problems, []);
  await context.close();
});

test('progress stored by the game survives a reload of the page', async () => {
  const context = await phoneContext(browser);
  const problems = [];
  let page = await openGame(context, server.url, problems);
  let fingers = await Fingers.on(page);
  let select = await walkToLevelSelect(page, fingers);
  assert.ok(activeIn(select, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 starts locked');
  // The store the level controller writes through, synced to IndexedDB after the write.
  const synced = await page.evaluate(() => window.ironshiftSaves || 0);
  await page.evaluate(() => Module.ccall('ironshift_set_pref', null, ['string', 'number'], ['levelunlock2', 2]));
  await page.waitForFunction((n) => (window.ironshiftSaves || 0) > n, synced);

  await reloadGame(page);
  const st = await state(page);
  assert.equal(st.prefs.levelunlock2, 2, 'the store read back from IndexedDB');
  fingers = await Fingers.on(page);
  select = await walkToLevelSelect(page, fingers);
  assert.ok(!activeIn(select, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 shows unlocked');
  assert.ok(activeIn(select, 'Canvas/LevelSelect/Level3/Lock'), 'level 3 is still locked');
  assert.deepEqual(problems, []);
  await context.close();
});

// The settings panel from the menu's cog, its sound page showing.
async function openSettings(page, fingers) {
  await walkToStartPanel(page, fingers);
  await fingers.tapElement(page, 'Canvas/StartPanel/SettingsCog');
  return until(page, 'the settings panel', (s) => activeIn(s, 'Settings/Panel/SoundPage'));
}

// Waits until every write to the save folder asked for so far is in IndexedDB, and at least one
// more than `before` was made.
async function savesStored(page, before, what) {
  await page.waitForFunction((n) => (window.ironshiftSaves || 0) > n && !window.ironshiftSaving, before, { timeout: 15000 })
    .catch(() => { throw new Error(`${what} never reached IndexedDB`); });
}

test('settings changed in the settings panel survive a reload; a damaged settings file gives the defaults and a warning',
  async () => {
    const context = await phoneContext(browser);
    const problems = [];
    const page = await openGame(context, server.url, problems);
    let fingers = await Fingers.on(page);
    let st = await openSettings(page, fingers);
    const music = 'Settings/Panel/SoundPage/Music/Value', vibration = 'Settings/Panel/SoundPage/Vibration/Toggle/Label';
    assert.equal(object(st, music).text, '80%', 'the music starts at its default');
    assert.equal(object(st, vibration).text, 'On');

    // The music two steps down and the vibration off, as a player does it.
    const synced = await page.evaluate(() => window.ironshiftSaves || 0);
    await fingers.tapElement(page, 'Settings/Panel/SoundPage/Music/Down');
    await fingers.tapElement(page, 'Settings/Panel/SoundPage/Music/Down');
    await fingers.tapElement(page, 'Settings/Panel/SoundPage/Vibration/Toggle');
    st = await until(page, 'the settings changed', (s) => object(s, music).text === '60%' && object(s, vibration).text === 'Off');
    assert.equal(st.settings.musicVolume, 0.6);
    await savesStored(page, synced, 'the changed settings');

    await reloadGame(page);
    st = await state(page);
    assert.equal(st.settings.musicVolume, 0.6, 'the music volume read back from IndexedDB');
    assert.equal(st.settings.vibration, false);
    assert.deepEqual(st.log.filter((l) => l.kind === 'warning'), []);
    fingers = await Fingers.on(page);
    st = await openSettings(page, fingers);
    assert.equal(object(st, music).text, '60%', 'the panel shows the kept volume');
    assert.equal(object(st, vibration).text, 'Off');

    // A settings file that is not JSON: the game starts with the defaults, says so in its log,
    // and keeps the damaged file beside.
    const before = await page.evaluate(() => {
      Module.FS.writeFile('/saves/settings.json', '{"musicVolume": 0.3,');
      Module.syncSaves();
      return window.ironshiftSaves || 0;
    });
    await savesStored(page, before, 'the damaged file');
    await reloadGame(page);
    st = await state(page);
    assert.equal(st.settings.musicVolume, 0.8, 'the defaults');
    assert.ok(st.log.some((l) => l.kind === 'warning' && /settings file .*could not be read/.test(l.text)),
      `a warning in the log: ${JSON.stringify(st.log)}`);
    assert.ok(await page.evaluate(() => Module.FS.analyzePath('/saves/settings.json.damaged').exists), 'the damaged file kept');
    // The console has that one warning, as the game's log does, and nothing else.
    const damaged = /^warning: ironshift: warning: the settings file .*could not be read/;
    assert.equal(problems.filter((p) => damaged.test(p)).length, 1, JSON.stringify(problems));
    assert.deepEqual(problems.filter((p) => !damaged.test(p)), []);
    await context.close();
  });

// Level 1 by touch, as a player does it: the robot stands straight ahead of the hero, so one
// finger pushes the stick straight up and holds it until the hero is at the robot, then rests
// the stick in its middle and stays down there while a second finger punches, two fingers held
// at once. The page runs at some ten frames a second on the CPU's WebGL.
const catalogue = JSON.parse(readFileSync(join(repo, 'content/catalogue.json'), 'utf8'));
const level1Skip = catalogue.scenes.length > 2 ? false : 'the game has no level 1 yet';

test('offline after the first visit, level 1 is won by touch with two fingers held at once, and level 2 is open after a reload',
  { skip: level1Skip, timeout: 240000 }, async () => {
    // A smaller screen at a pixel ratio of 1: the CPU's WebGL draws the city some five times as
    // fast as at the phone's full resolution.
    const screen = { width: 640, height: 296, ratio: 1 };
    const context = await phoneContext(browser, screen);
    const problems = [];
    let page = await openGame(context, server.url, problems);
    // The first visit keeps the game; then the network goes and the page loads again.
    await keptForOffline(page);
    await context.setOffline(true);
    await reloadGame(page);
    // The network is gone (the browser reports the probe's failure in the console: not a fault).
    const logged = problems.length;
    await assert.rejects(page.evaluate(() => fetch('/not-kept', { cache: 'no-store' })), 'the network is gone');
    await page.waitForTimeout(200);
    problems.splice(logged).forEach((p) => assert.match(p, /ERR_FAILED|ERR_INTERNET_DISCONNECTED/));
    let fingers = await Fingers.on(page);
    await walkToLevelSelect(page, fingers);
    await fingers.tapElement(page, 'Canvas/LevelSelect/Level1');
    await page.waitForFunction(() => Module._ironshift_scene() === 2, null, { timeout: 30000 });
    await page.waitForTimeout(500);
    let st = await state(page);
    const running = (pred) => st.objects.find((o) => o.activeInHierarchy && pred(o));
    const heroPath = running((o) => o.tag === 'Player')?.path;
    const stickPath = running((o) => /\/Joystick$/.test(o.path) && o.components.some((c) => c.type === 'Joystick'))?.path;
    const punchPath = running((o) => /\/Punch$/.test(o.path) && o.components.some((c) => c.type === 'Button'))?.path;
    const robotPath = st.objects.find((o) => o.components.some((c) => c.type === 'EnemyPuch'))?.path;
    assert.ok(heroPath && stickPath && punchPath && robotPath, 'a hero with a stick and a punch, and a robot');
    const stick = centre(st, stickPath), fist = centre(st, punchPath);
    const where = (path) => page.evaluate((p) => JSON.parse(Module.UTF8ToString(Module.ccall('ironshift_object', 'number', ['string'], [p]))), path);
    const won = () => page.evaluate(() => Module.ccall('ironshift_active', 'number', ['string'], ['Panels/Complete']) === 1);
    const health = async () => object(await state(page), robotPath + '/Health')?.text;
    const frames0 = await page.evaluate(() => Module._ironshift_frames());
    const t0 = Date.now();

    // Up to the robot, straight ahead of the camera: the stick points the way as seen from the
    // camera, and the thumb leans it a little toward the robot as a player's does, pushed past its
    // range, and only a little way near the robot, where the hero slows down to stop in front of
    // it. The game sees whole CSS pixels, so the thumb never sits exactly on the stick's axis.
    const wrap = (a) => Math.atan2(Math.sin(a), Math.cos(a));
    const look = async () => {
      const [h, r] = [await where(heroPath), await where(robotPath)];
      if (!h || !r) return null;  // the robot is gone (beaten)
      const [dx, dz] = [r.position[0] - h.position[0], r.position[2] - h.position[2]];
      return { d: Math.hypot(dx, dz), off: wrap(Math.atan2(dx, dz) - (h.euler[1] * Math.PI) / 180) };
    };
    await fingers.press(1, stick.x, stick.y);
    const walkEnd = Date.now() + 40000;
    let seen, shotOnTheWay;
    while ((seen = await look()).d > 1.5 && Date.now() < walkEnd) {
      const push = seen.d > 4 ? stick.y - 4 : screen.height * 0.07;
      // A small lean toward the robot, as seen from the hero.
      const lean = Math.max(-0.1, Math.min(0.1, seen.off / 20));
      await fingers.move(1, stick.x + Math.sin(lean) * push, stick.y - Math.cos(lean) * push);
      if (process.env.IRONSHIFT_WEB_DEBUG)
        console.log(`distance ${seen.d.toFixed(2)}, the robot ${((seen.off * 180) / Math.PI).toFixed(1)} degrees off`);
      if (seen.d < 7 && !shotOnTheWay) shotOnTheWay = await screenshot(page, 'web-level1.png');
      await page.waitForTimeout(20);
    }
    await fingers.move(1, stick.x, stick.y);  // the stick at rest, the finger still down
    const stood = await look();
    const aside = stood.d * Math.sin(stood.off);
    if (process.env.IRONSHIFT_WEB_DEBUG) console.log(`stood ${stood.d.toFixed(2)} from the robot, ${aside.toFixed(2)} to its side`);
    assert.ok(stood.d <= 1.5, `the hero walked up to the robot: ${JSON.stringify(stood)}`);

    // Squares up to the robot when it stands off to a side or has stepped back out of reach (it
    // steps about as it fights, and a punch lands only close in front of the hero): short, light
    // pushes of the stick toward the robot as the camera sees it, the finger kept down.
    const cameraPath = running((o) => o.path.startsWith(heroPath + '/') && o.components.some((c) => c.type === 'Cam'))?.path;
    assert.ok(cameraPath, 'the hero has its camera');
    const aim = async () => {
      for (let tries = 0; tries < 30; ++tries) {
        const s = await look();
        if (!s || (Math.abs(s.off) < 0.3 && s.d <= 1.6)) return;
        const [h, r, c] = [await where(heroPath), await where(robotPath), await where(cameraPath)];
        if (!h || !r || !c) return;
        const toward = wrap(Math.atan2(r.position[0] - h.position[0], r.position[2] - h.position[2]) - (c.euler[1] * Math.PI) / 180);
        const push = screen.height * 0.06;
        await fingers.move(1, stick.x + Math.sin(toward) * push, stick.y - Math.cos(toward) * push);
        await page.waitForTimeout(100);
        await fingers.move(1, stick.x, stick.y);
        await page.waitForTimeout(100);
        if (process.env.IRONSHIFT_WEB_DEBUG) console.log(`aiming: the robot ${((s.off * 180) / Math.PI).toFixed(1)} degrees off`);
      }
    };

    // Punches with the second finger while the first stays on the stick.
    let punches = 0;
    const fightEnd = Date.now() + 120000;
    while (Date.now() < fightEnd && !(await won())) {
      await aim();
      await fingers.press(2, fist.x, fist.y);
      if (punches === 0) await screenshot(page, 'web-level1-punch.png');
      await page.waitForTimeout(450);
      await fingers.lift(2);
      await page.waitForTimeout(150);
      ++punches;
      if (process.env.IRONSHIFT_WEB_DEBUG) console.log(`punch ${punches}: the robot's health ${await health()}`);
    }
    await fingers.lift(1);
    assert.equal(await page.evaluate(() => Module._ironshift_touch_count()), 2,
      'the game saw the stick finger and the punching finger at once');
    assert.ok(await won(), `the complete panel after ${punches} punches`);
    const frames = (await page.evaluate(() => Module._ironshift_frames())) - frames0;
    report.level1 = { punches, seconds: (Date.now() - t0) / 1000, framesPerSecond: +(frames / ((Date.now() - t0) / 1000)).toFixed(1) };
    console.log(`level 1 won by ${punches} punches in ${report.level1.seconds} s at ${report.level1.framesPerSecond} frames a second`);
    st = await state(page);
    assert.equal(st.prefs.levelunlock2, 2, 'winning stores level 2\'s key');
    assert.equal(object(st, robotPath), undefined, 'the robot is gone');
    await screenshot(page, 'web-level1-complete.png');
    await fingers.tapElement(page, 'Panels/Complete/Next');
    await page.waitForFunction(() => Module._ironshift_scene() === 1, null, { timeout: 30000 });

    // After a reload (still offline) the level select offers level 2, and its button starts it.
    await reloadGame(page);
    fingers = await Fingers.on(page);
    const again = await walkToLevelSelect(page, fingers);
    assert.ok(!activeIn(again, 'Canvas/LevelSelect/Level2/Lock'), 'level 2 shows no lock');
    assert.ok(object(again, 'Canvas/LevelSelect/Level2').components.find((c) => c.type === 'Button').enabled, 'level 2\'s button takes a tap');
    assert.ok(activeIn(again, 'Canvas/LevelSelect/Level3/Lock'), 'level 3 is still locked');
    await screenshot(page, 'web-menu-level2-open.png');
    await fingers.tapElement(page, 'Canvas/LevelSelect/Level2');
    await page.waitForFunction(() => Module._ironshift_scene() === 3, null, { timeout: 30000 });
    assert.deepEqual(problems, []);
    await context.close();
  });
