// The fake services for the tests of one node:test file: started before its
// first test, reset to the start-up fixture before each, stopped after its
// last. The object answered is empty until the start, then holds what
// startFakeServices answers (graphRoot, item, setFault, …):
//
//   const fake = fakeServicesPerFile();
//   test('…', async () => { await fetch(`${fake.graphRoot}/me`); });

import { after, before, beforeEach } from 'node:test';
import { startFakeServices } from './client.mjs';

export function fakeServicesPerFile(opts = {}) {
  const fake = {};
  before(async () => {
    Object.assign(fake, await startFakeServices(opts));
  });
  after(async () => {
    await fake.stop?.();
  });
  beforeEach(async () => {
    await fake.reset();
  });
  return fake;
}
