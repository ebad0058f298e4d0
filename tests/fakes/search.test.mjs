// The fake services' drive-item search: the query forms the page sends, the
// subtree searched and the paging of the results.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { ACCESS_TOKEN } from './client.mjs';
import { fakeServicesPerFile } from './per_file.mjs';

const FIN_DOCS = 'b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT';
const WORD = ['doc', 'docx', 'docm', 'dot', 'dotx', 'dotm', 'rtf'];

const fake = fakeServicesPerFile();

async function get(address) {
  const res = await fetch(address, { headers: { authorization: `Bearer ${ACCESS_TOKEN}` } });
  return { status: res.status, body: await res.json() };
}

function searchPath(base, query, extra = '') {
  return `${fake.graphRoot}/drives/${FIN_DOCS}/${base}/search(q='${encodeURIComponent(query.replaceAll("'", "''"))}')?$select=id,name${extra}`;
}

async function names(base, query) {
  const { status, body } = await get(searchPath(base, query));
  assert.equal(status, 200);
  return body.value.map((v) => v.name).sort();
}

async function folderId(path) {
  return (await fake.item({ drive: FIN_DOCS, path })).item.id;
}

describe('search', () => {
  test('query forms over the whole drive', async () => {
    const cases = [
      ['plain text, part of a name, any case', 'relat', ['Relatório 2024.xlsx', 'Relatórios']],
      ['every word must be in the name', 'plano docx', ['Plano.docx', 'Plano.docx']],
      ['a quote doubled in the literal', "d'ana", ["Proposta d'Ana.docx"]],
      ['the text of a small stored file', 'contratos', ['notas.txt']],
      ['one file type', 'filetype:xlsx', ['Relatório 2024.xlsx']],
      ['file types as alternatives', WORD.map((e) => `filetype:${e}`).join(' OR '), ['Plano.docx', 'Plano.docx', "Proposta d'Ana.docx", 'Q1 #2.docx']],
      ['a type no file has', 'filetype:pptx', []],
      ['blank', '  ', []],
    ];
    for (const [what, query, expected] of cases) {
      assert.deepEqual(await names('root', query), [...expected].sort(), what);
    }
  });

  test("a folder's search covers its subtree only", async () => {
    const projetos = await folderId('/Projetos');
    assert.deepEqual(await names(`items/${projetos}`, 'plano'), ['Plano.docx']);
    assert.deepEqual(await names(`items/${projetos}`, 'filetype:docx OR filetype:xlsx'), ['Plano.docx']);
    assert.deepEqual(await names(`items/${await folderId('/Relatórios')}`, 'plano'), []);
  });

  test('results come in pages whose links give every hit once', async () => {
    await fake.setSettings({ pageSize: 100 });
    const seen = [];
    let address = searchPath('root', 'registro');
    let pages = 0;
    while (address) {
      const { status, body } = await get(address);
      assert.equal(status, 200);
      assert.ok(body.value.length <= 100);
      seen.push(...body.value.map((v) => v.name));
      address = body['@odata.nextLink'];
      pages += 1;
    }
    assert.equal(pages, 5);
    assert.equal(seen.length, 450);
    assert.equal(new Set(seen).size, 450);
  });

  test('a search on a file or without a query is refused or empty', async () => {
    const file = await folderId('/notas.txt');
    assert.deepEqual(await names(`items/${file}`, 'notas'), []);
    const bad = await get(`${fake.graphRoot}/drives/${FIN_DOCS}/root/search(x=1)`);
    assert.equal(bad.status, 400);
  });
});
