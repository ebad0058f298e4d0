// Responses are plain values built by the route handlers; `send` is the one
// place that writes them to the socket, so faults (cut bodies, slow bodies)
// apply to every route alike.

import { randomUUID } from 'node:crypto';
import { STATUS_CODES } from 'node:http';

export const GRAPH_JSON = 'application/json;odata.metadata=minimal;odata.streaming=true;IEEE754Compatible=false;charset=utf-8';
export const JSON_TYPE = 'application/json; charset=utf-8';

export function json(status, value, headers = {}) {
  return { status, headers: { 'content-type': JSON_TYPE, ...headers }, body: Buffer.from(JSON.stringify(value)) };
}

export function graphJson(status, value, headers = {}) {
  return json(status, value, { 'content-type': GRAPH_JSON, ...headers });
}

export function text(status, body, contentType = 'text/plain; charset=utf-8', headers = {}) {
  return { status, headers: { 'content-type': contentType, ...headers }, body: Buffer.from(body) };
}

export function html(status, body, headers = {}) {
  return text(status, body, 'text/html; charset=utf-8', headers);
}

export function empty(status, headers = {}) {
  return { status, headers, body: null };
}

export function redirect(location, status = 302, headers = {}) {
  return { status, headers: { location, ...headers }, body: null };
}

// A body streamed from a content object over [start, end).
export function content(status, headers, source, start = 0, end = source.size) {
  return { status, headers, body: { source, start, end } };
}

// Graph's error shape, with the innerError block Graph adds.
export function graphError(status, code, message, headers = {}) {
  return json(status, {
    error: {
      code,
      message,
      innerError: { date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'), 'request-id': randomUUID(), 'client-request-id': randomUUID() },
    },
  }, headers);
}

const DEFAULT_ERROR_CODES = {
  400: 'invalidRequest',
  401: 'unauthenticated',
  403: 'accessDenied',
  404: 'itemNotFound',
  405: 'methodNotAllowed',
  409: 'nameAlreadyExists',
  412: 'preconditionFailed',
  413: 'requestTooLarge',
  416: 'invalidRange',
  423: 'resourceLocked',
  429: 'TooManyRequests',
  500: 'generalException',
  501: 'notSupported',
  502: 'badGateway',
  503: 'serviceNotAvailable',
  504: 'gatewayTimeout',
  507: 'quotaLimitReached',
};

export function defaultErrorFor(status, headers = {}) {
  const code = DEFAULT_ERROR_CODES[status] || (STATUS_CODES[status] || 'error').replace(/\s+/g, '');
  return graphError(status, code, STATUS_CODES[status] || `Status ${status}`, headers);
}

function bodyLength(body) {
  if (!body) return 0;
  if (Buffer.isBuffer(body)) return body.length;
  return body.end - body.start;
}

function* bodyPieces(body) {
  if (!body) return;
  if (Buffer.isBuffer(body)) {
    yield body;
    return;
  }
  yield* body.source.pieces(body.start, body.end);
}

function* sliced(pieces, max) {
  for (const p of pieces) {
    for (let i = 0; i < p.length; i += max) yield p.subarray(i, Math.min(p.length, i + max));
  }
}

function waitWritable(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Writes a response. `shape` may carry `cutAfter` (bytes of body sent before
// the connection is dropped), `stallAfter` (bytes of body sent before nothing
// more is, the connection kept open until the client leaves) and
// `bytesPerSecond` (slow body).
// Returns 'ok', 'cut' or 'aborted' (the client went away).
export async function send(req, res, resp, shape = {}) {
  const headers = { ...resp.headers };
  const length = bodyLength(resp.body);
  if (resp.body !== null && resp.body !== undefined && !('content-length' in headers)) headers['content-length'] = String(length);
  if (resp.body === null && !('content-length' in headers) && resp.status !== 204 && resp.status !== 304 && !(resp.status >= 100 && resp.status < 200)) {
    headers['content-length'] = '0';
  }
  res.writeHead(resp.status, headers);

  const cutAfter = Number.isFinite(shape.cutAfter) ? Math.max(0, shape.cutAfter) : null;
  if (req.method === 'HEAD' || !resp.body || length === 0) {
    if (cutAfter !== null) return cutNow(res);
    res.end();
    return 'ok';
  }
  if (cutAfter === 0) return cutNow(res);
  const stallAfter = Number.isFinite(shape.stallAfter) ? Math.max(0, shape.stallAfter) : null;

  const rate = shape.bytesPerSecond > 0 ? shape.bytesPerSecond : 0;
  let pieces = bodyPieces(resp.body);
  if (rate) pieces = sliced(pieces, Math.max(1, Math.min(16384, Math.floor(rate / 10) || 1)));
  let sent = 0;
  for (const piece of pieces) {
    if (res.destroyed) return 'aborted';
    if (cutAfter !== null && sent + piece.length >= cutAfter) {
      const part = piece.subarray(0, cutAfter - sent);
      if (part.length) res.write(part);
      return cutNow(res);
    }
    if (stallAfter !== null && sent + piece.length >= stallAfter) {
      const part = piece.subarray(0, stallAfter - sent);
      if (part.length) res.write(part);
      return stallNow(res);
    }
    sent += piece.length;
    if (!res.write(piece)) await waitWritable(res);
    if (rate) await sleep((piece.length * 1000) / rate);
  }
  if (res.destroyed) return 'aborted';
  res.end();
  return 'ok';
}

// Sends nothing more, and waits for the client to give up.
function stallNow(res) {
  if (!res.headersSent) res.flushHeaders();
  return new Promise((resolve) => {
    if (res.destroyed) return resolve('aborted');
    res.on('close', () => resolve('aborted'));
  });
}

function cutNow(res) {
  // Let what was written reach the client, then close without completing
  // the declared body.
  if (!res.headersSent) res.flushHeaders();
  const socket = res.socket;
  if (socket) socket.destroySoon();
  return 'cut';
}
