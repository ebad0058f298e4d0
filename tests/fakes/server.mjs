#!/usr/bin/env node
// Fake Microsoft 365 services for the tests.
//
//   node server.mjs [--port N] [--alt-port N] [--fixed] [--fixture FILE] [--watch-stdin]
//                  [--idle-exit SECONDS]
//
// Prints one line of JSON with the base addresses, then serves until killed
// (or, with --watch-stdin, until its standard input closes).
//
// With --idle-exit the server is shared by the processes that hold it: it also
// listens on a lease port (given in the first line with a random instance id).
// A process holds it by connecting there and sending the instance id and a
// newline; the answer "ok" means the server stays while that connection is
// open. With no connection held for SECONDS, the server exits.

import { randomBytes } from 'node:crypto';
import { createServer } from 'node:net';
import { parseArgs } from 'node:util';
import { FIXED_PORTS, loadFixtureFile, startFakeServer } from './lib/app.mjs';

function usage(message) {
  process.stderr.write(`${message}\nusage: node server.mjs [--port N] [--alt-port N] [--fixed] [--fixture FILE] [--watch-stdin] [--idle-exit SECONDS]\n`);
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
      'idle-exit': { type: 'string' },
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

let idleSeconds;
if (args['idle-exit'] !== undefined) {
  idleSeconds = Number(args['idle-exit']);
  if (!Number.isInteger(idleSeconds) || idleSeconds < 1) usage(`bad idle time "${args['idle-exit']}"`);
}

// The lease port of --idle-exit: resolves to { port, instance }.
async function startLeases(seconds) {
  const instance = randomBytes(16).toString('hex');
  let holders = 0;
  let timer;
  // Exits at once (no await): nothing can take a lease between the check and the exit.
  const arm = () => {
    timer = setTimeout(() => {
      if (holders === 0) process.exit(0);
    }, seconds * 1000);
  };
  const server = createServer((socket) => {
    let text = '';
    let held = false;
    socket.setEncoding('utf8');
    socket.on('data', (chunk) => {
      if (held) return;
      text += chunk;
      const end = text.indexOf('\n');
      if (end === -1) {
        if (text.length > 64) socket.destroy();
        return;
      }
      if (text.slice(0, end) !== instance) {
        socket.end('no\n');
        return;
      }
      held = true;
      holders += 1;
      clearTimeout(timer);
      socket.write('ok\n');
    });
    socket.on('close', () => {
      if (!held) return;
      held = false;
      holders -= 1;
      if (holders === 0) arm();
    });
    socket.on('error', () => {});
  });
  const port = await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen({ port: 0, host: '127.0.0.1', exclusive: true }, () => resolve(server.address().port));
  });
  arm();
  return { port, instance };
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

let lease;
if (idleSeconds !== undefined) {
  try {
    lease = await startLeases(idleSeconds);
  } catch (e) {
    process.stderr.write(`[fakes] cannot start the lease port: ${e.message}\n`);
    process.exit(1);
  }
}

process.stdout.write(`${JSON.stringify({ api: running.apiBase, alt: running.altBase, ports: running.ports, pid: process.pid, ...(lease ? { lease } : {}) })}\n`);

process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));
if (args['watch-stdin']) {
  // The parent holds our standard input open; when it goes, so do we.
  process.stdin.on('end', () => stop(0));
  process.stdin.on('error', () => stop(0));
  process.stdin.resume();
}
