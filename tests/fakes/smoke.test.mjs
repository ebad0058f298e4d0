// The fake services' own tests: start the program, exercise each route
// family the way the host and the page use it, shut it down.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { ACCESS_TOKEN } from './client.mjs';
import { fakeServicesPerFile } from './per_file.mjs';

const FIN_DOCS = 'b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP5v0t1kFq8wSbJ3XmN4aRyT';
const FIN_CONTRACTS = 'b!BCZxLHATl0Sh9UJlc_2oCsNEIi0aJepJk6g54cOgYP4QkVb8mT2cRk5yZpLw3nHd';
const FIN_SITE = 'contoso.sharepoint.com,2c712604-1370-44e7-a1f5-426573fda80a,2d2244c3-251a-49ea-93a8-39e1c3a060fe';
const CLIENT_ID = '3c1a7e52-9d4b-4e61-8f2a-5b7c9d0e1f23';

const fake = fakeServicesPerFile();

const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');
const auth = { authorization: `Bearer ${ACCESS_TOKEN}` };

function graph(path, init = {}) {
  return fetch(`${fake.graphRoot}${path}`, { redirect: 'manual', ...init, headers: { ...auth, ...(init.headers || {}) } });
}

async function graphJson(path, init) {
  const res = await graph(path, init);
  return { status: res.status, body: await res.json(), headers: res.headers };
}

function putContent(path, data, conflict) {
  const q = conflict ? `?@microsoft.graph.conflictBehavior=${conflict}` : '';
  return graph(`/drives/${FIN_DOCS}/${path}:/content${q}`, { method: 'PUT', body: data, headers: { 'content-type': 'application/octet-stream' } });
}

async function download(url) {
  const res = await fetch(url);
  return { status: res.status, data: Buffer.from(await res.arrayBuffer()), headers: res.headers };
}

describe('identity platform', () => {
  const redirectUri = 'http://localhost:53123';

  async function authorize(extra = {}) {
    const verifier = randomBytes(32).toString('base64url');
    const params = new URLSearchParams({
      client_id: CLIENT_ID,
      response_type: 'code',
      redirect_uri: redirectUri,
      response_mode: 'query',
      scope: 'User.Read Files.ReadWrite.All openid profile offline_access',
      state: 'st-123',
      code_challenge: createHash('sha256').update(verifier).digest('base64url'),
      code_challenge_method: 'S256',
      prompt: 'select_account',
      ...extra,
    });
    const res = await fetch(`${fake.authority()}/oauth2/v2.0/authorize?${params}`, { redirect: 'manual' });
    return { res, verifier, location: res.headers.get('location') ? new URL(res.headers.get('location')) : null };
  }

  function tokenRequest(fields) {
    return fetch(`${fake.authority()}/oauth2/v2.0/token`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ client_id: CLIENT_ID, ...fields }).toString(),
    });
  }

  test('authorization code with PKCE, single use, then refresh with rotation', async () => {
    const { res, verifier, location } = await authorize();
    assert.equal(res.status, 302);
    assert.equal(location.origin, redirectUri);
    assert.equal(location.searchParams.get('state'), 'st-123');
    const code = location.searchParams.get('code');
    assert.ok(code);

    const exchange = { grant_type: 'authorization_code', code, redirect_uri: redirectUri, code_verifier: verifier };
    const ok = await tokenRequest(exchange);
    assert.equal(ok.status, 200);
    const tokens = await ok.json();
    assert.equal(typeof tokens.access_token, 'string');
    assert.equal(typeof tokens.refresh_token, 'string');
    assert.ok(tokens.id_token);
    assert.ok(tokens.expires_in > 0);
    assert.equal((await graph('/me', { headers: { authorization: `Bearer ${tokens.access_token}` } })).status, 200);

    const again = await tokenRequest(exchange);
    assert.equal(again.status, 400);
    const reused = await again.json();
    assert.equal(reused.error, 'invalid_grant');
    assert.deepEqual(reused.error_codes, [54005]);
    assert.match(reused.error_description, /^AADSTS54005: /);

    const refreshed = await (await tokenRequest({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token, scope: 'User.Read offline_access' })).json();
    assert.ok(refreshed.refresh_token && refreshed.refresh_token !== tokens.refresh_token);
    const stale = await tokenRequest({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token });
    assert.equal(stale.status, 400);
    assert.equal((await stale.json()).error, 'invalid_grant');
  });

  test('refresh token modes: same and omit keep the token usable', async () => {
    const minted = await fake.mintToken({ client_id: CLIENT_ID });
    await fake.setSettings({ refreshTokenMode: 'omit' });
    const omitted = await (await tokenRequest({ grant_type: 'refresh_token', refresh_token: minted.refresh_token })).json();
    assert.ok(omitted.access_token);
    assert.equal(omitted.refresh_token, undefined);
    await fake.setSettings({ refreshTokenMode: 'same' });
    const same = await (await tokenRequest({ grant_type: 'refresh_token', refresh_token: minted.refresh_token })).json();
    assert.equal(same.refresh_token, minted.refresh_token);
  });

  test('code exchange refusals', async () => {
    const cases = [
      { name: 'wrong verifier', change: { code_verifier: 'x'.repeat(43) }, error: 'invalid_grant', code: 501481 },
      { name: 'other redirect URI', change: { redirect_uri: 'http://localhost:1' }, error: 'invalid_grant', code: 500112 },
      { name: 'no verifier', change: { code_verifier: undefined }, error: 'invalid_request', code: 900144 },
      { name: 'unknown code', change: { code: 'nope' }, error: 'invalid_grant', code: 70000 },
    ];
    for (const c of cases) {
      const { verifier, location } = await authorize();
      const fields = { grant_type: 'authorization_code', code: location.searchParams.get('code'), redirect_uri: redirectUri, code_verifier: verifier, ...c.change };
      for (const k of Object.keys(fields)) if (fields[k] === undefined) delete fields[k];
      const res = await tokenRequest(fields);
      const body = await res.json();
      assert.equal(res.status, 400, c.name);
      assert.equal(body.error, c.error, c.name);
      assert.deepEqual(body.error_codes, [c.code], c.name);
    }
  });

  test('scripted authorize error and app registration rules', async () => {
    await fake.setSettings({ authorizeOutcome: { error: 'access_denied', error_description: ' User cancelled ' } });
    const denied = await authorize();
    assert.equal(denied.location.searchParams.get('error'), 'access_denied');
    assert.equal(denied.location.searchParams.get('error_description'), ' User cancelled ');
    assert.equal(denied.location.searchParams.get('state'), 'st-123');
    assert.equal(denied.location.searchParams.get('code'), null);

    await fake.loadFixture({ clients: [{ id: CLIENT_ID, type: 'spa', redirectUris: ['http://localhost'] }] });
    const { verifier, location } = await authorize({ redirect_uri: 'http://localhost:40000' });
    const spaWithoutOrigin = await tokenRequest({ grant_type: 'authorization_code', code: location.searchParams.get('code'), redirect_uri: 'http://localhost:40000', code_verifier: verifier });
    assert.deepEqual((await spaWithoutOrigin.json()).error_codes, [9002327]);
    const elsewhere = await authorize({ redirect_uri: 'https://example.test/cb' });
    assert.equal(elsewhere.res.status, 400);
    assert.match(await elsewhere.res.text(), /AADSTS50011/);
  });
});

describe('graph reads', () => {
  test('bearer token is required and checked', async () => {
    const missing = await fetch(`${fake.graphRoot}/me`);
    assert.equal(missing.status, 401);
    assert.equal((await missing.json()).error.code, 'InvalidAuthenticationToken');
    const minted = await fake.mintToken({ expires_in: 0 });
    const expired = await graph('/me', { headers: { authorization: `Bearer ${minted.access_token}` } });
    assert.equal(expired.status, 401);
    assert.match((await expired.json()).error.message, /expired/);
  });

  test('me, sites by path and by id, drives and drive metadata', async () => {
    const me = await graphJson('/me?$select=mail,userPrincipalName');
    assert.deepEqual(Object.keys(me.body).sort(), ['@odata.context', 'mail', 'userPrincipalName']);
    const byPath = await graphJson('/sites/contoso.sharepoint.com:/sites/Financeiro?$select=id,displayName,name,webUrl');
    assert.equal(byPath.body.id, FIN_SITE);
    const drives = await graphJson(`/sites/${FIN_SITE}/drives?$select=id,name,webUrl,driveType`);
    assert.deepEqual(drives.body.value.map((d) => d.id), [FIN_DOCS, FIN_CONTRACTS]);
    const meta = await graphJson(`/drives/${FIN_DOCS}?select=sharepointIds,name`);
    assert.equal(meta.body.name, 'Documentos');
    assert.equal(meta.body.sharepointIds.siteId, '2c712604-1370-44e7-a1f5-426573fda80a');
    assert.equal((await graph('/sites/contoso.sharepoint.com:/sites/Nada')).status, 404);
  });

  test('children are paged with $top and @odata.nextLink', async () => {
    // pageSize: the server hands out smaller pages than $top asks for.
    for (const { pageSize, requests } of [{ pageSize: null, requests: 3 }, { pageSize: 100, requests: 5 }]) {
      await fake.setSettings({ pageSize });
      const names = [];
      let next = `${fake.graphRoot}/drives/${FIN_DOCS}/root:/Arquivo%20morto:/children?$select=id,name&$top=200`;
      let made = 0;
      while (next) {
        const body = await (await fetch(next, { headers: auth })).json();
        made++;
        names.push(...body.value.map((v) => v.name));
        next = body['@odata.nextLink'];
        if (next) assert.ok(next.startsWith(`${fake.graphRoot}/`));
      }
      assert.equal(made, requests);
      assert.equal(names.length, 450);
      assert.equal(new Set(names).size, 450);
    }
  });

  test('items by path with encoded names, search, download address', async () => {
    const item = await graphJson(`/drives/${FIN_DOCS}/root:/Relat%C3%B3rios/Q1%20%232.docx?$select=name,size,folder,lastModifiedDateTime`);
    assert.equal(item.status, 200);
    assert.equal(item.body.name, 'Q1 #2.docx');
    assert.equal(item.body.size, 12000);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/Relat%C3%B3rios/nada.docx`)).status, 404);

    const quoted = await graphJson(`/drives/${FIN_DOCS}/root/search(q='${encodeURIComponent("d''ana")}')?$select=name`);
    assert.deepEqual(quoted.body.value.map((v) => v.name), ["Proposta d'Ana.docx"]);
    const hits = await graphJson(`/drives/${FIN_DOCS}/root/search(q='${encodeURIComponent('plano')}')?$select=id,name,parentReference`);
    assert.equal(hits.body.value.length, 2);
    for (const hit of hits.body.value) assert.equal(hit.parentReference.path, undefined);

    const full = await graphJson(`/drives/${FIN_DOCS}/root:/notas.txt`);
    const onlyId = await graphJson(`/drives/${FIN_DOCS}/items/${full.body.id}?$select=id`);
    assert.deepEqual(Object.keys(onlyId.body), ['@odata.context', 'id']);
    const url = full.body['@microsoft.graph.downloadUrl'];
    assert.ok(url.startsWith(`${fake.altBase}/`));
    assert.equal((await download(url)).data.toString('utf8'), 'Reunião às 10h com o time de contratos.\n');
  });
});

describe('graph writes', () => {
  test('folder creation honours the conflict behaviour', async () => {
    const create = (name, conflict = 'fail') => graphJson(`/drives/${FIN_DOCS}/root/children`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ name, folder: {}, '@microsoft.graph.conflictBehavior': conflict }),
    });
    const made = await create('Nova pasta');
    assert.equal(made.status, 201);
    assert.deepEqual(made.body.folder, { childCount: 0 });
    const clash = await create('nova PASTA');
    assert.equal(clash.status, 409);
    assert.equal(clash.body.error.code, 'nameAlreadyExists');
    assert.equal((await create('Nova pasta', 'rename')).body.name, 'Nova pasta 1');
    assert.equal((await create('bad:name')).status, 400);
  });

  test('PUT content: fail, rename and replace on a taken name', async () => {
    const cases = [
      { conflict: 'fail', status: 409, name: null },
      { conflict: 'rename', status: 201, name: 'notas 1.txt' },
      { conflict: 'replace', status: 200, name: 'notas.txt' },
    ];
    for (const c of cases) {
      await fake.reset();
      const res = await putContent('root:/notas.txt', 'novo conteúdo', c.conflict);
      const body = await res.json();
      assert.equal(res.status, c.status, c.conflict);
      if (c.name) assert.equal(body.name, c.name, c.conflict);
      else assert.equal(body.error.code, 'nameAlreadyExists');
    }
    const folder = (await graphJson(`/drives/${FIN_DOCS}/root:/Relat%C3%B3rios`)).body;
    const created = await putContent(`items/${folder.id}:/novo.txt`, 'x');
    assert.equal(created.status, 201);
    assert.equal((await created.json()).parentReference.id, folder.id);
    const info = await fake.item({ drive: FIN_DOCS, path: '/notas.txt' });
    assert.equal(info.content.sha256, sha256(Buffer.from('novo conteúdo')));
  });

  test('PATCH renames and moves; copy answers 202 with a monitor; DELETE', async () => {
    const notas = (await graphJson(`/drives/${FIN_DOCS}/root:/notas.txt`)).body;
    const projetos = (await graphJson(`/drives/${FIN_DOCS}/root:/Projetos`)).body;
    const patch = (body) => graphJson(`/drives/${FIN_DOCS}/items/${notas.id}`, { method: 'PATCH', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    assert.equal((await patch({ name: 'Plano.docx' })).status, 409);
    assert.equal((await patch({ name: 'ata.txt' })).body.name, 'ata.txt');
    const moved = await patch({ parentReference: { id: projetos.id } });
    assert.equal(moved.body.parentReference.path, `/drives/${FIN_DOCS}/root:/Projetos`);

    const copy = await graph(`/drives/${FIN_DOCS}/items/${projetos.id}/copy`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ parentReference: { driveId: FIN_CONTRACTS, id: 'root' }, name: 'Projetos copiados' }),
    });
    assert.equal(copy.status, 202);
    const monitor = await (await fetch(copy.headers.get('location'))).json();
    assert.equal(monitor.status, 'completed');
    assert.equal((await graphJson(`/drives/${FIN_CONTRACTS}/root:/Projetos copiados/ata.txt`)).status, 200);

    assert.equal((await graph(`/drives/${FIN_DOCS}/items/${notas.id}`, { method: 'DELETE' })).status, 204);
    assert.equal((await graph(`/drives/${FIN_DOCS}/items/${notas.id}`)).status, 404);
    const site = (await fake.tenant()).sites.find((s) => s.id === FIN_SITE);
    assert.deepEqual(site.recycleBin.map((r) => r.name), ['ata.txt']);
  });

  test('recycle bin (beta): lists deletions, restores them in a batch or one by one', async () => {
    const bin = (path, init = {}) =>
      fetch(`${fake.betaRoot}/sites/${FIN_SITE}/recycleBin/items${path}`, { ...init, headers: { ...auth, 'content-type': 'application/json', ...(init.headers || {}) } });
    const restore = async (ids) => (await bin('/restore', { method: 'POST', body: JSON.stringify({ ids }) })).status;
    for (const path of ['notas.txt', 'Relatórios', 'Projetos']) {
      const { id } = (await graphJson(`/drives/${FIN_DOCS}/root:/${encodeURIComponent(path)}`)).body;
      assert.equal((await graph(`/drives/${FIN_DOCS}/items/${id}`, { method: 'DELETE' })).status, 204);
    }

    const listed = await (await bin('')).json();
    assert.deepEqual(listed.value.map((e) => [e.name, e.deletedFromLocation, 'folder' in e]), [
      ['notas.txt', 'sites/Financeiro/Shared Documents', false],
      ['Relatórios', 'sites/Financeiro/Shared Documents', true],
      ['Projetos', 'sites/Financeiro/Shared Documents', true],
    ]);
    const firstPage = await (await bin('?$top=2')).json();
    assert.equal(firstPage.value.length, 2);
    assert.match(firstPage['@odata.nextLink'], /\$skiptoken=/);
    const [notas, relatorios, projetos] = listed.value.map((e) => e.id);

    // One unknown id restores nothing.
    assert.equal(await restore([notas, 'no-such-id']), 404);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/notas.txt`)).status, 404);
    assert.equal(await restore([notas, relatorios]), 200);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/notas.txt`)).status, 200);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/${encodeURI('Relatórios/Relatório 2024.xlsx')}`)).status, 200);
    assert.equal(await restore([notas]), 404);

    // The per-item call; a name taken in the meantime refuses the restore.
    assert.equal((await putContent('root:/Projetos', Buffer.from('x'))).status, 201);
    assert.equal((await bin(`/${projetos}/restore`, { method: 'POST' })).status, 409);
    const file = (await graphJson(`/drives/${FIN_DOCS}/root:/Projetos`)).body;
    await graph(`/drives/${FIN_DOCS}/items/${file.id}`, { method: 'DELETE' });
    assert.equal((await bin(`/${projetos}/restore`, { method: 'POST' })).status, 200);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/Projetos/2024/Plano.docx`)).status, 200);
    assert.deepEqual((await (await bin('')).json()).value.map((e) => e.name), ['Projetos']);
  });
});

describe('transfers on the second host', () => {
  const UNIT = 320 * 1024;

  test('upload session: ranges checked, out of order refused, Authorization recorded as a violation', async () => {
    const session = await graphJson(`/drives/${FIN_DOCS}/root:/grande.bin:/createUploadSession`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ item: { '@microsoft.graph.conflictBehavior': 'rename', name: 'grande.bin' } }),
    });
    assert.equal(session.status, 200);
    const { uploadUrl } = session.body;
    assert.ok(uploadUrl.startsWith(`${fake.altBase}/`));
    const data = randomBytes(2 * UNIT + 1000);
    const put = (start, end, headers = {}) => fetch(uploadUrl, {
      method: 'PUT',
      headers: { 'content-range': `bytes ${start}-${end - 1}/${data.length}`, ...headers },
      body: data.subarray(start, end),
    });

    assert.equal((await put(UNIT, 2 * UNIT)).status, 416);
    const first = await put(0, UNIT);
    assert.equal(first.status, 202);
    assert.deepEqual((await first.json()).nextExpectedRanges, [`${UNIT}-${data.length - 1}`]);
    assert.equal((await put(UNIT, UNIT + 1000)).status, 400, 'a middle fragment that is not a multiple of 320 KiB');
    assert.equal((await put(UNIT, 2 * UNIT, auth)).status, 202);
    const last = await put(2 * UNIT, data.length);
    assert.equal(last.status, 201);
    assert.equal((await last.json()).size, data.length);

    const info = await fake.item({ drive: FIN_DOCS, path: '/grande.bin' });
    assert.equal(info.content.sha256, sha256(data));
    const violations = await fake.violations();
    assert.equal(violations.length, 1);
    assert.equal(violations[0].kind, 'authorization-header-on-preauthenticated-address');
  });

  test('content redirects to the download host, which serves ranges', async () => {
    const res = await graph(`/drives/${FIN_DOCS}/root:/Grandes/video-grande.mp4:/content`);
    assert.equal(res.status, 302);
    const location = res.headers.get('location');
    assert.ok(location.startsWith(`${fake.altBase}/`));
    const whole = await download(location);
    assert.equal(whole.data.length, 64 * 1024 * 1024);
    const ranged = await fetch(location, { headers: { range: 'bytes=1048000-1049999' } });
    assert.equal(ranged.status, 206);
    assert.equal(ranged.headers.get('content-range'), `bytes 1048000-1049999/${whole.data.length}`);
    assert.ok(Buffer.from(await ranged.arrayBuffer()).equals(whole.data.subarray(1048000, 1050000)));
    assert.equal((await fetch(location, { headers: { range: `bytes=${whole.data.length}-` } })).status, 416);
    const info = await fake.item({ drive: FIN_DOCS, path: '/Grandes/video-grande.mp4' });
    assert.equal(info.content.sha256, sha256(whole.data));
    assert.equal((await fetch(location.replace(/tempauth=[^&]+/, 'tempauth=forged'))).status, 401);

    await fake.setSettings({ contentRedirect: false });
    const direct = await graph(`/drives/${FIN_DOCS}/root:/Plano.docx:/content`);
    assert.equal(direct.status, 200);
    assert.equal(direct.headers.get('content-length'), '49152');
  });
});

describe('maker web service and update feed', () => {
  test('user data: bearer checked, saves recorded', async () => {
    assert.equal((await fetch(`${fake.apiBase}/api/get-user-data-app`)).status, 401);
    const data = await (await fetch(`${fake.apiBase}/api/get-user-data-app`, { headers: auth })).json();
    assert.equal(data.last_active, '2025-05-20T18:30:00Z');
    const saved = { navigation_state: { currentSiteId: FIN_SITE }, favorite_sites: [], favorite_items: [] };
    const res = await fetch(`${fake.apiBase}/api/save-user-data-app`, { method: 'POST', headers: { ...auth, 'content-type': 'application/json' }, body: JSON.stringify(saved) });
    assert.equal(res.status, 200);
    const maker = await fake.maker();
    assert.deepEqual(maker.saves, [saved]);
    assert.deepEqual(maker.data.navigation_state, saved.navigation_state);
  });

  test('the maker site serves the logo picture without sign-in', async () => {
    const res = await fetch(`${fake.apiBase}/logo.svg`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/svg+xml');
    const body = await res.text();
    assert.match(body, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
    assert.doesNotMatch(body, /<script/i);
  });

  test('latest.json names a package whose signature verifies with the test key', async (t) => {
    const feed = await (await fetch(`${fake.apiBase}/latest.json`)).json();
    assert.deepEqual(Object.keys(feed).sort(), ['name', 'notes', 'platforms', 'pub_date', 'version']);
    const entry = feed.platforms['linux-x86_64'];
    assert.equal(entry.with_elevated_task, false);
    const pkg = Buffer.from(await (await fetch(entry.url)).arrayBuffer());
    const dir = mkdtempSync(join(tmpdir(), 'fakes-'));
    try {
      writeFileSync(join(dir, 'pkg'), pkg);
      writeFileSync(join(dir, 'pkg.minisig'), Buffer.from(entry.signature, 'base64'));
      try {
        execFileSync('minisign', ['-V', '-q', '-p', new URL('./keys/test.pub', import.meta.url).pathname, '-m', join(dir, 'pkg')]);
      } catch (e) {
        if (e.code === 'ENOENT') return t.skip('minisign is not installed');
        throw e;
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    await fake.setUpdateFeed({ version: '1.0.0' });
    assert.equal((await (await fetch(`${fake.apiBase}/latest.json`)).json()).version, '1.0.0');
  });
});

describe('faults, CORS and the request log', () => {
  test('scripted statuses, throttling and non-JSON bodies', async () => {
    await fake.setFault({ method: 'GET', path: '/v1.0/me', status: 429, retryAfter: 7, times: 1 });
    const throttled = await graph('/me');
    assert.equal(throttled.status, 429);
    assert.equal(throttled.headers.get('retry-after'), '7');
    assert.equal((await throttled.json()).error.code, 'TooManyRequests');
    assert.equal((await graph('/me')).status, 200, 'times: 1 clears the fault');

    await fake.setFault({ path: '/*/oauth2/v2.0/token', status: 400, nonJson: true });
    const page = await fetch(`${fake.authority()}/oauth2/v2.0/token`, { method: 'POST', body: 'grant_type=refresh_token' });
    assert.equal(page.status, 400);
    assert.match(page.headers.get('content-type'), /text\/html/);

    await fake.setFault({ path: `/v1.0/drives/${FIN_DOCS}/items/*`, status: 503, skip: 1, body: { error: { code: 'custom', message: 'x' } } });
    const root = `/drives/${FIN_DOCS}/items/root`;
    assert.equal((await graph(root)).status, 200, 'skip lets the first request through');
    const custom = await graph(root);
    assert.equal(custom.status, 503);
    assert.equal((await custom.json()).error.code, 'custom');
  });

  test('cut bodies, connection resets and delays', async () => {
    const url = (await graphJson(`/drives/${FIN_DOCS}/root:/Plano.docx`)).body['@microsoft.graph.downloadUrl'];
    await fake.setFault({ server: 'alt', path: '/_layouts/15/download.aspx', cutAfter: 1000, times: 1 });
    const cut = await fetch(url);
    assert.equal(cut.headers.get('content-length'), '49152');
    await assert.rejects(cut.arrayBuffer());

    await fake.setFault({ server: 'alt', path: '/_layouts/15/download.aspx', stallAfter: 1000, times: 1 });
    const stalled = await fetch(url);
    const reader = stalled.body.getReader();
    let got = 0;
    while (got < 1000) got += (await reader.read()).value.length;
    assert.equal(got, 1000);
    const more = await Promise.race([reader.read(), new Promise((r) => setTimeout(() => r('nothing'), 300))]);
    assert.equal(more, 'nothing', 'a stalled body sends nothing after its bytes');
    await reader.cancel();
    let aborted = false;
    for (let i = 0; i < 100 && !aborted; i++) {
      aborted = (await fake.requestLog()).some((e) => e.server === 'alt' && e.outcome === 'aborted');
      if (!aborted) await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(aborted, 'the stall ends when the client leaves');

    await fake.setFault({ method: 'GET', path: '/v1.0/me', reset: true, times: 1 });
    await assert.rejects(graph('/me'));

    await fake.setFault({ method: 'GET', path: '/v1.0/me', delayMs: 300, times: 1 });
    let started = Date.now();
    assert.equal((await graph('/me')).status, 200);
    assert.ok(Date.now() - started >= 280);

    await fake.setFault({ server: 'alt', bytesPerSecond: 98304, times: 1 });
    started = Date.now();
    assert.equal((await download(url)).data.length, 49152);
    assert.ok(Date.now() - started >= 400, 'a slow body takes its time');
  });

  test('preflight allows the page headers only', async () => {
    const pre = await fetch(`${fake.graphRoot}/me/people`, {
      method: 'OPTIONS',
      headers: { origin: 'http://localhost:5173', 'access-control-request-method': 'GET', 'access-control-request-headers': 'authorization,consistencylevel,x-unknown' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), 'http://localhost:5173');
    assert.equal(pre.headers.get('access-control-allow-headers'), 'authorization, consistencylevel');
    const real = await graph('/me', { headers: { origin: 'http://localhost:5173' } });
    assert.equal(real.headers.get('access-control-allow-origin'), 'http://localhost:5173');
  });

  test('the log records method, raw target, headers, body size and hash; reset restores the tenant', async () => {
    await putContent('root:/log%20test.txt', 'abc');
    const log = await fake.requestLog();
    const put = log.find((e) => e.method === 'PUT');
    assert.equal(put.target, `/v1.0/drives/${FIN_DOCS}/root:/log%20test.txt:/content`);
    assert.equal(put.headers.authorization, `Bearer ${ACCESS_TOKEN}`);
    assert.equal(put.bodySize, 3);
    assert.equal(put.bodySha256, sha256(Buffer.from('abc')));
    assert.equal(put.status, 201);
    assert.equal(log.filter((e) => e.target.startsWith('/__admin/')).length, 0);

    await fake.reset();
    assert.deepEqual(await fake.requestLog(), []);
    assert.equal((await graph(`/drives/${FIN_DOCS}/root:/log%20test.txt`)).status, 404);
  });
});

test('README documents the public key the host compiles in', () => {
  const pub = readFileSync(new URL('./keys/test.pub', import.meta.url));
  const readme = readFileSync(new URL('./README.md', import.meta.url), 'utf8');
  assert.ok(readme.includes(pub.toString('base64')));
});
