// Serves the built page folder over HTTP as a phone should get it: the types browsers insist on
// (wasm, modules, the manifest), each file's brotli or gzip copy when the browser takes it
// (Content-Encoding, Vary), and caching that suits the folder's layout: a build's files under
// v/BUILD/ never change under their name and are kept for a year; the page, the service worker
// and the manifest are checked again at every load.
//   node web/serve.mjs [FOLDER] [--port N] [--host ADDRESS]
// The default host is every address of this machine, so a phone on the same network can open
// the page; tests pass --host 127.0.0.1. Prints "serving http://HOST:PORT/" once listening.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { networkInterfaces } from 'node:os';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const v = args[i + 1];
  args.splice(i, 2);
  return v;
};
const port = Number(option('--port', '8080'));
const host = option('--host', '0.0.0.0');
const root = resolve(args[0] || 'build-web/site');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.css': 'text/css',
};

const fileAt = (path) => {
  try {
    const st = statSync(path);
    return st.isFile() ? st : null;
  } catch {
    return null;
  }
};

// The encodings the request accepts (q=0 refuses one).
function accepted(header) {
  const out = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}

const server = createServer((req, res) => {
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  const file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) {
    res.writeHead(403).end();
    return;
  }
  const st = fileAt(file);
  if (!st || /\.(br|gz)$/.test(file)) {
    res.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
    return;
  }
  const headers = {
    'content-type': types[extname(file)] || 'application/octet-stream',
    'cache-control': path.startsWith('/v/') ? 'public, max-age=31536000, immutable' : 'no-cache',
    'x-content-type-options': 'nosniff',
  };
  let body = file, size = st.size;
  const takes = accepted(req.headers['accept-encoding']);
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    const packed = fileAt(file + suffix);
    if (!packed) continue;
    headers.vary = 'Accept-Encoding';  // the answer depends on it whenever a packed copy exists
    if (takes.has(encoding) && body === file) {
      headers['content-encoding'] = encoding;
      body = file + suffix;
      size = packed.size;
    }
  }
  // The page and the worker are small, but asked for at every load: unchanged, they are not sent.
  headers.etag = `"${st.size.toString(36)}-${Math.trunc(st.mtimeMs).toString(36)}-${headers['content-encoding'] || 'identity'}"`;
  if (req.headers['if-none-match'] === headers.etag) {
    const same = { etag: headers.etag, 'cache-control': headers['cache-control'] };
    if (headers.vary) same.vary = headers.vary;
    res.writeHead(304, same).end();
    return;
  }
  headers['content-length'] = size;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') return res.end();
  createReadStream(body).pipe(res);
});

server.listen(port, host, () => {
  const p = server.address().port;
  console.log(`serving http://${host === '0.0.0.0' ? 'localhost' : host}:${p}/ from ${root}`);
  if (host === '0.0.0.0') {
    for (const list of Object.values(networkInterfaces()))
      for (const a of list || [])
        if (a.family === 'IPv4' && !a.internal) console.log(`  on this network: http://${a.address}:${p}/`);
  }
});
