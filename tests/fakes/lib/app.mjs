// The fake services: two HTTP servers on loopback sharing one state.
//   api  http://localhost:P1   identity platform, Graph (/v1.0, /beta), the
//                              maker's service (/api/...), the update feed,
//                              and the admin interface (/__admin/...)
//   alt  http://127.0.0.1:P2   pre-authenticated download and upload
//                              addresses, copy monitors

import { isUtf8 } from 'node:buffer';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { registerAdmin } from './admin.mjs';
import { addCorsHeaders, isPreflight, preflightResponse } from './cors.mjs';
import { Faults, faultResponse } from './faults.mjs';
import { registerDocuments } from './documents.mjs';
import { registerGraph } from './graph.mjs';
import { graphError, json, send } from './http.mjs';
import { TokenStore, registerIdentity } from './identity.mjs';
import { registerMaker } from './maker.mjs';
import { Tenant } from './tenant.mjs';
import { registerTransfers } from './transfer.mjs';
import { registerUpdate } from './update.mjs';

export const DEFAULT_FIXTURE_PATH = new URL('../fixtures/default.json', import.meta.url);
export const FIXED_PORTS = { api: 17801, alt: 17802 };

export const DEFAULT_SETTINGS = Object.freeze({
  // GET …/content answers 302 to the download address (false: 200 with the bytes).
  contentRedirect: true,
  // Largest page the server hands out, whatever $top asks (null: $top or 200).
  pageSize: null,
  accessTokenLifetime: 3599,
  // refresh_token grant: "rotate" (new token, the old one is refused from
  // then on), "same" (the same token again) or "omit" (no refresh_token).
  refreshTokenMode: 'rotate',
  // {error, error_description}: authorize redirects with this error.
  authorizeOutcome: null,
  // An address: authorize answers a page holding an image from it, which goes on to the
  // redirect once the image loaded or failed (null: the redirect at once).
  authorizeSubresource: null,
  downloadUrlLifetime: 3600,
  // Upload session fragments other than the last must be multiples of 320 KiB.
  strictFragmentSize: true,
  simpleUploadMaxBytes: 250 * 1024 * 1024,
  // Answer 401 (besides recording the violation) to an Authorization header
  // sent to the second host.
  rejectAuthOnPreauthenticated: false,
  // createLink with scope "anonymous" is allowed (false: 403, as when the administrator turned it off).
  anonymousLinks: true,
});

// Bounded so a long benchmark cannot grow the log without limit.
const LOG_MAX = 10000;
const BODY_TEXT_MAX = 16 * 1024;

export class Router {
  constructor() {
    this.routes = [];
  }

  add(server, method, re, handler) {
    this.routes.push({ server, method, re, handler });
  }

  // The handler's response, 'method' when only the method differs, or null.
  async dispatch(ctx) {
    let mismatch = false;
    for (const r of this.routes) {
      if (r.server !== ctx.server) continue;
      const m = r.re.exec(ctx.rawPath);
      if (!m) continue;
      if (r.method === '*' || r.method === ctx.method || (r.method === 'GET' && ctx.method === 'HEAD')) return r.handler(ctx, m);
      mismatch = true;
    }
    return mismatch ? 'method' : null;
  }
}

export class Fake {
  constructor(baseFixture) {
    this.baseFixture = baseFixture;
    this.faults = new Faults();
    this.secret = randomBytes(32);
    this.seq = 0;
    this.apiBase = '';
    this.altBase = '';
  }

  // Fresh state: the tenant from the fixture (the start-up one by default),
  // default settings, no tokens, sessions, faults or log entries.
  reset(fixture = this.baseFixture) {
    const tenant = new Tenant(fixture, { apiBase: this.apiBase });
    this.tenant = tenant;
    this.settings = { ...DEFAULT_SETTINGS };
    this.tokens = new TokenStore(tenant.staticTokens);
    this.uploads = new Map();
    this.monitors = new Map();
    this.makerSaves = [];
    this.updateOverride = null;
    this.faults.clear();
    this.log = [];
    this.violations = [];
  }

  record(entry) {
    entry.seq = ++this.seq;
    this.log.push(entry);
    if (this.log.length > LOG_MAX) this.log.splice(0, this.log.length - LOG_MAX);
    return entry;
  }

  violation(entry, kind) {
    entry.violations.push(kind);
    this.violations.push({ seq: entry.seq, kind, server: entry.server, method: entry.method, target: entry.target });
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function pairs(raw) {
  const out = [];
  for (let i = 0; i < raw.length; i += 2) out.push([raw[i], raw[i + 1]]);
  return out;
}

async function readBody(req) {
  const chunks = [];
  const hash = createHash('sha256');
  let size = 0;
  for await (const c of req) {
    chunks.push(c);
    hash.update(c);
    size += c.length;
  }
  return { body: chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, size), sha256: hash.digest('hex') };
}

async function handle(fake, router, server, req, res) {
  let body;
  let sha256;
  try {
    ({ body, sha256 } = await readBody(req));
  } catch {
    return; // the client went away while sending
  }
  const target = req.url;
  const q = target.indexOf('?');
  const rawPath = q === -1 ? target : target.slice(0, q);
  const rawQuery = q === -1 ? '' : target.slice(q + 1);
  let decodedPath = rawPath;
  try {
    decodedPath = decodeURIComponent(rawPath);
  } catch {
    // keep the raw form
  }
  const isAdmin = server === 'api' && rawPath.startsWith('/__admin/');
  const entry = isAdmin ? null : fake.record({
    seq: 0,
    time: new Date().toISOString(),
    server,
    method: req.method,
    target,
    path: decodedPath,
    headers: req.headers,
    rawHeaders: pairs(req.rawHeaders),
    bodySize: body.length,
    bodySha256: sha256,
    ...(body.length <= BODY_TEXT_MAX && isUtf8(body) ? { bodyText: body.toString('utf8') } : {}),
    status: null,
    outcome: null,
    fault: null,
    violations: [],
  });
  if (entry && server === 'alt' && req.headers.authorization !== undefined) fake.violation(entry, 'authorization-header-on-preauthenticated-address');

  const ctx = {
    fake,
    req,
    server,
    method: req.method,
    target,
    rawPath,
    path: decodedPath,
    query: new URLSearchParams(rawQuery),
    headers: req.headers,
    body,
    bodySha256: sha256,
    entry,
  };

  const fault = isAdmin ? null : fake.faults.take({ server, method: req.method, rawPath, decodedPath, query: rawQuery });
  if (fault) entry.fault = fault.id;
  if (fault && fault.delayMs > 0) await sleep(fault.delayMs);
  if (fault && fault.reset) {
    entry.outcome = 'reset';
    req.socket.resetAndDestroy();
    return;
  }

  let resp = fault ? faultResponse(fault) : null;
  if (!resp) {
    try {
      if (isPreflight(req)) resp = preflightResponse(req);
      else if (server === 'alt' && req.headers.authorization !== undefined && fake.settings.rejectAuthOnPreauthenticated) {
        resp = graphError(401, 'unauthenticated', 'Pre-authenticated addresses do not accept an Authorization header.');
      } else {
        resp = await router.dispatch(ctx);
        if (resp === 'method') resp = json(405, { error: { code: 'methodNotAllowed', message: `The method ${req.method} is not allowed here.` } });
        else if (!resp) resp = json(404, { error: { code: 'NotFound', message: `No route for ${req.method} ${rawPath}` } });
      }
    } catch (e) {
      process.stderr.write(`[fakes] ${req.method} ${target}: ${e.stack || e}\n`);
      resp = graphError(500, 'generalException', `The fake services failed: ${e.message}`);
    }
  }
  resp.headers = { ...resp.headers };
  addCorsHeaders(req, resp);
  resp.headers['request-id'] = randomUUID();
  if (req.headers['client-request-id']) resp.headers['client-request-id'] = req.headers['client-request-id'];
  if (entry) entry.status = resp.status;
  const outcome = await send(req, res, resp, fault ? { cutAfter: fault.cutAfter, stallAfter: fault.stallAfter, bytesPerSecond: fault.bytesPerSecond } : {});
  if (entry) entry.outcome = outcome;
}

// A free port other than the fixed ones, so that instances on free ports
// never take the ports a fixed-port instance needs.
async function listenFree(server, port, host) {
  if (port !== 0) return listen(server, port, host);
  for (let attempt = 0; ; attempt++) {
    const got = await listen(server, 0, host);
    if (!Object.values(FIXED_PORTS).includes(got) || attempt >= 10) return got;
    await new Promise((r) => server.close(() => r()));
  }
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    const onError = (e) => reject(e);
    server.once('error', onError);
    server.listen({ port, host, exclusive: true }, () => {
      server.off('error', onError);
      resolve(server.address().port);
    });
  });
}

function makeServer(fake, router, name) {
  const server = createServer({ keepAlive: true, requestTimeout: 0, headersTimeout: 60000 }, (req, res) => {
    handle(fake, router, name, req, res).catch((e) => {
      process.stderr.write(`[fakes] ${e.stack || e}\n`);
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  server.keepAliveTimeout = 30000;
  return server;
}

export function loadFixtureFile(pathOrUrl) {
  return JSON.parse(readFileSync(pathOrUrl, 'utf8'));
}

// Starts both servers. Options: apiPort, altPort (0: any free port),
// fixture (object; default fixtures/default.json), onShutdown.
export async function startFakeServer(options = {}) {
  const fixture = options.fixture || loadFixtureFile(DEFAULT_FIXTURE_PATH);
  const fake = new Fake(fixture);
  const router = new Router();
  const servers = [];
  const close = async () => {
    await Promise.all(servers.map((s) => new Promise((r) => {
      s.close(() => r());
      s.closeAllConnections();
    })));
  };
  const ports = {};
  const hooks = {
    info: () => ({ api: fake.apiBase, alt: fake.altBase, ports, pid: process.pid }),
    shutdown: options.onShutdown || (() => close()),
  };
  registerAdmin(router, hooks);
  registerIdentity(router);
  registerGraph(router);
  registerDocuments(router);
  registerMaker(router);
  registerUpdate(router);
  registerTransfers(router);

  const api = makeServer(fake, router, 'api');
  servers.push(api);
  ports.api = await listenFree(api, options.apiPort ?? 0, '127.0.0.1');
  // "localhost" may also resolve to ::1; answer there too when we can.
  const api6 = makeServer(fake, router, 'api');
  try {
    await listen(api6, ports.api, '::1');
    servers.push(api6);
  } catch {
    // no IPv6 loopback here, or the port is taken on it
  }
  const alt = makeServer(fake, router, 'alt');
  servers.push(alt);
  try {
    ports.alt = await listenFree(alt, options.altPort ?? 0, '127.0.0.1');
  } catch (e) {
    await close();
    throw e;
  }
  fake.apiBase = `http://localhost:${ports.api}`;
  fake.altBase = `http://127.0.0.1:${ports.alt}`;
  fake.reset();
  return { apiBase: fake.apiBase, altBase: fake.altBase, ports, fake, close };
}
