// The fake services' preview, versions, sharing and people routes, the way
// the page calls them.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { ACCESS_TOKEN } from './client.mjs';
import { fakeServicesPerFile } from './per_file.mjs';

const FIN_DOCS = 'b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT';
const DEFAULT_FIXTURE = JSON.parse(readFileSync(new URL('./fixtures/default.json', import.meta.url), 'utf8'));

const fake = fakeServicesPerFile();

function call(root, path, { method = 'GET', body } = {}) {
  const headers = { authorization: `Bearer ${ACCESS_TOKEN}` };
  if (body !== undefined) headers['content-type'] = 'application/json';
  return fetch(`${root}${path}`, { method, headers, body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body) });
}

async function graphJson(path, init, root = fake.graphRoot) {
  const res = await call(root, path, init);
  return { status: res.status, body: await res.json() };
}

async function itemId(path) {
  return (await fake.item({ drive: FIN_DOCS, path })).item.id;
}

describe('preview', () => {
  test('a file answers a getUrl whose page loads without a token; a folder is refused', async () => {
    const id = await itemId('/Plano.docx');
    const { status, body } = await graphJson(`/drives/${FIN_DOCS}/items/${id}/preview`, { method: 'POST', body: {} });
    assert.equal(status, 200);
    assert.ok(body.getUrl.startsWith(`${fake.apiBase}/_preview/`));
    const page = await fetch(body.getUrl);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /data-item-id="[^"]+" data-method="GET"><h1>Plano\.docx<\/h1>/);
    const folder = await itemId('/Relatórios');
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${folder}/preview`, { method: 'POST', body: {} })).status, 400);
  });

  test("a fixture's reply is given as it is, and the page lists the posted fields", async () => {
    const fixture = structuredClone(DEFAULT_FIXTURE);
    fixture.sites[0].drives[0].items.push({ name: 'Post.vsdx', size: 10, preview: { postUrl: '{page}', postParameters: '{"access_token":"abc","n":5}' } });
    await fake.loadFixture(fixture);
    const id = await itemId('/Post.vsdx');
    const { body } = await graphJson(`/drives/${FIN_DOCS}/items/${id}/preview`, { method: 'POST', body: {} });
    assert.equal(body.postUrl, `${fake.apiBase}/_preview/${encodeURIComponent(id)}`);
    assert.equal(body.postParameters, '{"access_token":"abc","n":5}');
    const page = await fetch(body.postUrl, { method: 'POST', headers: { 'content-type': 'application/x-www-form-urlencoded' }, body: 'access_token=abc&n=5' });
    assert.match(await page.text(), /<dt>access_token<\/dt><dd>abc<\/dd><dt>n<\/dt><dd>5<\/dd>/);
  });

  test('a fault on the preview route applies to it alone', async () => {
    await fake.setFault({ method: 'POST', path: '/v1.0/drives/*/items/*/preview', status: 503, times: 1 });
    const id = await itemId('/notas.txt');
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/preview`, { method: 'POST', body: {} })).status, 503);
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions`)).status, 200);
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/preview`, { method: 'POST', body: {} })).status, 200);
  });
});

describe('versions', () => {
  test('a replaced file lists its versions newest first; older content is served, the current refused', async () => {
    const put = await fetch(`${fake.graphRoot}/drives/${FIN_DOCS}/root:/notas.txt:/content`, {
      method: 'PUT',
      headers: { authorization: `Bearer ${ACCESS_TOKEN}`, 'content-type': 'text/plain' },
      body: 'segunda versão',
    });
    assert.equal(put.status, 200);
    const id = await itemId('/notas.txt');
    const { body } = await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions`);
    assert.deepEqual(body.value.map((v) => v.id), ['2.0', '1.0']);
    assert.equal(body.value[0].lastModifiedBy.user.displayName, 'Ana Souza');
    const old = await call(fake.graphRoot, `/drives/${FIN_DOCS}/items/${id}/versions/1.0/content`);
    assert.equal(old.status, 200);
    assert.equal(await old.text(), 'Reunião às 10h com o time de contratos.\n');
    const current = await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions/2.0/content`);
    assert.equal(current.status, 400);
    assert.match(current.body.error.message, /content of the current version/);
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions/9.0/content`)).status, 404);
  });

  test('an older version is read through its download address; what a redirect reaches gets no CORS answer', async () => {
    const fixture = structuredClone(DEFAULT_FIXTURE);
    fixture.sites[0].drives[0].items.push({ name: 'v.txt', content: 'novo', versions: [{ content: 'antigo' }] });
    await fake.loadFixture(fixture);
    const id = await itemId('/v.txt');
    const older = (await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions/1.0`)).body;
    const address = older['@microsoft.graph.downloadUrl'];
    assert.match(address, /VersionLabel=1\.0/);
    // The newest version has no address of its own here.
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions/2.0`)).body['@microsoft.graph.downloadUrl'], undefined);

    const page = { origin: 'brivanta://app' };
    const direct = await fetch(address, { headers: page });
    assert.equal(await direct.text(), 'antigo');
    assert.equal(direct.headers.get('access-control-allow-origin'), 'brivanta://app');
    // A tampered version label is refused.
    assert.equal((await fetch(address.replace('VersionLabel=1.0', 'VersionLabel=2.0'))).status, 401);

    const content = await fetch(`${fake.graphRoot}/drives/${FIN_DOCS}/items/${id}/versions/1.0/content`, {
      headers: { authorization: `Bearer ${ACCESS_TOKEN}`, ...page },
      redirect: 'manual',
    });
    assert.equal(content.status, 302);
    const redirected = await fetch(content.headers.get('location'), { headers: { origin: 'null' } });
    assert.equal(redirected.status, 200);
    assert.equal(redirected.headers.get('access-control-allow-origin'), null);
  });

  test("a fixture's versions come before the item's own content", async () => {
    const fixture = structuredClone(DEFAULT_FIXTURE);
    fixture.sites[0].drives[0].items.push({ name: 'h.txt', content: 'três', versions: [{ content: 'um' }, { content: 'dois' }] });
    await fake.loadFixture(fixture);
    const id = await itemId('/h.txt');
    const { body } = await graphJson(`/drives/${FIN_DOCS}/items/${id}/versions`);
    assert.deepEqual(body.value.map((v) => [v.id, v.size]), [['3.0', 5], ['2.0', 4], ['1.0', 2]]);
    assert.equal(await (await call(fake.graphRoot, `/drives/${FIN_DOCS}/items/${id}/versions/2.0/content`)).text(), 'dois');
  });
});

describe('sharing', () => {
  test('anonymous and organisation links: the same choice gives the same link; anonymous can be turned off', async () => {
    const id = await itemId('/Plano.docx');
    const anyone = await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body: { type: 'view', scope: 'anonymous' } });
    assert.equal(anyone.status, 201);
    assert.match(anyone.body.link.webUrl, /^https:\/\/contoso\.sharepoint\.com\/:w:\/s\/Financeiro\/E/);
    const again = await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body: { type: 'view', scope: 'anonymous' } });
    assert.equal(again.status, 200);
    assert.equal(again.body.id, anyone.body.id);
    const org = await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body: { type: 'edit', scope: 'organization' } });
    assert.deepEqual(org.body.roles, ['write']);
    assert.notEqual(org.body.link.webUrl, anyone.body.link.webUrl);
    await fake.setSettings({ anonymousLinks: false });
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body: { type: 'edit', scope: 'anonymous' } })).status, 403);
  });

  test('blocksDownload needs the beta root; an expiry is for anonymous links only', async () => {
    const id = await itemId('/Plano.docx');
    const body = { type: 'blocksDownload', scope: 'organization' };
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body })).status, 400);
    const beta = await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body }, fake.betaRoot);
    assert.equal(beta.body.link.preventsDownload, true);
    const expiring = { type: 'view', scope: 'organization', expirationDateTime: '2030-01-01T02:59:59.000Z' };
    assert.equal((await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, { method: 'POST', body: expiring }, fake.betaRoot)).status, 400);
  });

  test('a people link lists its recipients; a grant adds more; permissions show both beside the inherited owners', async () => {
    const id = await itemId('/notas.txt');
    const link = await graphJson(`/drives/${FIN_DOCS}/items/${id}/createLink`, {
      method: 'POST',
      body: { type: 'view', scope: 'users', recipients: [{ email: 'bruno.lima@contoso.com' }], sendNotification: true },
    }, fake.betaRoot);
    assert.equal(link.status, 201);
    assert.equal(link.body.grantedToIdentitiesV2[0].user.email, 'bruno.lima@contoso.com');
    const shareId = `u!${Buffer.from(link.body.link.webUrl).toString('base64url')}`;
    const grant = await graphJson(`/shares/${shareId}/permission/grant`, { method: 'POST', body: { recipients: [{ email: 'fora@exemplo.org' }], roles: ['read'] } });
    assert.equal(grant.status, 200);
    const guest = grant.body.value[0].grantedToIdentitiesV2[1].siteUser;
    assert.match(guest.loginName, /fora_exemplo\.org#ext#/);
    assert.equal((await graphJson(`/shares/u!${Buffer.from('https://x/').toString('base64url')}/permission/grant`, { method: 'POST', body: { recipients: [{ email: 'a@b.c' }], roles: ['read'] } })).status, 404);
    const invite = await graphJson(`/drives/${FIN_DOCS}/items/${id}/invite`, { method: 'POST', body: { recipients: [{ email: 'carla.mendes@contoso.com' }], roles: ['write'], requireSignIn: true, sendInvitation: true } });
    assert.equal(invite.body.value[0].grantedToV2.user.email, 'carla.mendes@contoso.com');
    const { body } = await graphJson(`/drives/${FIN_DOCS}/items/${id}/permissions`);
    assert.deepEqual(body.value.map((p) => p.id === 'inherited-owners' || p.inheritedFrom === undefined), [true, true, true]);
    assert.equal(body.value.length, 3);
    assert.ok(body.value[0].inheritedFrom.driveId);
  });
});

describe('people', () => {
  test('the people search matches words of names and addresses; the users filter matches prefixes', async () => {
    const { body } = await graphJson(`/me/people?$search=${encodeURIComponent('"be"')}&$top=8`);
    assert.deepEqual(body.value.map((p) => p.scoredEmailAddresses[0].address), ['beatriz.costa@contoso.com']);
    const users = await graphJson(`/users?$select=displayName,mail&$top=8&$filter=${encodeURIComponent("startswith(mail,'car') or startswith(displayName,'car')")}`);
    assert.deepEqual(users.body.value.map((u) => u.mail), ['carla.mendes@contoso.com']);
  });
});
