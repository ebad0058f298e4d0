// File content of the fake tenant.
//
// Generated content costs no memory: byte ranges are cut out of one shared
// random pattern, block by block, at an offset that depends on the seed and
// the block number. Any range can be produced directly (Range requests), the
// same seed always gives the same bytes, and moving data between blocks
// changes the bytes (so chunk order mistakes are visible).
//
// Stored content holds the bytes a client uploaded, as the list of buffers
// received, never concatenated.

import { createHash } from 'node:crypto';

const BLOCK = 1024 * 1024;
const PATTERN_BYTES = 8 * 1024 * 1024;

let pattern = null;

function sharedPattern() {
  if (pattern) return pattern;
  // Pattern plus one extra block, so every block is one contiguous subarray.
  pattern = Buffer.allocUnsafe(PATTERN_BYTES + BLOCK);
  let x = 0x9e3779b9 | 0;
  let y = 0x243f6a88 | 0;
  for (let i = 0; i < pattern.length; i += 4) {
    // xorshift64-ish generator on two 32-bit halves; fast and fixed.
    let t = x ^ (x << 11);
    x = y;
    y = y ^ (y >>> 19) ^ t ^ (t >>> 8);
    pattern.writeInt32LE(y, i);
  }
  return pattern;
}

function mix(seed, block) {
  let h = Math.imul(seed ^ 0x85ebca6b, 0xc2b2ae35) ^ Math.imul(block + 0x27d4eb2f, 0x165667b1);
  h ^= h >>> 15;
  h = Math.imul(h, 0x2c1b3c6d);
  h ^= h >>> 12;
  h = Math.imul(h, 0x297a2d39);
  h ^= h >>> 15;
  return (h >>> 0) % PATTERN_BYTES;
}

export class GeneratedContent {
  constructor(size, seed) {
    this.kind = 'generated';
    this.size = size;
    this.seed = seed | 0;
    this._sha256 = null;
  }

  // Yields Buffers (views of the shared pattern) covering [start, end).
  *pieces(start = 0, end = this.size) {
    const pat = sharedPattern();
    let pos = start;
    while (pos < end) {
      const block = Math.floor(pos / BLOCK);
      const within = pos - block * BLOCK;
      const take = Math.min(BLOCK - within, end - pos);
      const from = mix(this.seed, block) + within;
      yield pat.subarray(from, from + take);
      pos += take;
    }
  }

  sha256() {
    if (this._sha256 === null) this._sha256 = hashPieces(this.pieces());
    return this._sha256;
  }

  describe() {
    return { kind: this.kind, size: this.size, seed: this.seed };
  }
}

export class StoredContent {
  constructor(chunks, sha256 = null) {
    this.kind = 'stored';
    this.chunks = chunks.filter((c) => c.length > 0);
    this.size = this.chunks.reduce((n, c) => n + c.length, 0);
    this._sha256 = sha256;
  }

  static fromBuffer(buf) {
    return new StoredContent([buf]);
  }

  *pieces(start = 0, end = this.size) {
    let offset = 0;
    for (const chunk of this.chunks) {
      const chunkEnd = offset + chunk.length;
      if (chunkEnd > start && offset < end) {
        yield chunk.subarray(Math.max(0, start - offset), Math.min(chunk.length, end - offset));
      }
      offset = chunkEnd;
      if (offset >= end) break;
    }
  }

  sha256() {
    if (this._sha256 === null) this._sha256 = hashPieces(this.pieces());
    return this._sha256;
  }

  describe() {
    return { kind: this.kind, size: this.size };
  }
}

function hashPieces(pieces) {
  const h = createHash('sha256');
  for (const p of pieces) h.update(p);
  return h.digest('hex');
}

export function readAll(content, start = 0, end = content.size) {
  return Buffer.concat([...content.pieces(start, end)]);
}
