// Helpers for the page's tests: the built page served on this machine, headless Chromium as a
// phone held in landscape (touch, a pixel ratio of 2), the page's start, and the game's state
// read from the page.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, '../..');
// The page folder under test and the npm packages of web/package.json.
export const site = resolve(process.env.IRONSHIFT_WEB_SITE || join(repo, 'build-web/site'));
// A folder the page's build was configured with (web/build.sh keeps the npm packages with the
// web libraries, outside the checkout).
function builtWith(key) {
  const cache = readFileSync(join(repo, 'build-web/CMakeCache.txt'), 'utf8');
  const found = cache.match(new RegExp(`^${key}:PATH=(.*)$`, 'm'));
  if (!found) throw new Error(`build-web/CMakeCache.txt names no ${key}: run web/build.sh first`);
  return found[1];
}
const npm = resolve(process.env.IRONSHIFT_WEB_NPM || builtWith('IRONSHIFT_WEB_NPM'));
const { chromium } = createRequire(join(npm, 'package.json'))('playwright-core');

// A phone held sideways.
export const phone = { width: 844, height: 390, ratio: 2 };

// Serves a page folder (the built one by default) on a free port of the loopback address.
export async function servePage(folder = site) {
  const child = spawn(process.execPath, [join(repo, 'web/serve.mjs'), folder, '--port', '0', '--host', '127.0.0.1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((ok, fail) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/serving (http:\/\/\S+)/);
      if (m) ok(m[1]);
    });
    child.on('exit', (code) => fail(new Error(`the page server stopped (${code})`)));
  });
  return { url, stop: () => child.kill() };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // WebGL2 on the CPU: no GPU on these machines. The browser's own rules for sound: it starts
    // only after a gesture.
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox'],
  });
}

// The screen of the context opened last, for turning the game's positions into CSS pixels.
let view = phone;

// `options`: more of the context's options (Playwright's).
export async function phoneContext(browser, screen = phone, options = {}) {
  view = screen;
  return browser.newContext({
    viewport: { width: screen.width, height: screen.height },
    deviceScaleFactor: screen.ratio,
    isMobile: true,
    hasTouch: true,
    ...options,
  });
}

// Reads a value in the page without the user gesture that Playwright's own evaluate() grants
// (which would let sound start before the player's first tap).
export async function look(page, expression) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  } finally {
    await cdp.detach();
  }
}

// Waits, without a gesture, until `expression` holds in the page.
export async function lookUntil(page, what, expression, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await look(page, expression)) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(50);
  }
}

// Collects the page's errors and warnings (console and uncaught) into `problems`.
export function listen(page, problems) {
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') problems.push(`${m.type()}: ${m.text()}`);
  });
}

// The page's "Tap to play", tapped once the game has loaded and waits for it.
export async function tapToPlay(page) {
  await lookUntil(page, 'the tap to play', 'window.ironshiftTimes && window.ironshiftTimes.ready !== undefined');
  const box = await look(page, 'JSON.stringify(document.querySelector("#start button").getBoundingClientRect())');
  const b = JSON.parse(box);
  const fingers = await Fingers.on(page);
  await fingers.tap(page, b.x + b.width / 2, b.y + b.height / 2, 8);
}

// Opens the page, taps to play and waits for the menu scene; `problems` collects the page's
// errors and warnings.
export async function openGame(context, url, problems = []) {
  const page = await context.newPage();
  listen(page, problems);
  await page.goto(url);
  await tapToPlay(page);
  await lookUntil(page, 'the menu', 'window.ironshiftTimes.scene1 !== undefined');
  return page;
}

// Reloads the page, taps to play and waits for the menu.
export async function reloadGame(page) {
  await page.reload();
  await tapToPlay(page);
  await lookUntil(page, 'the menu', 'window.ironshiftTimes.scene1 !== undefined');
}

// Waits until the service worker keeps this build for offline play: it takes the page over
// once it has stored every file of the build.
export async function keptForOffline(page) {
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, null, { timeout: 60000 });
}

export async function state(page) {
  return JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._ironshift_state())));
}

export function object(st, path) {
  return st.objects.find((o) => o.path === path);
}

export function activeIn(st, path) {
  const o = object(st, path);
  return !!(o && o.activeInHierarchy);
}

// Waits until `test(state)` holds, reading the state every 100 ms.
export async function until(page, what, test, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let st;
  for (;;) {
    st = await state(page);
    if (test(st)) return st;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (scene ${st.scene})`);
    await page.waitForTimeout(100);
  }
}

// A screen element's centre in CSS pixels from the top-left, from the state's normalised
// position (0..1 from the bottom-left).
export function centre(st, path) {
  const o = object(st, path);
  if (!o) throw new Error(`no ${path} in scene ${st.scene}`);
  return { x: o.position[0] * view.width, y: (1 - o.position[1]) * view.height };
}

// Touches through the browser's own input pipeline (the DevTools protocol), as a finger would.
export class Fingers {
  constructor(cdp) {
    this.cdp = cdp;
    this.down = new Map();  // id -> {x, y}
  }
  static async on(page) {
    return new Fingers(await page.context().newCDPSession(page));
  }
  points() {
    return [...this.down].map(([id, p]) => ({ x: p.x, y: p.y, id, radiusX: 4, radiusY: 4, force: 1 }));
  }
  async press(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: this.points() });
  }
  async move(id, x, y) {
    this.down.set(id, { x, y });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: this.points() });
  }
  async lift(id) {
    this.down.delete(id);
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: this.points() });
  }
  // Every finger taken away by the browser (a system gesture, a rotation).
  async cancel() {
    this.down.clear();
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  }
  // A tap held long enough for the game to see the press in one frame and the lift in another.
  async tap(page, x, y, id = 9) {
    await this.press(id, x, y);
    await page.waitForTimeout(120);
    await this.lift(id);
    await page.waitForTimeout(120);
  }
  async tapElement(page, path) {
    const st = await state(page);
    const c = centre(st, path);
    await this.tap(page, c.x, c.y);
  }
}

// Distinct colours and the share of the commonest one in a PNG, measured by the page itself.
export async function colourStats(page, png) {
  return page.evaluate(async (b64) => {
    const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
    const img = await createImageBitmap(blob);
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, img.width, img.height).data;
    const counts = new Map();
    for (let i = 0; i < px.length; i += 16) {
      const k = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
      counts.set(k, (counts.get(k) || 0) + 1);
    }
    const top = Math.max(...counts.values());
    return { colours: counts.size, commonest: top / (px.length / 16), width: img.width, height: img.height };
  }, png.toString('base64'));
}

// The menu from the story to the start panel, by taps.
export async function walkToStartPanel(page, fingers) {
  await until(page, 'the story', (st) => activeIn(st, 'Canvas/Story'));
  await fingers.tapElement(page, 'Canvas/Story/NextPage');
  await fingers.tapElement(page, 'Canvas/Story/NextPage');
  await fingers.tapElement(page, 'Canvas/Story/Continue');
  return until(page, 'the start panel', (st) => activeIn(st, 'Canvas/StartPanel'));
}

// The menu from the story to the level select, by taps.
export async function walkToLevelSelect(page, fingers) {
  await walkToStartPanel(page, fingers);
  await fingers.tapElement(page, 'Canvas/StartPanel/Play');
  await until(page, 'the hero select', (st) => activeIn(st, 'Canvas/SelectPlayer'));
  await fingers.tapElement(page, 'Canvas/SelectPlayer/Playbtn');
  return until(page, 'the level select', (st) => activeIn(st, 'Canvas/LevelSelect'));
}
