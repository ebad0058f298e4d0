// The tenant's own rules, without a server.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mimeTypeFor } from './lib/tenant.mjs';

test('a name whose extension is a built-in property of objects gets the generic type', () => {
  for (const name of ['x.constructor', 'x.__proto__', 'x.toString', 'x.hasOwnProperty', 'constructor']) {
    assert.equal(mimeTypeFor(name), 'application/octet-stream', name);
  }
  assert.equal(mimeTypeFor('Plano.docx'), 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');
});
