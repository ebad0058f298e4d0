// The shared server of --idle-exit: it stays while a process holds its lease and
// leaves by itself once nobody has held it for the idle time.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { connect } from 'node:net';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { SERVER_PATH } from './client.mjs';

async function startShared(idleSeconds) {
  const child = spawn(process.execPath, [SERVER_PATH, '--port', '0', '--idle-exit', String(idleSeconds)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = once(child, 'exit');
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  return { child, exited, info: JSON.parse(line) };
}

// Sends `id` on the lease port; resolves to the answer line and the open socket.
async function hold(port, id) {
  const socket = connect({ port, host: '127.0.0.1' });
  await once(socket, 'connect');
  socket.write(`${id}\n`);
  const [answer] = await once(createInterface({ input: socket }), 'line');
  return { answer, socket };
}

const alive = async (info) => (await fetch(`${info.api}/__admin/info`).catch(() => null)) !== null;

test('a lease is held only with the instance id, and the server leaves once it is given back', async () => {
  const { child, exited, info } = await startShared(1);
  try {
    assert.match(info.lease.instance, /^[0-9a-f]{32}$/);
    const wrong = await hold(info.lease.port, 'another-instance');
    assert.equal(wrong.answer, 'no');
    wrong.socket.destroy();

    const lease = await hold(info.lease.port, info.lease.instance);
    assert.equal(lease.answer, 'ok');
    // Twice the idle time with the lease held: a server that counted only requests would be gone.
    await sleep(2000);
    assert.ok(await alive(info), 'the server left while its lease was held');
    lease.socket.destroy();
    const [code] = await exited;
    assert.equal(code, 0);
  } finally {
    child.kill();
  }
});

test('a server nobody ever holds leaves by itself', async () => {
  const { child, exited } = await startShared(1);
  try {
    const [code] = await exited;
    assert.equal(code, 0);
  } finally {
    child.kill();
  }
});

test('a bad idle time is refused', async () => {
  for (const bad of ['0', '-3', 'soon']) {
    const child = spawn(process.execPath, [SERVER_PATH, '--port', '0', '--idle-exit', bad], { stdio: 'ignore' });
    const [code] = await once(child, 'exit');
    assert.equal(code, 2, bad);
  }
});
