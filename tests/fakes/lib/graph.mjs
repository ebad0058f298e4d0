// Microsoft Graph (v1.0 and beta) over the in-memory tenant.
//
// Adding a route:
//   graphRoute('GET', /^\/me\/photo\/\$value$/, (ctx, m) => ...)      any path
//   itemRoute('POST', 'preview', (ctx, ref) => ...)  /drives/{d}/items/{i}/preview,
//                                                   /drives/{d}/root:/a/b:/preview, ...
//   siteRoute('GET', /^\/recycleBin\/items$/, (ctx, site, m) => ...)  /sites/{site}/...
// Handlers return a response (see http.mjs) or throw with `fail(...)`.

import { readAll, StoredContent } from './content.mjs';
import { checkGraphBearer } from './identity.mjs';
import { empty, graphError, graphJson, redirect } from './http.mjs';
import { invalidNameReason } from './tenant.mjs';
import { downloadUrlFor, fileContentResponse, newMonitor, openUploadSession } from './transfer.mjs';

const routes = [];
const itemRoutes = new Map();
const siteRoutes = [];

export function graphRoute(method, re, handler) {
  routes.push({ method, re, handler });
}

export function itemRoute(method, name, handler) {
  itemRoutes.set(`${method} ${name}`, handler);
}

export function siteRoute(method, re, handler) {
  siteRoutes.push({ method, re, handler });
}

class GraphFail extends Error {
  constructor(resp) {
    super('graph failure');
    this.resp = resp;
  }
}

export function fail(status, code, message, headers) {
  throw new GraphFail(graphError(status, code, message, headers));
}

const notFound = () => fail(404, 'itemNotFound', 'The resource could not be found.');

function decodeSeg(s) {
  try {
    return decodeURIComponent(s);
  } catch {
    return fail(400, 'invalidRequest', 'The request URL is malformed.');
  }
}

export function queryParam(ctx, name) {
  return ctx.query.get(`$${name}`) ?? ctx.query.get(name);
}

function selectOf(ctx) {
  const s = queryParam(ctx, 'select');
  if (s === null || s.trim() === '') return null;
  return new Set(s.split(',').map((x) => x.trim()).filter(Boolean));
}

function expandsThumbnails(ctx) {
  const e = queryParam(ctx, 'expand');
  return e !== null && /(^|,)\s*thumbnails\b/.test(e);
}

export function bodyJson(ctx) {
  if (!ctx.body || ctx.body.length === 0) return {};
  try {
    const v = JSON.parse(ctx.body.toString('utf8'));
    if (v && typeof v === 'object' && !Array.isArray(v)) return v;
  } catch {
    // answered below
  }
  return fail(400, 'BadRequest', 'Unable to read JSON request payload. Please ensure Content-Type header is set and payload is of valid JSON format.');
}

function shape(obj, select, context) {
  const out = context ? { '@odata.context': context } : {};
  for (const [k, v] of Object.entries(obj)) if (!select || select.has(k)) out[k] = v;
  return out;
}

function itemContext(ctx, drive) {
  return `${ctx.versionRoot}/$metadata#drives('${drive.id}')/items/$entity`;
}

export function itemOut(ctx, record, opts = {}) {
  const sel = selectOf(ctx);
  const withUrl = !sel || sel.has('@microsoft.graph.downloadUrl');
  const obj = ctx.fake.tenant.itemJson(record, {
    downloadUrl: withUrl ? (r) => downloadUrlFor(ctx.fake, r) : null,
    search: opts.search,
  });
  const out = shape(obj, sel, opts.context);
  if (expandsThumbnails(ctx)) out.thumbnails = [];
  return out;
}

// ---- paging ----

function skipTokenFor(offset) {
  return Buffer.from(`Paged=TRUE&p_ID=${offset}`).toString('base64url');
}

function offsetOf(token) {
  if (token === null) return 0;
  const m = /p_ID=(\d+)/.exec(Buffer.from(token, 'base64url').toString('utf8'));
  return m ? Number(m[1]) : fail(400, 'invalidRequest', 'The skip token is not valid.');
}

export function page(ctx, list, map, context, defaultTop = 200) {
  const raw = queryParam(ctx, 'top');
  let top = defaultTop;
  if (raw !== null) {
    if (!/^\d+$/.test(raw) || Number(raw) < 1) fail(400, 'invalidRequest', 'Invalid page size specified.');
    top = Number(raw);
  }
  const limit = ctx.fake.settings.pageSize;
  if (limit) top = Math.min(top, limit);
  const offset = offsetOf(queryParam(ctx, 'skiptoken'));
  const out = { '@odata.context': context };
  if (offset + top < list.length) {
    const params = [];
    for (const [k, v] of ctx.query) if (k !== '$skiptoken' && k !== 'skiptoken') params.push(`${k}=${encodeURIComponent(v)}`);
    params.push(`$skiptoken=${skipTokenFor(offset + top)}`);
    out['@odata.nextLink'] = `${ctx.fake.apiBase}${ctx.rawPath}?${params.join('&')}`;
  }
  out.value = list.slice(offset, offset + top).map(map);
  return out;
}

// ---- shared rules ----

function checkName(name) {
  const reason = invalidNameReason(name);
  if (reason) fail(400, 'invalidRequest', reason);
}

function conflictOf(ctx, holder, fallback) {
  const v = ctx.query.get('@microsoft.graph.conflictBehavior') ?? holder?.['@microsoft.graph.conflictBehavior'] ?? fallback;
  if (!['fail', 'replace', 'rename'].includes(v)) fail(400, 'invalidRequest', `Invalid value '${v}' for @microsoft.graph.conflictBehavior.`);
  return v;
}

const nameTaken = () => fail(409, 'nameAlreadyExists', 'Name already exists');

// Applies the conflict behaviour for `name` in `folder`.
// Returns the name to use and, for "replace", the item to replace.
function placeName(tenant, folder, name, conflict, selfId = null) {
  const existing = tenant.child(folder, name);
  if (!existing || existing.id === selfId) return { name, existing: null };
  if (conflict === 'fail') nameTaken();
  if (conflict === 'rename') return { name: tenant.freeName(folder, name), existing: null };
  return { name, existing };
}

function requireFolder(record) {
  if (!record.isFolder) fail(400, 'invalidRequest', 'The target item is not a folder.');
  return record;
}

// Resolves an itemReference ({driveId?, id} or {path}) to a folder.
function resolveReference(ctx, drive, ref, { crossDrive }) {
  const t = ctx.fake.tenant;
  if (!ref || typeof ref !== 'object') fail(400, 'invalidRequest', 'parentReference must be an object.');
  let targetDrive = drive;
  if (ref.driveId && ref.driveId !== drive.id) {
    if (!crossDrive) fail(400, 'invalidRequest', 'Moving items between drives is not supported.');
    targetDrive = t.drive(ref.driveId) || notFound();
  }
  if (ref.id) return requireFolder(t.itemInDrive(targetDrive, ref.id) || notFound());
  if (typeof ref.path === 'string') {
    const m = /^\/drives?(?:\/([^/:]+))?\/root(?::(.*))?$/.exec(ref.path);
    if (!m) fail(400, 'invalidRequest', 'The parentReference path is not valid.');
    if (m[1] && m[1] !== targetDrive.id) {
      if (!crossDrive) fail(400, 'invalidRequest', 'Moving items between drives is not supported.');
      targetDrive = t.drive(decodeSeg(m[1])) || notFound();
    }
    const segs = (m[2] || '').split('/').filter(Boolean).map(decodeSeg);
    return requireFolder(t.walk(t.item(targetDrive.rootId), segs) || notFound());
  }
  return fail(400, 'invalidRequest', 'parentReference needs an id or a path.');
}

// ---- dispatch ----

export async function graphDispatch(ctx, version, rest) {
  try {
    const denied = checkGraphBearer(ctx.fake, ctx.headers);
    if (denied) return denied;
    ctx.version = version;
    ctx.versionRoot = `${ctx.fake.apiBase}/${version}`;
    let m;
    if ((m = /^\/drives\/([^/]+)(.*)$/.exec(rest))) return await driveDispatch(ctx, decodeSeg(m[1]), m[2]);
    if ((m = /^\/sites\/(.+)$/.exec(rest))) return await siteDispatch(ctx, m[1]);
    let methodMismatch = false;
    for (const r of routes) {
      const mm = r.re.exec(rest);
      if (!mm) continue;
      if (r.method === ctx.method || (r.method === 'GET' && ctx.method === 'HEAD')) return await r.handler(ctx, mm);
      methodMismatch = true;
    }
    if (methodMismatch) return methodNotAllowed(ctx);
    return segmentNotFound(rest);
  } catch (e) {
    if (e instanceof GraphFail) return e.resp;
    throw e;
  }
}

function methodNotAllowed(ctx) {
  return graphError(405, 'BadRequest', `The HTTP method '${ctx.method}' is not allowed for this resource.`);
}

function segmentNotFound(rest) {
  const seg = rest.split('/').filter(Boolean)[0] || '';
  return graphError(400, 'BadRequest', `Resource not found for the segment '${seg}'.`);
}

function parseSuffix(suffix) {
  if (suffix === '' || suffix === '/') return { name: '', param: null, more: '' };
  const m = /^\/([A-Za-z.]+)(.*)$/.exec(suffix);
  if (!m) return null;
  let rest = m[2];
  let param = null;
  if (rest.startsWith('(')) {
    const close = rest.lastIndexOf(')');
    if (close === -1) return null;
    param = rest.slice(1, close);
    rest = rest.slice(close + 1);
  }
  return { name: m[1], param, more: rest };
}

async function driveDispatch(ctx, driveId, rest) {
  const t = ctx.fake.tenant;
  const drive = t.drive(driveId) || notFound();
  if (rest === '' || rest === '/') {
    if (ctx.method !== 'GET' && ctx.method !== 'HEAD') return methodNotAllowed(ctx);
    const sel = selectOf(ctx);
    return graphJson(200, shape(t.driveJson(drive, sel), sel, `${ctx.versionRoot}/$metadata#drives/$entity`));
  }
  let base;
  let tail;
  let m;
  if ((m = /^\/root(?=$|[:/])(.*)$/.exec(rest))) {
    base = t.item(drive.rootId);
    tail = m[1];
  } else if ((m = /^\/items\/([^/:]+)(.*)$/.exec(rest))) {
    base = t.itemInDrive(drive, decodeSeg(m[1]));
    tail = m[2];
  } else {
    return segmentNotFound(rest);
  }
  let segments = null;
  let suffix = tail;
  if (tail.startsWith(':')) {
    const after = tail.slice(1);
    const close = after.indexOf(':');
    suffix = close === -1 ? '' : after.slice(close + 1);
    segments = (close === -1 ? after : after.slice(0, close)).split('/').filter((s) => s !== '').map(decodeSeg);
  }
  const parsed = parseSuffix(suffix);
  if (!parsed) return segmentNotFound(suffix);
  const ref = {
    drive,
    base,
    segments: segments && segments.length ? segments : null,
    ...parsed,
    // The addressed item; 404 when it does not exist.
    item() {
      if (!base) return notFound();
      return (this.segments ? t.walk(base, this.segments) : base) || notFound();
    },
    // For path-addressed creation: the existing parent folder and the new name.
    parentAndName() {
      if (!base) return notFound();
      const parent = t.walk(base, this.segments.slice(0, -1)) || notFound();
      return { parent: requireFolder(parent), name: this.segments[this.segments.length - 1] };
    },
  };
  let handler = itemRoutes.get(`${ctx.method} ${ref.name}`);
  if (!handler && ctx.method === 'HEAD') handler = itemRoutes.get(`GET ${ref.name}`);
  if (!handler) {
    for (const key of itemRoutes.keys()) if (key.endsWith(` ${ref.name}`)) return methodNotAllowed(ctx);
    return segmentNotFound(suffix);
  }
  return handler(ctx, ref);
}

async function siteDispatch(ctx, raw) {
  const t = ctx.fake.tenant;
  let site;
  let suffix;
  const colon = raw.indexOf(':');
  const slash = raw.indexOf('/');
  if (colon !== -1 && (slash === -1 || colon < slash)) {
    // sites/{host}:/{server-relative path}[:/more]
    const host = decodeSeg(raw.slice(0, colon));
    const after = raw.slice(colon + 1);
    const close = after.indexOf(':');
    const path = decodeSeg(close === -1 ? after : after.slice(0, close));
    suffix = close === -1 ? '' : after.slice(close + 1);
    site = t.siteByHostPath(host, path);
  } else {
    const ref = decodeSeg(slash === -1 ? raw : raw.slice(0, slash));
    suffix = slash === -1 ? '' : raw.slice(slash);
    if (ref === 'root') site = t.rootSite();
    else if (ref.includes(',')) site = [...t.sites.values()].find((s) => s.id.toLowerCase() === ref.toLowerCase()) || null;
    else site = t.siteByHostPath(ref, '');
  }
  if (!site) return fail(404, 'itemNotFound', 'Requested site could not be found');
  const isGet = ctx.method === 'GET' || ctx.method === 'HEAD';
  const sel = selectOf(ctx);
  if (suffix === '' || suffix === '/') {
    if (!isGet) return methodNotAllowed(ctx);
    return graphJson(200, shape(t.siteJson(site), sel, `${ctx.versionRoot}/$metadata#sites/$entity`));
  }
  if (suffix === '/drives') {
    if (!isGet) return methodNotAllowed(ctx);
    const drives = site.driveIds.map((id) => t.drive(id));
    return graphJson(200, page(ctx, drives, (d) => shape(t.driveJson(d, sel), sel), `${ctx.versionRoot}/$metadata#drives`));
  }
  let m;
  if ((m = /^\/drive(\/.*)?$/.exec(suffix))) {
    if (!site.driveIds.length) return notFound();
    return driveDispatch(ctx, site.driveIds[0], m[1] || '');
  }
  if ((m = /^\/drives\/([^/]+)(.*)$/.exec(suffix))) {
    if (!site.driveIds.includes(decodeSeg(m[1]))) return notFound();
    return driveDispatch(ctx, decodeSeg(m[1]), m[2]);
  }
  for (const r of siteRoutes) {
    const mm = r.re.exec(suffix);
    if (mm && (r.method === ctx.method || (r.method === 'GET' && ctx.method === 'HEAD'))) return r.handler(ctx, site, mm);
  }
  return segmentNotFound(suffix);
}

// ---- uploads (also finishes upload sessions on the second host) ----

function storeUpload(ctx, target, data) {
  const t = ctx.fake.tenant;
  const context = itemContext(ctx, t.drive(target.parent ? target.parent.driveId : target.existing.driveId));
  if (target.existing) {
    if (target.existing.isFolder) fail(400, 'invalidRequest', 'Folders have no content.');
    t.replaceContent(target.existing, data);
    return graphJson(200, itemOut(ctx, target.existing, { context }));
  }
  const existing = t.child(target.parent, target.name);
  if (existing) {
    if (target.conflict === 'fail' || (target.conflict === 'replace' && existing.isFolder)) nameTaken();
    if (target.conflict === 'replace') {
      t.replaceContent(existing, data);
      return graphJson(200, itemOut(ctx, existing, { context }));
    }
    const record = t.createFile(target.parent, t.freeName(target.parent, target.name), data);
    return graphJson(201, itemOut(ctx, record, { context }));
  }
  const record = t.createFile(target.parent, target.name, data);
  return graphJson(201, itemOut(ctx, record, { context }));
}

export function commitUpload(ctx, session, data) {
  try {
    const t = ctx.fake.tenant;
    ctx.versionRoot = ctx.versionRoot || `${ctx.fake.apiBase}/v1.0`;
    if (session.existingId) return storeUpload(ctx, { existing: t.item(session.existingId) || notFound() }, data);
    const parent = t.item(session.parentId) || notFound();
    return storeUpload(ctx, { parent, name: session.name, conflict: session.conflict }, data);
  } catch (e) {
    if (e instanceof GraphFail) return e.resp;
    throw e;
  }
}

// ---- item routes ----

itemRoute('GET', '', (ctx, ref) => graphJson(200, itemOut(ctx, ref.item(), { context: itemContext(ctx, ref.drive) })));

itemRoute('PATCH', '', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = ref.item();
  if (record.isRoot) fail(400, 'invalidRequest', 'The root folder cannot be changed.');
  const body = bodyJson(ctx);
  let target = t.item(record.parentId);
  if (body.parentReference !== undefined) target = resolveReference(ctx, ref.drive, body.parentReference, { crossDrive: false });
  if (body.name !== undefined) checkName(body.name);
  const moving = target.id !== record.parentId;
  if (moving && record.isFolder && t.isAncestor(record, target)) fail(400, 'invalidRequest', 'A folder cannot be moved into itself or one of its subfolders.');
  const { name, existing } = placeName(t, target, body.name ?? record.name, conflictOf(ctx, body, 'fail'), record.id);
  if (existing) t.remove(existing);
  if (moving) t.move(record, target, name);
  else if (name !== record.name) t.rename(record, name);
  if (typeof body.description === 'string') record.description = body.description;
  return graphJson(200, itemOut(ctx, record, { context: itemContext(ctx, ref.drive) }));
});

itemRoute('DELETE', '', (ctx, ref) => {
  const record = ref.item();
  if (record.isRoot) fail(403, 'accessDenied', 'The root folder cannot be deleted.');
  ctx.fake.tenant.remove(record);
  return empty(204);
});

itemRoute('GET', 'children', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const folder = ref.item();
  const children = folder.isFolder ? folder.children.map((id) => t.item(id)) : [];
  const context = `${ctx.versionRoot}/$metadata#drives('${ref.drive.id}')/items('${folder.id}')/children`;
  return graphJson(200, page(ctx, children, (r) => itemOut(ctx, r), context));
});

itemRoute('POST', 'children', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const parent = requireFolder(ref.item());
  const body = bodyJson(ctx);
  checkName(body.name);
  if (!body.folder || typeof body.folder !== 'object') fail(400, 'invalidRequest', 'Only folders can be created here; use a content upload for files.');
  const { name, existing } = placeName(t, parent, body.name, conflictOf(ctx, body, 'fail'));
  if (existing) t.remove(existing);
  const record = t.createFolder(parent, name);
  return graphJson(201, itemOut(ctx, record, { context: itemContext(ctx, ref.drive) }));
});

itemRoute('GET', 'content', (ctx, ref) => {
  const record = ref.item();
  if (record.isFolder) fail(400, 'invalidRequest', 'Folders have no content.');
  if (ctx.fake.settings.contentRedirect) return redirect(downloadUrlFor(ctx.fake, record), 302);
  return fileContentResponse(ctx, record);
});

itemRoute('PUT', 'content', (ctx, ref) => {
  const max = ctx.fake.settings.simpleUploadMaxBytes;
  if (ctx.body.length > max) fail(413, 'requestTooLarge', `The request is larger than the ${max} bytes allowed in one request; use an upload session.`);
  const data = new StoredContent([ctx.body], ctx.bodySha256);
  if (!ref.segments) return storeUpload(ctx, { existing: ref.item() }, data);
  const { parent, name } = ref.parentAndName();
  checkName(name);
  return storeUpload(ctx, { parent, name, conflict: conflictOf(ctx, null, 'replace') }, data);
});

itemRoute('POST', 'createUploadSession', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const body = bodyJson(ctx);
  const item = body.item && typeof body.item === 'object' ? body.item : {};
  const conflict = conflictOf(ctx, item, 'replace');
  const fileSize = item.fileSize !== undefined ? Number(item.fileSize) : undefined;
  if (!ref.segments) {
    const existing = ref.item();
    if (existing.isFolder) fail(400, 'invalidRequest', 'An upload session for a new file needs its name in the address.');
    return graphJson(200, openUploadSession(ctx.fake, { existing }, { conflict: 'replace', fileSize }));
  }
  const { parent, name } = ref.parentAndName();
  checkName(name);
  const existing = t.child(parent, name);
  if (existing && (conflict === 'fail' || (conflict === 'replace' && existing.isFolder))) nameTaken();
  return graphJson(200, openUploadSession(ctx.fake, { parent, name }, { conflict, fileSize }));
});

itemRoute('POST', 'copy', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = ref.item();
  if (record.isRoot) fail(400, 'invalidRequest', 'The root folder cannot be copied.');
  const body = bodyJson(ctx);
  const target = body.parentReference !== undefined
    ? resolveReference(ctx, ref.drive, body.parentReference, { crossDrive: true })
    : t.item(record.parentId);
  if (body.name !== undefined) checkName(body.name);
  const conflict = conflictOf(ctx, body, 'fail');
  const wanted = body.name ?? record.name;
  // Graph copies in the background: the request is accepted and the
  // outcome is read from the monitor address.
  let outcome;
  const existing = t.child(target, wanted);
  if (record.isFolder && t.isAncestor(record, target)) {
    outcome = { error: { code: 'invalidRequest', message: 'A folder cannot be copied into itself.' } };
  } else if (existing && conflict === 'fail') {
    outcome = { error: { code: 'nameAlreadyExists', message: 'Name already exists' } };
  } else {
    let name = wanted;
    if (existing && conflict === 'rename') name = t.freeName(target, wanted);
    if (existing && conflict === 'replace') t.remove(existing);
    const copy = t.copyTree(record, target, name);
    outcome = { itemId: copy.id, driveId: copy.driveId };
  }
  return empty(202, { location: newMonitor(ctx.fake, outcome) });
});

// The query is one or more alternatives joined by " OR ": "filetype:ext"
// keeps files with that extension, any other alternative matches when every
// word of it is in the name or in a small stored text's content, as a full-text
// search would. Folders are searched over their whole subtree.
const SEARCHED_CONTENT_BYTES = 64 * 1024;

function searchMatcher(query) {
  const alternatives = query
    .split(/\s+OR\s+/)
    .map((alternative) => alternative.trim())
    .filter(Boolean)
    .map((alternative) => {
      const type = /^filetype:(\S+)$/i.exec(alternative);
      if (type) {
        const wanted = type[1].toLowerCase();
        return (r) => !r.isFolder && r.name.includes('.') && r.name.slice(r.name.lastIndexOf('.') + 1).toLowerCase() === wanted;
      }
      const terms = alternative.toLowerCase().split(/\s+/).filter(Boolean);
      return (r) => {
        const name = r.name.toLowerCase();
        if (terms.every((term) => name.includes(term))) return true;
        if (r.isFolder || r.content.kind !== 'stored' || r.content.size > SEARCHED_CONTENT_BYTES) return false;
        const body = readAll(r.content).toString('utf8').toLowerCase();
        return terms.every((term) => body.includes(term));
      };
    });
  return (r) => alternatives.some((matches) => matches(r));
}

itemRoute('GET', 'search', (ctx, ref) => {
  const base = ref.item();
  const m = /^q='(.*)'$/s.exec(decodeSeg(ref.param || ''));
  if (!m) fail(400, 'invalidRequest', "The search function needs a parameter q='text'.");
  const query = m[1].replace(/''/g, "'");
  const hits = query.trim() === '' || !base.isFolder
    ? []
    : [...ctx.fake.tenant.descendants(base)].filter(searchMatcher(query));
  return graphJson(200, page(ctx, hits, (r) => itemOut(ctx, r, { search: true }), `${ctx.versionRoot}/$metadata#Collection(driveItem)`));
});

// ---- site recycle bin (beta) ----

function recycleBinItemOut(entry) {
  const out = {
    id: entry.id,
    name: entry.name,
    size: entry.size,
    deletedDateTime: entry.deletedDateTime,
    deletedFromLocation: entry.deletedFromLocation,
  };
  if (entry.isFolder) out.folder = {};
  return out;
}

function restoreFromBin(ctx, site, ids) {
  const outcome = ctx.fake.tenant.restoreRecycled(site, ids);
  switch (outcome.failure) {
    case 'notFound':
      return fail(404, 'itemNotFound', `The recycle bin has no item ${outcome.id}.`);
    case 'parentGone':
      return fail(409, 'conflict', 'The folder the item was deleted from no longer exists.');
    case 'nameTaken':
      return nameTaken();
  }
  return graphJson(200, { value: outcome.restored.map(recycleBinItemOut) });
}

siteRoute('GET', /^\/recycleBin\/items\/?$/, (ctx, site) =>
  graphJson(200, page(ctx, site.recycleBin, recycleBinItemOut, `${ctx.versionRoot}/$metadata#Collection(recycleBinItem)`)));

siteRoute('POST', /^\/recycleBin\/items\/restore$/, (ctx, site) => {
  const { ids } = bodyJson(ctx);
  if (!Array.isArray(ids) || ids.length === 0 || !ids.every((id) => typeof id === 'string')) {
    fail(400, 'invalidRequest', 'The body needs a list "ids" of recycle-bin item ids.');
  }
  return restoreFromBin(ctx, site, ids);
});

siteRoute('POST', /^\/recycleBin\/items\/([^/]+)\/restore$/, (ctx, site, m) => restoreFromBin(ctx, site, [decodeSeg(m[1])]));

// ---- other routes ----

graphRoute('GET', /^\/me\/?$/, (ctx) => {
  const sel = selectOf(ctx);
  return graphJson(200, shape(ctx.fake.tenant.me(), sel, `${ctx.versionRoot}/$metadata#users/$entity`));
});

export function registerGraph(router) {
  router.add('api', '*', /^\/(v1\.0|beta)(\/.*)?$/, (ctx, m) => graphDispatch(ctx, m[1], m[2] || ''));
}
