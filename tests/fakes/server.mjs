#!/usr/bin/env node
// Fake Microsoft 365 services for the tests.
//
//   node server.mjs [--port N] [--alt-port N] [--fixed] [--fixture FILE] [--watch-stdin]
//
// Prints one line of JSON with the base addresses, then serves until killed
// (or, with --watch-stdin, until its standard input closes).

import { parseArgs } from 'node:util';
import { FIXED_PORTS, loadFixtureFile, startFakeServer } from './lib/app.mjs';

function usage(message) {
  process.stderr.write(`${message}\nusage: node server.mjs [--port N] [--alt-port N] [--fixed] [--fixture FILE] [--watch-stdin]\n`);
  process.exit(2);
}

let args;
try {
  args = parseArgs({
    options: {
      port: { type: 'string' },
      'alt-port': { type: 'string' },
      fixed: { type: 'boolean', default: false },
      fixture: { type: 'string' },
      'watch-stdin': { type: 'boolean', default: false },
    },
  }).values;
} catch (e) {
  usage(e.message);
}

const port = (text, fallback) => {
  if (text === undefined) return fallback;
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0 || n > 65535) usage(`bad port "${text}"`);
  return n;
};

const apiPort = port(args.port, args.fixed ? FIXED_PORTS.api : 0);
const altPort = port(args['alt-port'], args.fixed ? FIXED_PORTS.alt : 0);

let fixture;
if (args.fixture) {
  try {
    fixture = loadFixtureFile(args.fixture);
  } catch (e) {
    usage(`cannot read fixture ${args.fixture}: ${e.message}`);
  }
}

let running;
const stop = async (code = 0) => {
  if (running) await running.close().catch(() => {});
  process.exit(code);
};

try {
  running = await startFakeServer({ apiPort, altPort, fixture, onShutdown: () => stop(0) });
} catch (e) {
  process.stderr.write(`[fakes] cannot start: ${e.message}\n`);
  process.exit(1);
}

process.stdout.write(`${JSON.stringify({ api: running.apiBase, alt: running.altBase, ports: running.ports, pid: process.pid })}\n`);

process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));
if (args['watch-stdin']) {
  // The parent holds our standard input open; when it goes, so do we.
  process.stdin.on('end', () => stop(0));
  process.stdin.on('error', () => stop(0));
  process.stdin.resume();
}
