// The second host: pre-authenticated download addresses, upload sessions
// and copy monitors. Nothing here takes a bearer token; an Authorization
// header sent here is recorded as a violation.

import { createHmac, timingSafeEqual } from 'node:crypto';
import { StoredContent } from './content.mjs';
import { content, empty, graphError, graphJson, json } from './http.mjs';
import { guidFor, randomToken } from './ids.mjs';
import { commitUpload } from './graph.mjs';

const FRAGMENT_UNIT = 320 * 1024;
const FRAGMENT_MAX = 60 * 1024 * 1024;
const SESSION_LIFETIME_MS = 24 * 60 * 60 * 1000;

function sign(fake, text) {
  return createHmac('sha256', fake.secret).update(text).digest('base64url').slice(0, 32);
}

function signatureOk(fake, text, sig) {
  const want = Buffer.from(sign(fake, text));
  const got = Buffer.from(String(sig));
  return want.length === got.length && timingSafeEqual(want, got);
}

function isoIn(ms) {
  return new Date(Date.now() + ms).toISOString();
}

// ---- downloads ----

const signedDownload = (id, expires, versionId) => `dl:${id}:${expires}${versionId === null ? '' : `:${versionId}`}`;

// The pre-authenticated address of a file's content, or of one of its stored
// versions when a version id is given.
export function downloadUrlFor(fake, record, versionId = null) {
  const expires = Math.floor(Date.now() / 1000) + fake.settings.downloadUrlLifetime;
  const id = Buffer.from(record.id).toString('base64url');
  const auth = `${id}.${expires}.${sign(fake, signedDownload(record.id, expires, versionId))}`;
  const version = versionId === null ? '' : `&VersionLabel=${encodeURIComponent(versionId)}`;
  return `${fake.altBase}/_layouts/15/download.aspx?UniqueId=${record.guid.toLowerCase()}&Translate=false&tempauth=${auth}&ApiVersion=2.0${version}`;
}

// Parses a single-range Range header. null: serve whole; 'bad': unsatisfiable.
export function parseRange(header, size) {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m) return null; // multiple ranges or other units: the whole body
  let start;
  let end;
  if (m[1] === '' && m[2] === '') return null;
  if (m[1] === '') {
    const suffix = Number(m[2]);
    if (suffix === 0) return 'bad';
    start = Math.max(0, size - suffix);
    end = size;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size : Math.min(size, Number(m[2]) + 1);
    if (m[2] !== '' && Number(m[2]) < start) return null;
  }
  if (start >= size) return 'bad';
  return { start, end };
}

function asciiFallback(name) {
  return name.replace(/[^\x20-\x7e]/g, '_').replace(/["\\]/g, '_');
}

// The content of a file as the download host serves it (also used when
// Graph is told to answer /content directly).
export function fileContentResponse(ctx, record) {
  const size = record.content.size;
  const headers = {
    'content-type': record.mimeType || 'application/octet-stream',
    'accept-ranges': 'bytes',
    etag: `"{${record.guid}},${record.version}"`,
    'last-modified': new Date(record.lastModifiedDateTime).toUTCString(),
    'content-disposition': `attachment; filename="${asciiFallback(record.name)}"; filename*=UTF-8''${encodeURIComponent(record.name)}`,
  };
  const range = parseRange(ctx.headers.range, size);
  if (range === 'bad') return empty(416, { 'content-range': `bytes */${size}` });
  if (range) {
    headers['content-range'] = `bytes ${range.start}-${range.end - 1}/${size}`;
    return content(206, headers, record.content, range.start, range.end);
  }
  return content(200, headers, record.content);
}

function download(ctx) {
  const { fake } = ctx;
  const auth = ctx.query.get('tempauth') || '';
  const [idPart, expPart, sig] = auth.split('.');
  const unauthorized = () => graphError(401, 'unauthenticated', 'Unauthorized. The download address is not valid or has expired.');
  if (!idPart || !expPart || !sig) return unauthorized();
  const id = Buffer.from(idPart, 'base64url').toString();
  const versionId = ctx.query.get('VersionLabel');
  if (!signatureOk(fake, signedDownload(id, expPart, versionId), sig)) return unauthorized();
  if (Number(expPart) * 1000 <= Date.now()) return unauthorized();
  const record = fake.tenant.item(id);
  if (!record || (ctx.query.get('UniqueId') || '').toLowerCase() !== record.guid.toLowerCase()) {
    return graphError(404, 'itemNotFound', 'The resource could not be found.');
  }
  if (record.isFolder) return graphError(400, 'invalidRequest', 'Folders have no content.');
  if (versionId === null) return fileContentResponse(ctx, record);
  const version = record.history.find((v) => v.id === versionId);
  if (!version) return graphError(404, 'itemNotFound', 'The version could not be found.');
  return fileContentResponse(ctx, { ...record, content: version.content, lastModifiedDateTime: version.lastModifiedDateTime });
}

// ---- upload sessions ----

// target: { parent, name } for a new item, or { existing } for an update.
export function openUploadSession(fake, target, { conflict, fileSize }) {
  const id = guidFor(`upload:${randomToken(12)}`);
  const session = {
    id,
    tempauth: randomToken(24),
    driveId: (target.parent || target.existing).driveId,
    parentId: target.parent ? target.parent.id : null,
    existingId: target.existing ? target.existing.id : null,
    name: target.parent ? target.name : target.existing.name,
    conflict,
    total: Number.isFinite(fileSize) && fileSize > 0 ? fileSize : null,
    received: 0,
    chunks: [],
    expiresAt: Date.now() + SESSION_LIFETIME_MS,
  };
  fake.uploads.set(id, session);
  const uploadUrl = `${fake.altBase}/_api/v2.0/drives/${session.driveId}/uploadSession?guid='${id}'&overwrite=${conflict === 'replace' ? 'True' : 'False'}&rename=${conflict === 'rename' ? 'True' : 'False'}&dc=0&tempauth=${session.tempauth}`;
  return {
    '@odata.context': `${fake.apiBase}/v1.0/$metadata#microsoft.graph.uploadSession`,
    expirationDateTime: new Date(session.expiresAt).toISOString(),
    nextExpectedRanges: ['0-'],
    uploadUrl,
  };
}

function sessionFor(ctx) {
  const id = (ctx.query.get('guid') || '').replace(/^'|'$/g, '');
  const session = ctx.fake.uploads.get(id);
  if (!session) return { error: graphError(404, 'itemNotFound', 'The upload session was not found or has expired.') };
  if (ctx.query.get('tempauth') !== session.tempauth) return { error: graphError(401, 'unauthenticated', 'Unauthorized. The upload address is not valid.') };
  if (Date.now() >= session.expiresAt) {
    ctx.fake.uploads.delete(id);
    return { error: graphError(404, 'itemNotFound', 'The upload session was not found or has expired.') };
  }
  return { session };
}

function sessionStatus(session) {
  return {
    expirationDateTime: new Date(session.expiresAt).toISOString(),
    nextExpectedRanges: [`${session.received}-${session.total ? session.total - 1 : ''}`],
  };
}

function uploadChunk(ctx) {
  const { fake } = ctx;
  const { session, error } = sessionFor(ctx);
  if (error) return error;
  const bad = (message) => graphError(400, 'invalidRequest', message);
  if (ctx.headers['content-length'] === undefined) return graphError(411, 'lengthRequired', 'The Content-Length header is required.');
  const m = /^bytes (\d+)-(\d+)\/(\d+|\*)$/.exec(ctx.headers['content-range'] || '');
  if (!m) return bad('The Content-Range header is missing or malformed.');
  const start = Number(m[1]);
  const end = Number(m[2]);
  const total = m[3] === '*' ? null : Number(m[3]);
  const length = end - start + 1;
  if (end < start) return bad('The Content-Range header is malformed.');
  if (Number(ctx.headers['content-length']) !== length || ctx.body.length !== length) {
    return bad('The Content-Range header length does not match the provided number of bytes.');
  }
  if (total === null && session.total === null) return bad('The total file size must be given in the Content-Range header.');
  if (total !== null && session.total !== null && total !== session.total) return bad('The declared file size differs from the size of the upload session.');
  if (session.total === null) session.total = total;
  if (end >= session.total) return bad('The Content-Range exceeds the declared file size.');
  if (start !== session.received) {
    return graphError(416, 'invalidRange', `The uploaded fragment does not start at the next expected byte ${session.received}.`);
  }
  if (length > FRAGMENT_MAX) return graphError(413, 'requestTooLarge', 'A fragment must be smaller than 60 MiB.');
  const last = end + 1 === session.total;
  if (!last && fake.settings.strictFragmentSize && length % FRAGMENT_UNIT !== 0) {
    return bad('Fragments other than the last must be a multiple of 320 KiB (327,680 bytes).');
  }
  session.chunks.push(ctx.body);
  session.received += length;
  session.expiresAt = Date.now() + SESSION_LIFETIME_MS;
  if (!last) return json(202, sessionStatus(session));
  fake.uploads.delete(session.id);
  return commitUpload(ctx, session, new StoredContent(session.chunks));
}

function sessionInfo(ctx) {
  const { session, error } = sessionFor(ctx);
  if (error) return error;
  return json(200, sessionStatus(session));
}

function cancelSession(ctx) {
  const { session, error } = sessionFor(ctx);
  if (error) return error;
  ctx.fake.uploads.delete(session.id);
  return empty(204);
}

// ---- copy monitors ----

export function newMonitor(fake, outcome) {
  const id = guidFor(`monitor:${randomToken(12)}`);
  fake.monitors.set(id, outcome);
  return `${fake.altBase}/_api/v2.0/monitor/${id}`;
}

function monitor(ctx, m) {
  const outcome = ctx.fake.monitors.get(m[1]);
  if (!outcome) return graphError(404, 'itemNotFound', 'The monitor was not found.');
  if (outcome.error) return graphJson(200, { operation: 'ItemCopy', percentageComplete: 0, status: 'failed', error: outcome.error });
  return graphJson(200, {
    operation: 'ItemCopy',
    percentageComplete: 100,
    resourceId: outcome.itemId,
    resourceLocation: `${ctx.fake.apiBase}/v1.0/drives/${outcome.driveId}/items/${outcome.itemId}`,
    status: 'completed',
  });
}

export function registerTransfers(router) {
  router.add('alt', 'GET', /^\/_layouts\/15\/download\.aspx$/, download);
  router.add('alt', 'HEAD', /^\/_layouts\/15\/download\.aspx$/, download);
  router.add('alt', 'PUT', /^\/_api\/v2\.0\/drives\/[^/]+\/uploadSession$/, uploadChunk);
  router.add('alt', 'GET', /^\/_api\/v2\.0\/drives\/[^/]+\/uploadSession$/, sessionInfo);
  router.add('alt', 'DELETE', /^\/_api\/v2\.0\/drives\/[^/]+\/uploadSession$/, cancelSession);
  router.add('alt', 'GET', /^\/_api\/v2\.0\/monitor\/([^/]+)$/, monitor);
}
