// Graph's document extras over the in-memory tenant: the preview service and
// its pages, stored versions, sharing links, invitations, permissions and the
// people search.

import { createHash } from 'node:crypto';
import { bodyJson, fail, graphRoute, itemRoute, queryParam } from './graph.mjs';
import { content, graphJson, html, redirect } from './http.mjs';
import { downloadUrlFor } from './transfer.mjs';

const escapeHtml = (s) =>
  String(s).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#039;' })[c]);

const requireFile = (record) => {
  if (record.isFolder) fail(400, 'invalidRequest', 'The operation is not available for folders.');
  return record;
};

// ---- preview ----

export function previewPageUrl(fake, record) {
  return `${fake.apiBase}/_preview/${encodeURIComponent(record.id)}`;
}

// A fixture's `preview` reply may name "{api}" (the api base) and "{page}" (the item's preview page).
function fixtureReply(fake, record) {
  const fill = (value) => {
    if (typeof value === 'string') return value.replaceAll('{api}', fake.apiBase).replaceAll('{page}', previewPageUrl(fake, record));
    if (Array.isArray(value)) return value.map(fill);
    if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, fill(v)]));
    return value;
  };
  return fill(record.previewReply);
}

itemRoute('POST', 'preview', (ctx, ref) => {
  const record = requireFile(ref.item());
  if (record.previewReply !== undefined) return graphJson(200, fixtureReply(ctx.fake, record));
  return graphJson(200, { getUrl: `${previewPageUrl(ctx.fake, record)}?embed=1`, postParameters: null, postUrl: null });
});

// The preview service's own page: a 58 px bar of its own (which the page cuts off), then the item.
function previewPage(ctx, m) {
  const record = ctx.fake.tenant.item(decodeURIComponent(m[1]));
  if (!record || record.isFolder) return html(404, '<!doctype html><title>Not found</title><p>Not found</p>');
  const fields = [];
  if (ctx.method === 'POST') {
    for (const [k, v] of new URLSearchParams(ctx.body ? ctx.body.toString('utf8') : '')) fields.push([k, v]);
  }
  const list = fields.map(([k, v]) => `<dt>${escapeHtml(k)}</dt><dd>${escapeHtml(v)}</dd>`).join('');
  return html(
    200,
    '<!doctype html><html><head><meta charset="utf-8"><title>Preview</title>' +
      '<style>body{margin:0;font-family:sans-serif}#bar{height:58px;background:#333;color:#fff}main{padding:16px}</style></head>' +
      `<body><div id="bar">preview service</div><main id="preview-document" data-item-id="${escapeHtml(record.id)}" data-method="${ctx.method}">` +
      `<h1>${escapeHtml(record.name)}</h1><dl id="posted">${list}</dl></main></body></html>`,
  );
}

// ---- versions ----

function versionsOf(t, record) {
  const current = { id: `${record.version}.0`, content: record.content, lastModifiedDateTime: record.lastModifiedDateTime };
  return [current, ...[...record.history].reverse()];
}

function versionOut(t, v) {
  return { id: v.id, lastModifiedDateTime: v.lastModifiedDateTime, lastModifiedBy: t.identity(), size: v.content.size };
}

itemRoute('GET', 'versions', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = requireFile(ref.item());
  const all = versionsOf(t, record);
  const m = /^\/([^/]+)(\/content)?$/.exec(ref.more);
  if (ref.more === '' || ref.more === '/') {
    return graphJson(200, { '@odata.context': `${ctx.versionRoot}/$metadata#Collection(driveItemVersion)`, value: all.map((v) => versionOut(t, v)) });
  }
  if (!m) fail(400, 'BadRequest', 'Resource not found for the segment.');
  const id = decodeURIComponent(m[1]);
  const index = all.findIndex((v) => v.id === id);
  if (index === -1) fail(404, 'itemNotFound', 'The version could not be found.');
  // SharePoint does not serve the newest version through the versions address:
  // its record has no download address and its content is refused.
  if (!m[2]) {
    const out = versionOut(t, all[index]);
    if (index > 0) out['@microsoft.graph.downloadUrl'] = downloadUrlFor(ctx.fake, record, all[index].id);
    return graphJson(200, out);
  }
  if (index === 0) fail(400, 'invalidRequest', 'You cannot get the content of the current version.');
  if (ctx.fake.settings.contentRedirect) return redirect(downloadUrlFor(ctx.fake, record, all[index].id), 302);
  const v = all[index];
  return content(200, { 'content-type': record.mimeType || 'application/octet-stream' }, v.content);
});

// ---- sharing ----

function linkAddress(t, record, permissionId) {
  const letter = { docx: 'w', xlsx: 'x', pptx: 'p', pdf: 'b' }[record.name.split('.').pop().toLowerCase()] || 'u';
  const site = t.sites.get(t.drive(record.driveId).siteId);
  const token = createHash('sha256').update(`${record.id}:${permissionId}`).digest('base64url').slice(0, 22);
  return `https://${t.host}/:${letter}:/s${site.path.replace(/^\/sites/, '')}/E${token}`;
}

function personIdentity(t, email) {
  const known = t.people.find((p) => [p.mail, p.userPrincipalName].some((a) => typeof a === 'string' && a.toLowerCase() === email.toLowerCase()));
  const inTenant = known !== undefined || email.toLowerCase().endsWith(`@${t.host.replace(/\.sharepoint\.com$/, '.com')}`);
  if (inTenant) return { user: { email, displayName: known?.displayName || email, id: createHash('sha256').update(email.toLowerCase()).digest('hex').slice(0, 32) } };
  // People outside the tenant arrive as guests of the site.
  return { siteUser: { email, displayName: email, loginName: `i:0#.f|membership|${email.replace('@', '_')}#ext#@${t.host.split('.')[0]}.onmicrosoft.com` } };
}

function recipientsOf(body) {
  const list = Array.isArray(body.recipients) ? body.recipients : [];
  const emails = list.map((r) => (r && typeof r.email === 'string' ? r.email.trim() : '')).filter((e) => e !== '');
  if (emails.length !== list.length) fail(400, 'invalidRequest', 'Every recipient needs an email.');
  return emails;
}

const LINK_TYPES = new Set(['view', 'edit', 'embed', 'blocksDownload']);
const LINK_SCOPES = new Set(['anonymous', 'organization', 'users']);

itemRoute('POST', 'createLink', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = ref.item();
  const body = bodyJson(ctx);
  if (!LINK_TYPES.has(body.type)) fail(400, 'invalidRequest', 'The link type is not valid.');
  const scope = body.scope ?? 'anonymous';
  if (!LINK_SCOPES.has(scope)) fail(400, 'invalidRequest', 'The link scope is not valid.');
  if (body.type === 'blocksDownload' && ctx.version !== 'beta') fail(400, 'invalidRequest', 'blocksDownload links are available on the beta endpoint only.');
  if (body.type === 'blocksDownload' && record.isFolder) fail(400, 'invalidRequest', 'Folders cannot have links that block download.');
  if (scope === 'anonymous' && !ctx.fake.settings.anonymousLinks) fail(403, 'accessDenied', 'Anonymous links are disabled by the administrator.');
  if (body.expirationDateTime !== undefined && (scope !== 'anonymous' || Number.isNaN(Date.parse(body.expirationDateTime)))) {
    fail(400, 'invalidRequest', 'An expiry is allowed on anonymous links only, as an ISO 8601 date.');
  }
  const recipients = recipientsOf(body);
  if (scope === 'users' && recipients.length === 0) fail(400, 'invalidRequest', 'A link for specific people needs recipients.');
  const roles = body.type === 'edit' ? ['write'] : ['read'];
  // Links of the same type and scope are shared, except links for specific people.
  const reused = scope === 'users' ? undefined : record.permissions.find((p) => p.link && p.link.type === body.type && p.link.scope === scope && p.expirationDateTime === body.expirationDateTime);
  if (reused) return graphJson(200, reused);
  const id = createHash('sha256').update(`${record.id}:link:${record.permissions.length}`).digest('hex').slice(0, 32);
  const permission = {
    id,
    roles,
    link: { scope, type: body.type, webUrl: linkAddress(t, record, id), preventsDownload: body.type === 'blocksDownload' },
    hasPassword: false,
  };
  if (body.expirationDateTime !== undefined) permission.expirationDateTime = new Date(body.expirationDateTime).toISOString();
  if (scope === 'users') {
    permission.grantedToIdentitiesV2 = recipients.map((e) => personIdentity(t, e));
    permission.grantedToIdentities = permission.grantedToIdentitiesV2.map((i) => ({ user: i.user || i.siteUser }));
  }
  record.permissions.push(permission);
  return graphJson(201, permission);
});

itemRoute('POST', 'invite', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = ref.item();
  const body = bodyJson(ctx);
  const recipients = recipientsOf(body);
  if (recipients.length === 0) fail(400, 'invalidRequest', 'An invitation needs recipients.');
  const roles = Array.isArray(body.roles) && body.roles.length > 0 ? body.roles : ['read'];
  if (!roles.every((r) => r === 'read' || r === 'write')) fail(400, 'invalidRequest', 'Roles must be read or write.');
  const given = recipients.map((email, n) => {
    const permission = {
      id: createHash('sha256').update(`${record.id}:invite:${record.permissions.length}:${n}`).digest('hex').slice(0, 32),
      roles,
      grantedToV2: personIdentity(t, email),
      invitation: { email, signInRequired: body.requireSignIn !== false },
    };
    record.permissions.push(permission);
    return permission;
  });
  return graphJson(200, { '@odata.context': `${ctx.versionRoot}/$metadata#Collection(permission)`, value: given });
});

itemRoute('GET', 'permissions', (ctx, ref) => {
  const t = ctx.fake.tenant;
  const record = ref.item();
  const drive = t.drive(record.driveId);
  const owners = {
    id: 'inherited-owners',
    roles: ['owner'],
    grantedToV2: { siteGroup: { displayName: `${t.sites.get(drive.siteId).displayName} Owners`, id: '3' } },
    inheritedFrom: { driveId: drive.id, path: `/drives/${drive.id}/root:` },
  };
  return graphJson(200, { value: [owners, ...record.permissions] });
});

// "u!" and the base64url text of the link's address.
function linkByShareId(t, shareId) {
  if (!shareId.startsWith('u!')) return null;
  const address = Buffer.from(shareId.slice(2), 'base64url').toString('utf8');
  for (const record of t.items.values()) {
    for (const permission of record.permissions) if (permission.link?.webUrl === address) return { record, permission };
  }
  return null;
}

graphRoute('POST', /^\/shares\/([^/]+)\/permission\/grant$/, (ctx, m) => {
  const t = ctx.fake.tenant;
  const found = linkByShareId(t, decodeURIComponent(m[1]));
  if (!found) fail(404, 'itemNotFound', 'The sharing link could not be found.');
  const body = bodyJson(ctx);
  const recipients = recipientsOf(body);
  if (recipients.length === 0) fail(400, 'invalidRequest', 'A grant needs recipients.');
  const { permission } = found;
  if (permission.link.scope !== 'users') fail(400, 'invalidRequest', 'Only links for specific people take grants.');
  const identities = permission.grantedToIdentitiesV2 || [];
  for (const email of recipients) {
    const already = identities.some((i) => (i.user || i.siteUser).email.toLowerCase() === email.toLowerCase());
    if (!already) identities.push(personIdentity(t, email));
  }
  permission.grantedToIdentitiesV2 = identities;
  permission.grantedToIdentities = identities.map((i) => ({ user: i.user || i.siteUser }));
  return graphJson(200, { value: [permission] });
});

// ---- people ----

function matchesPrefix(person, q) {
  const lower = q.toLowerCase();
  return [person.displayName, person.mail, person.userPrincipalName].some((v) => typeof v === 'string' && v.toLowerCase().startsWith(lower));
}

graphRoute('GET', /^\/me\/people\/?$/, (ctx) => {
  const raw = queryParam(ctx, 'search') || '';
  const q = raw.replace(/^"(.*)"$/s, '$1').trim();
  const top = Math.max(1, Math.min(100, Number(queryParam(ctx, 'top')) || 10));
  const words = q.toLowerCase().split(/\s+/).filter(Boolean);
  // Each word begins a part of the name or of an address.
  const parts = (p) => [p.displayName, p.mail, p.userPrincipalName].filter((v) => typeof v === 'string').flatMap((v) => [v.toLowerCase(), ...v.toLowerCase().split(/[\s@.]+/)]);
  const hits = words.length === 0 ? [] : ctx.fake.tenant.people.filter((p) => words.every((w) => parts(p).some((part) => part.startsWith(w))));
  return graphJson(200, {
    value: hits.slice(0, top).map((p) => ({
      displayName: p.displayName,
      scoredEmailAddresses: p.mail ? [{ address: p.mail, relevanceScore: 1 }] : [],
      userPrincipalName: p.userPrincipalName,
    })),
  });
});

graphRoute('GET', /^\/users\/?$/, (ctx) => {
  const filter = queryParam(ctx, 'filter') || '';
  const m = /'((?:[^']|'')*)'/.exec(filter);
  const q = m ? m[1].replace(/''/g, "'") : '';
  const top = Math.max(1, Math.min(100, Number(queryParam(ctx, 'top')) || 10));
  const hits = q === '' ? [] : ctx.fake.tenant.people.filter((p) => matchesPrefix(p, q));
  return graphJson(200, { value: hits.slice(0, top).map((p) => ({ displayName: p.displayName, mail: p.mail ?? null, userPrincipalName: p.userPrincipalName ?? p.mail })) });
});

export function registerDocuments(router) {
  router.add('api', 'GET', /^\/_preview\/([^/?]+)$/, previewPage);
  router.add('api', 'POST', /^\/_preview\/([^/?]+)$/, previewPage);
}
