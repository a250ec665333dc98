// What the browser tests share: their checks, the tool run, a static
// server for a folder on a local port (POSTs go to a callback) and the
// Chromium to run.
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, sep } from 'node:path';

// check(ok, what) prints and counts; finish() exits 1 when one failed.
export const failures = [];
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}
export function finish() {
  if (!failures.length) return;
  console.log(`${failures.length} checks failed`);
  process.exit(1);
}

// A function that runs the tool with these arguments and returns what it
// printed; a failed run throws with its message.
export function toolRunner(tavora) {
  return (args) => {
    const r = spawnSync(tavora, args, { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`tavora ${args.join(' ')} failed: ${r.stderr}`);
    return r.stdout;
  };
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json',
  '.glb': 'model/gltf-binary', '.wav': 'audio/wav' };

// Resolves to { port, close() }; onPost(url, body) answers POST requests.
export async function serve(folder, onPost = () => {}) {
  const server = createServer((req, res) => {
    if (req.method === 'POST') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => { onPost(req.url, body); res.end('ok'); });
      return;
    }
    const path = normalize(join(folder, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    if (!path.startsWith(normalize(folder) + sep)) { res.statusCode = 403; res.end(); return; }
    const file = path.endsWith(sep) ? join(path, 'index.html') : path;
    if (!existsSync(file) || !statSync(file).isFile()) { res.statusCode = 404; res.end(); return; }
    res.setHeader('Content-Type', types[extname(file)] ?? 'application/octet-stream');
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { port: server.address().port, close: () => { server.close(); server.closeAllConnections(); } };
}

export function findChromium() {
  const browser = ['chromium', 'chromium-browser', 'google-chrome'].find(
    (name) => spawnSync('sh', ['-c', `command -v ${name}`]).status === 0);
  if (!browser) throw new Error('no chromium on PATH');
  return browser;
}

// The flags every headless run takes (and --no-sandbox as root).
export function headlessFlags(profile, width, height) {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader', `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`, '--hide-scrollbars'];
  if (process.getuid && process.getuid() === 0) flags.unshift('--no-sandbox');
  return flags;
}
