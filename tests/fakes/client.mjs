// Starts the fake services as a child process and drives their admin
// interface. For Vitest, Playwright and the fake's own tests:
//
//   import { startFakeServices } from '../../tests/fakes/client.mjs';
//   const fake = await startFakeServices();          // free ports
//   await fake.reset();                              // fresh state per test
//   await fake.setFault({ method: 'GET', path: '/v1.0/me', status: 503 });
//   const log = await fake.requestLog();
//   await fake.stop();

import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ACCESS_TOKEN = 'fake-access-token';
// From the module's own path: under a DOM test environment the global URL is not Node's.
export const SERVER_PATH = join(dirname(fileURLToPath(import.meta.url)), 'server.mjs');

function firstLine(child, timeoutMs) {
  return new Promise((resolve, reject) => {
    let buffered = '';
    const timer = setTimeout(() => finish(new Error(`fake services did not start within ${timeoutMs} ms`)), timeoutMs);
    const onData = (chunk) => {
      buffered += chunk;
      const nl = buffered.indexOf('\n');
      if (nl !== -1) finish(null, buffered.slice(0, nl));
    };
    const onExit = (code) => finish(new Error(`fake services exited with code ${code} before starting`));
    function finish(err, line) {
      clearTimeout(timer);
      child.stdout.off('data', onData);
      child.off('exit', onExit);
      if (err) reject(err);
      else resolve(line);
    }
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', onData);
    child.on('exit', onExit);
  });
}

// Options: fixed (the fixed ports 17801/17802), port, altPort,
// fixturePath (a JSON file used as the start-up fixture), fixture (an
// object loaded right after start), node (the node binary),
// startTimeoutMs (the bound on the wait for the services' first line; it is
// generous because a loaded machine can take many seconds to start Node).
export async function startFakeServices(opts = {}) {
  const args = [SERVER_PATH, '--watch-stdin'];
  if (opts.fixed) args.push('--fixed');
  if (opts.port !== undefined) args.push('--port', String(opts.port));
  if (opts.altPort !== undefined) args.push('--alt-port', String(opts.altPort));
  if (opts.fixturePath) args.push('--fixture', opts.fixturePath);
  const child = spawn(opts.node || process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  let info;
  try {
    info = JSON.parse(await firstLine(child, opts.startTimeoutMs ?? 60000));
  } catch (e) {
    child.kill('SIGKILL');
    throw e;
  }
  // Drain further output so the child never blocks on a full pipe.
  child.stdout.resume();
  const exited = new Promise((resolve) => {
    if (child.exitCode !== null) resolve();
    else child.once('exit', () => resolve());
  });

  async function admin(method, path, body) {
    const res = await fetch(`${info.api}/__admin/${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    const value = text ? JSON.parse(text) : null;
    if (!res.ok) throw new Error(`admin ${method} ${path}: ${res.status} ${value && value.error ? value.error : text}`);
    return value;
  }

  const services = {
    apiBase: info.api,
    altBase: info.alt,
    ports: info.ports,
    pid: info.pid,
    graphRoot: `${info.api}/v1.0`,
    betaRoot: `${info.api}/beta`,
    accessToken: ACCESS_TOKEN,
    authority: (tenant = 'common') => `${info.api}/${tenant}`,
    admin,
    reset: () => admin('POST', 'reset'),
    loadFixture: (fixture) => admin('POST', 'fixture', fixture),
    setFault: async (fault) => (await admin('POST', 'faults', fault)).id,
    removeFault: (id) => admin('DELETE', `faults/${encodeURIComponent(id)}`),
    clearFaults: () => admin('DELETE', 'faults'),
    setSettings: (patch) => admin('POST', 'settings', patch),
    requestLog: ({ since = 0 } = {}) => admin('GET', `log?since=${since}`),
    clearLog: () => admin('DELETE', 'log'),
    violations: () => admin('GET', 'violations'),
    mintToken: (options = {}) => admin('POST', 'tokens', options),
    revokeTokens: (which = {}) => admin('POST', 'tokens/revoke', which),
    tenant: () => admin('GET', 'tenant'),
    item: ({ drive, path, id }) => admin('GET', id ? `item?id=${encodeURIComponent(id)}` : `item?drive=${encodeURIComponent(drive)}&path=${encodeURIComponent(path)}`),
    maker: () => admin('GET', 'maker'),
    setUpdateFeed: (override) => admin('POST', 'update', override),
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
  if (opts.fixture) await services.loadFixture(opts.fixture);
  return services;
}
