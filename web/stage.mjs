// Lays out the page folder that a web server serves, from the built module and web/:
//
//   index.html, sw.js, manifest.webmanifest, icons/   the page's entry points (always revalidated)
//   v/BUILD/                                          everything else, named by a hash of its
//                                                     contents, so it can be cached for good
//
// The service worker (sw.js) keeps this build's files for offline play and drops other builds'
// once a new one is installed. Every file a browser may ask compressed gets a .br and a .gz
// beside it (web/serve.mjs sends them; another server can too). Prints the build's name.
//   node web/stage.mjs MODULE_DIR RECAST_DIR SITE_DIR
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const web = dirname(fileURLToPath(import.meta.url));
const [moduleDir, recastDir, siteDir] = process.argv.slice(2).map((p) => resolve(p));
if (!siteDir) {
  console.error('usage: node web/stage.mjs MODULE_DIR RECAST_DIR SITE_DIR');
  process.exit(2);
}

// The versioned files: path in the build's folder -> source.
const versioned = {
  'ironshift.js': join(moduleDir, 'ironshift.js'),
  'ironshift.wasm': join(moduleDir, 'ironshift.wasm'),
  'ironshift.data': join(moduleDir, 'ironshift.data'),
  'page.js': join(web, 'page.js'),
  'audio_output.js': join(web, 'audio_output.js'),
  'nav_bridge.mjs': join(web, 'nav_bridge.mjs'),
  'recast/core/index.mjs': join(recastDir, 'core/dist/index.mjs'),
  'recast/wasm/recast-navigation.wasm.js': join(recastDir, 'wasm/dist/recast-navigation.wasm.js'),
  'recast/wasm/recast-navigation.wasm.wasm': join(recastDir, 'wasm/dist/recast-navigation.wasm.wasm'),
};
const icons = ['icon-192.png', 'icon-512.png'];

const hash = createHash('sha256');
for (const [path, source] of Object.entries(versioned)) hash.update(path + '\0').update(readFileSync(source));
for (const icon of icons) hash.update(icon + '\0').update(readFileSync(join(web, 'icons', icon)));
// The page, the manifest and the worker too: any change is a new build, which the worker takes up.
for (const page of ['index.html', 'manifest.webmanifest', 'sw.js']) hash.update(page + '\0').update(readFileSync(join(web, page)));
const build = hash.digest('hex').slice(0, 12);

const write = (path, data) => {
  mkdirSync(dirname(join(siteDir, path)), { recursive: true });
  writeFileSync(join(siteDir, path), data);
};

// This build's folder (left as it is when it was staged before), and no other build's.
mkdirSync(join(siteDir, 'v'), { recursive: true });
for (const old of readdirSync(join(siteDir, 'v'))) if (old !== build) rmSync(join(siteDir, 'v', old), { recursive: true });
for (const old of readdirSync(siteDir)) if (!['v', 'icons'].includes(old)) rmSync(join(siteDir, old), { recursive: true });
for (const [path, source] of Object.entries(versioned)) {
  const to = join(siteDir, 'v', build, path);
  if (!existsSync(to)) {
    mkdirSync(dirname(to), { recursive: true });
    copyFileSync(source, to);
  }
}
for (const icon of icons) write(join('icons', icon), readFileSync(join(web, 'icons', icon)));

const fill = (text) => text.replaceAll('@BUILD@', build);
write('index.html', fill(readFileSync(join(web, 'index.html'), 'utf8')));
write('manifest.webmanifest', fill(readFileSync(join(web, 'manifest.webmanifest'), 'utf8')));
const offline = ['./', 'manifest.webmanifest', ...icons.map((i) => 'icons/' + i),
  ...Object.keys(versioned).map((p) => `v/${build}/${p}`)];
write('sw.js', fill(readFileSync(join(web, 'sw.js'), 'utf8')).replace('@FILES@', JSON.stringify(offline, null, 1)));

// Compressed copies of everything but the pictures (PNG is compressed already).
const compressible = /\.(html|js|mjs|wasm|data|webmanifest|json|css)$/;
const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? walk(join(dir, e.name)) : [join(dir, e.name)]);
for (const file of walk(siteDir)) {
  if (!compressible.test(file)) continue;
  const br = file + '.br', gz = file + '.gz';
  if (existsSync(br) && existsSync(gz) && statSync(br).mtimeMs >= statSync(file).mtimeMs) continue;
  const data = readFileSync(file);
  writeFileSync(gz, gzipSync(data, { level: 9 }));
  writeFileSync(br, brotliCompressSync(data, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  }));
}
console.log(build + ' ' + relative(process.cwd(), join(siteDir, 'v', build)));
