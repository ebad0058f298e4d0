// The update feed: "/latest.json" and the signed package it names. The
// package and its minisign signature are files under update/, signed with
// the test key in keys/.

import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { StoredContent } from './content.mjs';
import { content, json, text } from './http.mjs';

export const UPDATE_DIR = fileURLToPath(new URL('../update/', import.meta.url));
export const PLATFORM = 'linux-x86_64';
export const FEED_VERSION = '2.0.79';
const PACKAGE = `brivanta_${FEED_VERSION}_${PLATFORM}.tar.gz`;

const files = new Map();
for (const name of readdirSync(UPDATE_DIR)) files.set(name, readFileSync(join(UPDATE_DIR, name)));

// The feed's `signature` is the base64 text of the whole .minisig file.
export function signatureOf(packageName) {
  const sig = files.get(`${packageName}.minisig`);
  return sig ? sig.toString('base64') : null;
}

export function defaultFeed(fake) {
  return {
    name: 'Brivanta',
    version: FEED_VERSION,
    notes: 'Novidades:\n- Correções de estabilidade\n- Downloads mais rápidos',
    pub_date: '2025-06-01T12:00:00Z',
    platforms: {
      [PLATFORM]: {
        url: `${fake.apiBase}/downloads/${PACKAGE}`,
        signature: signatureOf(PACKAGE),
        with_elevated_task: false,
      },
    },
  };
}

// Admin override: { raw, contentType } serves a text as it is; any other
// object is merged over the default feed (top-level keys).
export function feedResponse(fake) {
  const o = fake.updateOverride;
  if (o && typeof o.raw === 'string') return text(200, o.raw, o.contentType || 'application/json');
  return json(200, { ...defaultFeed(fake), ...(o || {}) });
}

function download(ctx, m) {
  const name = decodeURIComponent(m[1]);
  const data = files.get(name);
  if (!data) return json(404, { error: { code: 'NotFound', message: 'No such file.' } });
  const type = name.endsWith('.minisig') ? 'text/plain; charset=utf-8' : 'application/gzip';
  return content(200, { 'content-type': type, 'content-disposition': `attachment; filename="${name}"` }, StoredContent.fromBuffer(data));
}

export function registerUpdate(router) {
  router.add('api', 'GET', /^\/latest\.json$/, (ctx) => feedResponse(ctx.fake));
  router.add('api', 'GET', /^\/downloads\/([^/]+)$/, download);
}
