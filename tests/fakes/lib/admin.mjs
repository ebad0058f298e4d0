// The admin interface under /__admin/ (API server only; never logged).

import { json } from './http.mjs';
import { defaultFeed, feedResponse } from './update.mjs';

const bad = (message) => json(400, { error: message });
const ok = (value = { ok: true }) => json(200, value);

function bodyOf(ctx) {
  if (!ctx.body || ctx.body.length === 0) return undefined;
  return JSON.parse(ctx.body.toString('utf8'));
}

// Wraps a handler: admin failures are 400 with {"error": text}.
const guarded = (handler) => (ctx, m) => {
  try {
    return handler(ctx, m);
  } catch (e) {
    return bad(e.message);
  }
};

const SETTING_RULES = {
  contentRedirect: (v) => typeof v === 'boolean',
  pageSize: (v) => v === null || (Number.isInteger(v) && v > 0),
  accessTokenLifetime: (v) => Number.isInteger(v) && v >= 0,
  refreshTokenMode: (v) => ['rotate', 'same', 'omit'].includes(v),
  authorizeOutcome: (v) => v === null || (typeof v === 'object' && typeof v.error === 'string'),
  authorizeSubresource: (v) => v === null || typeof v === 'string',
  downloadUrlLifetime: (v) => Number.isInteger(v),
  strictFragmentSize: (v) => typeof v === 'boolean',
  simpleUploadMaxBytes: (v) => Number.isInteger(v) && v >= 0,
  rejectAuthOnPreauthenticated: (v) => typeof v === 'boolean',
  anonymousLinks: (v) => typeof v === 'boolean',
};

function setSettings(ctx) {
  const patch = bodyOf(ctx) || {};
  for (const [k, v] of Object.entries(patch)) {
    const rule = SETTING_RULES[k];
    if (!rule) throw new Error(`unknown setting "${k}"`);
    if (!rule(v)) throw new Error(`bad value for setting "${k}"`);
  }
  Object.assign(ctx.fake.settings, patch);
  return ok(ctx.fake.settings);
}

function addFaults(ctx) {
  const body = bodyOf(ctx);
  if (Array.isArray(body)) return ok({ ids: body.map((f) => ctx.fake.faults.add(f).id) });
  return ok({ id: ctx.fake.faults.add(body).id });
}

function readLog(ctx) {
  const since = Number(ctx.query.get('since') || 0);
  return ok(ctx.fake.log.filter((e) => e.seq > since));
}

function mintToken(ctx) {
  const b = bodyOf(ctx) || {};
  const { fake } = ctx;
  const scope = b.scope || 'openid profile offline_access User.Read Sites.ReadWrite.All Files.ReadWrite.All';
  const access = fake.tokens.issueAccess(fake, { scope, clientId: b.client_id || null, lifetime: b.expires_in });
  const out = { access_token: access.token, expires_in: access.expiresIn };
  if (b.client_id) out.refresh_token = fake.tokens.issueRefresh(b.client_id, scope);
  return ok(out);
}

function itemInfo(ctx) {
  const t = ctx.fake.tenant;
  let record = null;
  const id = ctx.query.get('id');
  if (id) record = t.item(id);
  else {
    const drive = t.drive(ctx.query.get('drive') || '');
    if (!drive) throw new Error('unknown drive');
    record = t.walk(t.item(drive.rootId), (ctx.query.get('path') || '').split('/').filter(Boolean));
  }
  if (!record) return json(404, { error: 'no such item' });
  return ok({
    item: t.itemJson(record),
    path: `/${t.pathNames(record).join('/')}`,
    content: record.isFolder ? null : { ...record.content.describe(), sha256: record.content.sha256() },
  });
}

function setUpdate(ctx) {
  const b = bodyOf(ctx);
  ctx.fake.updateOverride = b && Object.keys(b).length ? b : null;
  return feedResponse(ctx.fake);
}

export function registerAdmin(router, hooks) {
  const A = (method, re, handler) => router.add('api', method, re, guarded(handler));
  A('GET', /^\/__admin\/info$/, (ctx) => ok(hooks.info()));
  A('POST', /^\/__admin\/reset$/, (ctx) => {
    ctx.fake.reset();
    return ok();
  });
  A('POST', /^\/__admin\/fixture$/, (ctx) => {
    ctx.fake.reset(bodyOf(ctx) || {});
    return ok();
  });
  A('GET', /^\/__admin\/faults$/, (ctx) => ok(ctx.fake.faults.describe()));
  A('POST', /^\/__admin\/faults$/, addFaults);
  A('DELETE', /^\/__admin\/faults$/, (ctx) => {
    ctx.fake.faults.clear();
    return ok();
  });
  A('DELETE', /^\/__admin\/faults\/([^/]+)$/, (ctx, m) => (ctx.fake.faults.remove(m[1]) ? ok() : json(404, { error: 'no such fault' })));
  A('GET', /^\/__admin\/log$/, readLog);
  A('DELETE', /^\/__admin\/log$/, (ctx) => {
    ctx.fake.log = [];
    return ok();
  });
  A('GET', /^\/__admin\/violations$/, (ctx) => ok(ctx.fake.violations));
  A('GET', /^\/__admin\/settings$/, (ctx) => ok(ctx.fake.settings));
  A('POST', /^\/__admin\/settings$/, setSettings);
  A('POST', /^\/__admin\/tokens$/, mintToken);
  A('POST', /^\/__admin\/tokens\/revoke$/, (ctx) => {
    ctx.fake.tokens.revoke(bodyOf(ctx) || {});
    return ok();
  });
  A('GET', /^\/__admin\/tenant$/, (ctx) => ok(ctx.fake.tenant.dump()));
  A('GET', /^\/__admin\/item$/, itemInfo);
  A('GET', /^\/__admin\/maker$/, (ctx) => ok({ data: ctx.fake.tenant.makerData, saves: ctx.fake.makerSaves }));
  A('GET', /^\/__admin\/update$/, (ctx) => feedResponse(ctx.fake));
  A('GET', /^\/__admin\/update\/default$/, (ctx) => ok(defaultFeed(ctx.fake)));
  A('POST', /^\/__admin\/update$/, setUpdate);
  A('GET', /^\/__admin\/uploads$/, (ctx) => ok([...ctx.fake.uploads.values()].map(({ chunks, ...s }) => s)));
  A('POST', /^\/__admin\/shutdown$/, () => {
    setImmediate(hooks.shutdown);
    return ok();
  });
}
