// CORS for the web interface's requests. Preflights allow the headers the
// page and its sign-in library send (Authorization, ConsistencyLevel, ...);
// a header outside this list is left out of the answer, so the browser
// refuses the request as the real services would.

import { empty } from './http.mjs';

export const ALLOWED_REQUEST_HEADERS = [
  'authorization',
  'consistencylevel',
  'content-type',
  'content-range',
  'prefer',
  'if-match',
  'if-none-match',
  'cache-control',
  'client-request-id',
  'return-client-request-id',
  'x-anchormailbox',
  'x-client-sku',
  'x-client-ver',
  'x-client-os',
  'x-client-cpu',
  'x-client-current-telemetry',
  'x-client-last-telemetry',
  'x-ms-lib-capability',
  'x-ms-client-request-id',
  'x-app-name',
  'x-app-ver',
];

const EXPOSED = 'Location, Retry-After, Content-Range, Content-Length, Content-Disposition, Content-Type, ETag, request-id, client-request-id';
const METHODS = 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS';

export function isPreflight(req) {
  return req.method === 'OPTIONS' && Boolean(req.headers.origin) && Boolean(req.headers['access-control-request-method']);
}

export function preflightResponse(req) {
  const requested = (req.headers['access-control-request-headers'] || '')
    .split(',')
    .map((h) => h.trim().toLowerCase())
    .filter(Boolean);
  const allowed = requested.filter((h) => ALLOWED_REQUEST_HEADERS.includes(h));
  const headers = {
    'access-control-allow-origin': req.headers.origin,
    'access-control-allow-methods': METHODS,
    'access-control-max-age': '600',
    vary: 'Origin',
  };
  if (allowed.length) headers['access-control-allow-headers'] = allowed.join(', ');
  if (req.headers['access-control-request-private-network'] === 'true') headers['access-control-allow-private-network'] = 'true';
  return empty(204, headers);
}

// A request that a redirect took to another origin carries "Origin: null"; the
// services give it no CORS answer, so page script cannot read what a 302 of
// theirs leads to (it reads a download address it was handed instead).
export function addCorsHeaders(req, resp) {
  if (!req.headers.origin || req.headers.origin === 'null' || req.method === 'OPTIONS') return;
  resp.headers['access-control-allow-origin'] = req.headers.origin;
  resp.headers['access-control-expose-headers'] = EXPOSED;
  resp.headers.vary = resp.headers.vary ? `${resp.headers.vary}, Origin` : 'Origin';
}
