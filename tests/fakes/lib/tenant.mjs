// The in-memory tenant: one user, sites, their document libraries (drives)
// and the drive items, built from a fixture. Everything Graph returns about
// them is serialised here, so every route shows the same shapes.

import { GeneratedContent, StoredContent } from './content.mjs';
import { driveIdFor, guidFor, itemIdFor } from './ids.mjs';

export const DEFAULT_DATE = '2025-03-10T13:45:00Z';

const FIXTURE_ITEM_KEYS = new Set([
  'name', 'id', 'children', 'folder', 'size', 'seed', 'content', 'contentBase64', 'mimeType',
  'createdDateTime', 'lastModifiedDateTime', 'generate', 'description', 'versions', 'preview',
]);

const MIME_TYPES = {
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  docm: 'application/vnd.ms-word.document.macroEnabled.12',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  xlsm: 'application/vnd.ms-excel.sheet.macroEnabled.12',
  ppt: 'application/vnd.ms-powerpoint',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  pptm: 'application/vnd.ms-powerpoint.presentation.macroEnabled.12',
  pdf: 'application/pdf',
  txt: 'text/plain',
  csv: 'text/csv',
  json: 'application/json',
  html: 'text/html',
  xml: 'application/xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  webp: 'image/webp',
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  zip: 'application/zip',
  eml: 'message/rfc822',
  msg: 'application/vnd.ms-outlook',
};

// Office documents get the Office web viewer address as webUrl, as in SharePoint.
const OFFICE_WEB_EXTENSIONS = new Set(['doc', 'docx', 'docm', 'xls', 'xlsx', 'xlsm', 'ppt', 'pptx', 'pptm']);

export function extensionOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export function mimeTypeFor(name) {
  const ext = extensionOf(name);
  return Object.hasOwn(MIME_TYPES, ext) ? MIME_TYPES[ext] : 'application/octet-stream';
}

const INVALID_NAME_CHARS = /["*:<>?/\\|\u0000-\u001f]/;

// Returns an error message for a name SharePoint refuses, or null.
export function invalidNameReason(name) {
  if (typeof name !== 'string' || name.length === 0) return 'The name must not be empty.';
  if (name.trim().length === 0 || name !== name.trim()) return 'The provided name cannot contain leading, or trailing, spaces.';
  if (INVALID_NAME_CHARS.test(name)) return 'The provided name contains invalid characters.';
  if (name === '.' || name === '..') return 'The provided name is not valid.';
  if (name.length > 400) return 'The provided name is too long.';
  return null;
}

function nowIso() {
  return new Date().toISOString().replace(/\.\d+Z$/, 'Z');
}

function hashSeed(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
  return h >>> 0;
}

function expandName(template, n) {
  return template.replace(/\{n(?::(\d+))?\}/g, (_, width) => String(n).padStart(Number(width || 0), '0'));
}

const enc = (s) => encodeURIComponent(s);

export class Tenant {
  constructor(fixture, options = {}) {
    const f = fixture || {};
    this.apiBase = options.apiBase || 'http://localhost';
    this.tenantId = f.tenant?.id || '4f2b8a31-7c1e-4d5a-9e3b-6a2c1d0e5f47';
    this.host = f.tenant?.host || 'contoso.sharepoint.com';
    this.tenantName = f.tenant?.name || 'Contoso';
    this.user = {
      id: '6e7b768e-07e2-4810-8459-485f84f8f204',
      displayName: 'Test User',
      givenName: 'Test',
      surname: 'User',
      mail: `test.user@${this.host.replace(/\.sharepoint\.com$/, '.com')}`,
      userPrincipalName: `test.user@${this.host.split('.')[0]}.onmicrosoft.com`,
      jobTitle: null,
      mobilePhone: null,
      officeLocation: null,
      preferredLanguage: 'pt-BR',
      businessPhones: [],
      ...(f.user || {}),
    };
    this.clients = Array.isArray(f.clients) ? f.clients : null;
    this.staticTokens = Array.isArray(f.accessTokens) ? [...f.accessTokens] : ['fake-access-token'];
    this.makerData = f.makerData !== undefined ? structuredClone(f.makerData) : {};
    // The directory the people search looks in: [{displayName, mail, userPrincipalName?}].
    this.people = Array.isArray(f.people) ? structuredClone(f.people) : [];
    this.sites = new Map();
    this.drives = new Map();
    this.items = new Map();
    this.newItemCounter = 0;
    // Recycle-bin entry id -> { parentId, records } of what that deletion removed.
    this.recycled = new Map();
    for (const s of f.sites || []) this.addSite(s);
  }

  // ---- building from the fixture ----

  addSite(s) {
    const path = s.path === undefined ? `/sites/${s.name}` : s.path;
    const urlName = path.split('/').filter(Boolean).pop() || '';
    const site = {
      id: s.id || `${this.host},${guidFor(`site:${path}`)},${guidFor(`web:${path}`)}`,
      name: s.name || urlName || this.tenantName,
      displayName: s.displayName || s.name || urlName || this.tenantName,
      description: s.description || '',
      path: path === '/' ? '' : path.replace(/\/+$/, ''),
      isRoot: Boolean(s.root) || path === '/' || path === '',
      createdDateTime: s.createdDateTime || DEFAULT_DATE,
      lastModifiedDateTime: s.lastModifiedDateTime || DEFAULT_DATE,
      driveIds: [],
      recycleBin: [],
    };
    site.collectionId = site.id.split(',')[1] || guidFor(`site:${path}`);
    site.webId = site.id.split(',')[2] || guidFor(`web:${path}`);
    this.sites.set(site.id, site);
    for (const d of s.drives || []) this.addDrive(site, d);
    return site;
  }

  addDrive(site, d) {
    const drive = {
      id: d.id || driveIdFor(`${site.id}/${d.name}`),
      name: d.name,
      urlName: d.urlName || d.name,
      description: d.description || '',
      siteId: site.id,
      listId: guidFor(`list:${site.id}/${d.name}`),
      createdDateTime: d.createdDateTime || DEFAULT_DATE,
      lastModifiedDateTime: d.lastModifiedDateTime || DEFAULT_DATE,
      quotaTotal: d.quotaTotal || 27487790694400,
    };
    this.drives.set(drive.id, drive);
    site.driveIds.push(drive.id);
    const root = this.newRecord(drive, null, 'root', true, { id: itemIdFor(`${drive.id}:root`) });
    root.isRoot = true;
    drive.rootId = root.id;
    this.addFixtureChildren(drive, root, d.items || [], '');
    return drive;
  }

  addFixtureChildren(drive, parent, list, parentPath) {
    for (const def of list) {
      if (typeof def.name !== 'string' || def.name === '') throw new Error(`an item in "${parentPath || '/'}" has no name`);
      const isFolder = Array.isArray(def.children) || def.folder === true || def.generate !== undefined;
      const path = `${parentPath}/${def.name}`;
      const extra = {};
      for (const [k, v] of Object.entries(def)) if (!FIXTURE_ITEM_KEYS.has(k) && k !== 'folder') extra[k] = v;
      const record = this.newRecord(drive, parent, def.name, isFolder, {
        id: def.id || itemIdFor(`${drive.id}:${path.toLowerCase()}`),
        createdDateTime: def.createdDateTime,
        lastModifiedDateTime: def.lastModifiedDateTime,
        mimeType: def.mimeType,
        description: def.description,
        extra,
        content: isFolder ? null : this.fixtureContent(def, path),
      });
      if (!isFolder && Array.isArray(def.versions)) {
        // Older versions, oldest first; the item's own content is the newest.
        for (const [n, v] of def.versions.entries()) {
          record.history.push({
            id: `${n + 1}.0`,
            content: this.fixtureContent(v, `${path}@${n + 1}`),
            lastModifiedDateTime: v.lastModifiedDateTime || record.createdDateTime,
          });
        }
        record.version = def.versions.length + 1;
      }
      if (def.preview !== undefined) record.previewReply = structuredClone(def.preview);
      if (isFolder) {
        this.addFixtureChildren(drive, record, def.children || [], path);
        const g = def.generate;
        if (g) {
          const count = Number(g.count) || 0;
          for (let n = 1; n <= count; n++) {
            const name = expandName(g.name || 'file-{n:4}.bin', n);
            this.addFixtureChildren(drive, record, [{ name, size: g.size ?? 100, seed: (g.seed ?? hashSeed(path)) + n }], path);
          }
        }
      }
    }
  }

  fixtureContent(def, path) {
    if (typeof def.content === 'string') return StoredContent.fromBuffer(Buffer.from(def.content, 'utf8'));
    if (typeof def.contentBase64 === 'string') return StoredContent.fromBuffer(Buffer.from(def.contentBase64, 'base64'));
    return new GeneratedContent(Number(def.size) || 0, def.seed ?? hashSeed(path));
  }

  newRecord(drive, parent, name, isFolder, o = {}) {
    if (parent && parent.childIndex.has(name.toLowerCase())) throw new Error(`two items named "${name}" in one folder`);
    const id = o.id || itemIdFor(`${drive.id}:new:${++this.newItemCounter}`);
    if (this.items.has(id)) throw new Error(`duplicate item id ${id}`);
    const record = {
      id,
      driveId: drive.id,
      parentId: parent ? parent.id : null,
      name,
      isFolder,
      isRoot: false,
      children: isFolder ? [] : null,
      childIndex: isFolder ? new Map() : null,
      content: isFolder ? null : o.content || StoredContent.fromBuffer(Buffer.alloc(0)),
      mimeType: isFolder ? null : o.mimeType || mimeTypeFor(name),
      createdDateTime: o.createdDateTime || DEFAULT_DATE,
      lastModifiedDateTime: o.lastModifiedDateTime || o.createdDateTime || DEFAULT_DATE,
      description: o.description,
      extra: o.extra || {},
      guid: guidFor(`item-guid:${id}`).toUpperCase(),
      version: 1,
      // Earlier contents, oldest first: {id, content, lastModifiedDateTime}.
      history: [],
      // Sharing permissions given on this item (links, invitations).
      permissions: [],
    };
    this.items.set(id, record);
    if (parent) this.attach(parent, record);
    return record;
  }

  attach(parent, record) {
    const key = record.name.toLowerCase();
    if (parent.childIndex.has(key)) throw new Error(`name taken: ${record.name}`);
    parent.children.push(record.id);
    parent.childIndex.set(key, record.id);
    record.parentId = parent.id;
    record.driveId = parent.driveId;
  }

  detach(record) {
    const parent = this.items.get(record.parentId);
    if (!parent) return;
    parent.children = parent.children.filter((id) => id !== record.id);
    parent.childIndex.delete(record.name.toLowerCase());
    record.parentId = null;
  }

  // ---- lookups ----

  site(id) {
    return this.sites.get(id) || null;
  }

  siteByHostPath(host, path) {
    if (host.toLowerCase() !== this.host.toLowerCase()) return null;
    const want = (path || '').replace(/\/+$/, '').toLowerCase();
    for (const s of this.sites.values()) {
      if (want === '' ? s.isRoot : s.path.toLowerCase() === want) return s;
    }
    return null;
  }

  rootSite() {
    for (const s of this.sites.values()) if (s.isRoot) return s;
    return null;
  }

  drive(id) {
    return this.drives.get(id) || null;
  }

  item(id) {
    return this.items.get(id) || null;
  }

  itemInDrive(drive, id) {
    if (id === 'root') return this.items.get(drive.rootId);
    const it = this.items.get(id);
    return it && it.driveId === drive.id ? it : null;
  }

  child(folder, name) {
    if (!folder || !folder.isFolder) return null;
    const id = folder.childIndex.get(name.toLowerCase());
    return id ? this.items.get(id) : null;
  }

  // Walks decoded path segments below `base`; null when a step is missing.
  walk(base, segments) {
    let cur = base;
    for (const seg of segments) {
      if (seg === '') continue;
      cur = this.child(cur, seg);
      if (!cur) return null;
    }
    return cur;
  }

  pathNames(item) {
    const names = [];
    let cur = item;
    while (cur && !cur.isRoot) {
      names.unshift(cur.name);
      cur = this.items.get(cur.parentId);
    }
    return names;
  }

  isAncestor(maybeAncestor, item) {
    let cur = item;
    while (cur) {
      if (cur.id === maybeAncestor.id) return true;
      cur = this.items.get(cur.parentId);
    }
    return false;
  }

  *descendants(folder) {
    for (const id of folder.children) {
      const it = this.items.get(id);
      yield it;
      if (it.isFolder) yield* this.descendants(it);
    }
  }

  // ---- changes ----

  // SharePoint's rename on conflict: "x.txt" -> "x 1.txt" -> "x 2.txt".
  freeName(folder, name) {
    if (!this.child(folder, name)) return name;
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : '';
    for (let n = 1; ; n++) {
      const candidate = `${stem} ${n}${ext}`;
      if (!this.child(folder, candidate)) return candidate;
    }
  }

  // Every change of a file keeps what it was as a version, as SharePoint does.
  touch(record, previousContent = record.content) {
    if (!record.isFolder) {
      record.history.push({ id: `${record.version}.0`, content: previousContent, lastModifiedDateTime: record.lastModifiedDateTime });
    }
    record.lastModifiedDateTime = nowIso();
    record.version += 1;
  }

  createFolder(parent, name) {
    const now = nowIso();
    return this.newRecord(this.drives.get(parent.driveId), parent, name, true, { createdDateTime: now, lastModifiedDateTime: now });
  }

  createFile(parent, name, content) {
    const now = nowIso();
    return this.newRecord(this.drives.get(parent.driveId), parent, name, false, { content, createdDateTime: now, lastModifiedDateTime: now });
  }

  replaceContent(record, content) {
    const previous = record.content;
    record.content = content;
    this.touch(record, previous);
  }

  // Deletes an item and its subtree; the item goes to its site's recycle bin.
  remove(record, { recycle = true } = {}) {
    const drive = this.drives.get(record.driveId);
    const parentId = record.parentId;
    const removed = [];
    if (recycle) {
      const site = this.sites.get(drive.siteId);
      const folderPath = this.pathNames(this.items.get(record.parentId)).join('/');
      const id = guidFor(`recycle:${record.id}:${Date.now()}:${site.recycleBin.length}`);
      this.recycled.set(id, { parentId, records: removed });
      site.recycleBin.push({
        id,
        name: record.name,
        size: this.sizeOf(record),
        isFolder: record.isFolder,
        deletedDateTime: nowIso(),
        deletedFromLocation: `${site.path.replace(/^\//, '')}/${drive.urlName}${folderPath ? `/${folderPath}` : ''}`,
        itemId: record.id,
        driveId: drive.id,
      });
    }
    this.detach(record);
    const drop = (r) => {
      removed.push(r);
      this.items.delete(r.id);
      if (r.isFolder) for (const id of r.children) drop(this.items.get(id));
    };
    drop(record);
  }

  // Puts recycle-bin entries back into the folders they were deleted from,
  // all of them or, with one that cannot go back, none: answers
  // { restored: [entries] } or { failure: 'notFound' | 'parentGone' | 'nameTaken', id }.
  restoreRecycled(site, ids) {
    const plans = [];
    const names = new Set();
    for (const id of ids) {
      const entry = site.recycleBin.find((e) => e.id === id);
      const kept = entry && this.recycled.get(id);
      if (!kept) return { failure: 'notFound', id };
      const parent = this.items.get(kept.parentId);
      if (!parent) return { failure: 'parentGone', id };
      const key = `${parent.id}/${kept.records[0].name.toLowerCase()}`;
      if (parent.childIndex.has(kept.records[0].name.toLowerCase()) || names.has(key)) return { failure: 'nameTaken', id };
      names.add(key);
      plans.push({ entry, kept, parent });
    }
    for (const { entry, kept, parent } of plans) {
      for (const r of kept.records) this.items.set(r.id, r);
      this.attach(parent, kept.records[0]);
      site.recycleBin.splice(site.recycleBin.indexOf(entry), 1);
      this.recycled.delete(entry.id);
    }
    return { restored: plans.map((p) => p.entry) };
  }

  move(record, newParent, newName) {
    this.detach(record);
    record.name = newName;
    this.attach(newParent, record);
    this.touch(record);
  }

  rename(record, newName) {
    const parent = this.items.get(record.parentId);
    parent.childIndex.delete(record.name.toLowerCase());
    record.name = newName;
    parent.childIndex.set(newName.toLowerCase(), record.id);
    this.touch(record);
  }

  copyTree(record, targetParent, name) {
    const now = nowIso();
    const copy = this.newRecord(this.drives.get(targetParent.driveId), targetParent, name, record.isFolder, {
      content: record.content,
      mimeType: record.mimeType,
      createdDateTime: now,
      lastModifiedDateTime: now,
      extra: structuredClone(record.extra),
    });
    if (record.isFolder) {
      for (const id of record.children) {
        const child = this.items.get(id);
        this.copyTree(child, copy, child.name);
      }
    }
    return copy;
  }

  sizeOf(record) {
    if (!record.isFolder) return record.content.size;
    let total = 0;
    for (const d of this.descendants(record)) if (!d.isFolder) total += d.content.size;
    return total;
  }

  // ---- addresses ----

  siteWebUrl(site) {
    return `https://${this.host}${site.path}`;
  }

  driveWebUrl(drive) {
    return `${this.siteWebUrl(this.sites.get(drive.siteId))}/${drive.urlName.split('/').map(enc).join('/')}`;
  }

  itemWebUrl(record) {
    const drive = this.drives.get(record.driveId);
    if (record.isRoot) return this.driveWebUrl(drive);
    if (!record.isFolder && OFFICE_WEB_EXTENSIONS.has(extensionOf(record.name))) {
      const site = this.sites.get(drive.siteId);
      return `${this.siteWebUrl(site)}/_layouts/15/Doc.aspx?sourcedoc=%7B${record.guid}%7D&file=${enc(record.name)}&action=default&mobileredirect=true`;
    }
    return `${this.driveWebUrl(drive)}/${this.pathNames(record).map(enc).join('/')}`;
  }

  // The parentReference.path form: "/drives/{id}/root:" plus the
  // percent-encoded folder path.
  apiPath(folder) {
    const names = this.pathNames(folder);
    return `/drives/${folder.driveId}/root:${names.length ? `/${names.map(enc).join('/')}` : ''}`;
  }

  // ---- serialisation ----

  identity() {
    return { user: { email: this.user.mail, id: this.user.id, displayName: this.user.displayName } };
  }

  me() {
    const u = this.user;
    return {
      businessPhones: u.businessPhones,
      displayName: u.displayName,
      givenName: u.givenName,
      jobTitle: u.jobTitle,
      mail: u.mail,
      mobilePhone: u.mobilePhone,
      officeLocation: u.officeLocation,
      preferredLanguage: u.preferredLanguage,
      surname: u.surname,
      userPrincipalName: u.userPrincipalName,
      id: u.id,
    };
  }

  siteJson(site) {
    return {
      createdDateTime: site.createdDateTime,
      description: site.description,
      id: site.id,
      lastModifiedDateTime: site.lastModifiedDateTime,
      name: site.name,
      webUrl: this.siteWebUrl(site),
      displayName: site.displayName,
      root: {},
      siteCollection: { hostname: this.host },
    };
  }

  driveJson(drive, select) {
    const site = this.sites.get(drive.siteId);
    const used = this.sizeOf(this.items.get(drive.rootId));
    const out = {
      createdDateTime: drive.createdDateTime,
      description: drive.description,
      id: drive.id,
      lastModifiedDateTime: drive.lastModifiedDateTime,
      name: drive.name,
      webUrl: this.driveWebUrl(drive),
      driveType: 'documentLibrary',
      createdBy: { user: { displayName: 'System Account' } },
      lastModifiedBy: this.identity(),
      owner: { group: { id: guidFor(`group:${site.id}`), displayName: `${site.displayName} Owners` } },
      quota: { deleted: 0, remaining: drive.quotaTotal - used, state: 'normal', total: drive.quotaTotal, used },
    };
    // sharepointIds is only returned when asked for.
    if (select && select.has('sharepointIds')) {
      out.sharepointIds = {
        listId: drive.listId,
        siteId: site.collectionId,
        siteUrl: this.siteWebUrl(site),
        tenantId: this.tenantId,
        webId: site.webId,
      };
    }
    return out;
  }

  // opts: { downloadUrl(record) -> text, search: bool }
  itemJson(record, opts = {}) {
    const drive = this.drives.get(record.driveId);
    const out = {};
    if (!record.isFolder && opts.downloadUrl) out['@microsoft.graph.downloadUrl'] = opts.downloadUrl(record);
    Object.assign(out, {
      createdBy: this.identity(),
      createdDateTime: record.createdDateTime,
      eTag: `"{${record.guid}},${record.version}"`,
      id: record.id,
      lastModifiedBy: this.identity(),
      lastModifiedDateTime: record.lastModifiedDateTime,
      name: record.isRoot ? 'root' : record.name,
      parentReference: this.parentReference(record, opts.search),
      webUrl: this.itemWebUrl(record),
      cTag: `"c:{${record.guid}},${record.version}"`,
    });
    if (record.description !== undefined) out.description = record.description;
    if (!record.isFolder) out.file = { mimeType: record.mimeType };
    out.fileSystemInfo = { createdDateTime: record.createdDateTime, lastModifiedDateTime: record.lastModifiedDateTime };
    if (record.isFolder) out.folder = { childCount: record.children.length };
    if (record.isRoot) out.root = {};
    if (!record.isFolder && record.mimeType && record.mimeType.startsWith('image/') && !record.extra.image) out.image = {};
    Object.assign(out, structuredClone(record.extra));
    out.size = this.sizeOf(record);
    if (drive && opts.search) out.searchResult = {};
    return out;
  }

  parentReference(record, search) {
    const drive = this.drives.get(record.driveId);
    const ref = { driveType: 'documentLibrary', driveId: drive.id };
    if (record.isRoot) return ref;
    const parent = this.items.get(record.parentId);
    ref.id = parent.id;
    // Search results carry no path, as in SharePoint.
    if (!search) {
      ref.name = parent.isRoot ? drive.urlName : parent.name;
      ref.path = this.apiPath(parent);
    }
    ref.siteId = drive.siteId;
    return ref;
  }

  // Whole tenant, for the admin interface.
  dump() {
    const tree = (record) => {
      const node = { id: record.id, name: record.name, folder: record.isFolder };
      if (record.isFolder) node.children = record.children.map((id) => tree(this.items.get(id)));
      else Object.assign(node, { size: record.content.size, mimeType: record.mimeType, content: record.content.describe(), version: record.version });
      return node;
    };
    return {
      tenant: { id: this.tenantId, host: this.host },
      user: this.user,
      sites: [...this.sites.values()].map((s) => ({
        id: s.id,
        name: s.name,
        displayName: s.displayName,
        path: s.path,
        webUrl: this.siteWebUrl(s),
        recycleBin: s.recycleBin,
        drives: s.driveIds.map((id) => {
          const d = this.drives.get(id);
          return { id: d.id, name: d.name, webUrl: this.driveWebUrl(d), root: tree(this.items.get(d.rootId)) };
        }),
      })),
    };
  }
}
