// Identifiers that look like the real ones and are stable across runs:
// derived from a hash of a key, never from the clock or a random source.

import { createHash, randomBytes } from 'node:crypto';

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function digest(key) {
  return createHash('sha256').update(String(key)).digest();
}

// Drive item ids of SharePoint document libraries: "01" and 32 base32 letters.
export function itemIdFor(key) {
  const d = digest(`item:${key}`);
  let out = '01';
  let bits = 0;
  let value = 0;
  for (let i = 0; out.length < 34; i++) {
    value = (value << 8) | d[i];
    bits += 8;
    while (bits >= 5 && out.length < 34) {
      out += BASE32[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  return out;
}

export function guidFor(key) {
  const h = digest(`guid:${key}`).toString('hex');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-a${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

export function driveIdFor(key) {
  return `b!${digest(`drive:${key}`).toString('base64url')}${digest(`drive2:${key}`).toString('base64url').slice(0, 21)}`;
}

export function randomToken(bytes = 32) {
  return randomBytes(bytes).toString('base64url');
}
