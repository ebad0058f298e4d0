// Scripted faults, matched per request in the order they were added.
//
// A fault: { method?, path?, query?, server?, skip?, times?,
//            status?, body?, headers?, nonJson?, retryAfter?,
//            reset?, cutAfter?, stallAfter?, delayMs?, bytesPerSecond? }
// `path` is compared with the request's path (raw and percent-decoded);
// "*" in it matches any run of characters, "/" included.

import { defaultErrorFor, graphError, html, json, text } from './http.mjs';

const KNOWN_KEYS = new Set([
  'method', 'path', 'query', 'server', 'skip', 'times', 'status', 'body', 'headers', 'nonJson',
  'retryAfter', 'reset', 'cutAfter', 'stallAfter', 'delayMs', 'bytesPerSecond', 'contentType',
]);

function globToRegExp(glob) {
  const escaped = glob.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*');
  return new RegExp(`^${escaped}$`);
}

export class Faults {
  constructor() {
    this.list = [];
    this.nextId = 1;
  }

  clear() {
    this.list = [];
  }

  add(fields) {
    if (!fields || typeof fields !== 'object') throw new Error('a fault is a JSON object');
    for (const k of Object.keys(fields)) if (!KNOWN_KEYS.has(k)) throw new Error(`unknown fault field "${k}"`);
    if (fields.status !== undefined && !(Number.isInteger(fields.status) && fields.status >= 100 && fields.status <= 599)) {
      throw new Error('status must be an HTTP status code');
    }
    const fault = {
      id: String(this.nextId++),
      ...fields,
      method: fields.method ? String(fields.method).toUpperCase() : undefined,
      skip: Number(fields.skip) || 0,
      times: fields.times === undefined ? null : Number(fields.times),
      hits: 0,
      seen: 0,
    };
    fault.pathRe = fields.path ? globToRegExp(fields.path) : null;
    this.list.push(fault);
    return fault;
  }

  remove(id) {
    const before = this.list.length;
    this.list = this.list.filter((f) => f.id !== String(id));
    return this.list.length !== before;
  }

  describe() {
    return this.list.map(({ pathRe, ...rest }) => rest);
  }

  // Finds the fault for this request, counting it; null when none applies.
  take({ server, method, rawPath, decodedPath, query }) {
    for (const f of this.list) {
      // Preflights are only faulted when asked for by method.
      if (f.method ? f.method !== method : method === 'OPTIONS') continue;
      if (f.server && f.server !== server) continue;
      if (f.pathRe && !f.pathRe.test(rawPath) && !f.pathRe.test(decodedPath)) continue;
      if (f.query && !query.includes(f.query)) continue;
      f.seen += 1;
      if (f.seen <= f.skip) continue;
      f.hits += 1;
      if (f.times !== null && f.hits >= f.times) this.list = this.list.filter((x) => x !== f);
      return f;
    }
    return null;
  }
}

// The response a fault replaces the real one with, or null when the fault
// only shapes the real response (delay, cut, slow body).
export function faultResponse(f) {
  const headers = { ...(f.headers || {}) };
  if (f.retryAfter !== undefined) headers['retry-after'] = String(f.retryAfter);
  if (f.nonJson) {
    const status = f.status || 200;
    return html(status, typeof f.body === 'string' ? f.body : `<!DOCTYPE html><html><head><title>${status}</title></head><body><h1>Service error</h1><p>The service returned an unexpected page.</p></body></html>`, headers);
  }
  if (!f.status) return null;
  if (f.body !== undefined) {
    if (typeof f.body === 'string') return text(f.status, f.body, f.contentType || 'text/plain; charset=utf-8', headers);
    return json(f.status, f.body, headers);
  }
  if (f.status === 429 || (f.status === 503 && f.retryAfter !== undefined)) {
    const after = f.retryAfter ?? 1;
    headers['retry-after'] = String(after);
    return graphError(f.status, f.status === 429 ? 'TooManyRequests' : 'serviceNotAvailable', `Please retry after ${after} seconds.`, headers);
  }
  return defaultErrorFor(f.status, headers);
}
