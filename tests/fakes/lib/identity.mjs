// The identity platform's v2.0 endpoints: authorize (signs the fixture user
// in at once and redirects), token (authorization_code with PKCE, and
// refresh_token), plus the discovery documents a browser library asks for.

import { createHash, randomUUID } from 'node:crypto';
import { graphError, html, json, redirect } from './http.mjs';
import { randomToken } from './ids.mjs';

const CODE_LIFETIME_MS = 10 * 60 * 1000;
const GRAPH_APP_ID = '00000003-0000-0000-c000-000000000000';

function b64json(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

function fakeJwt(payload) {
  return `${b64json({ typ: 'JWT', alg: 'RS256', kid: 'fake-services-key' })}.${b64json(payload)}.${randomToken(32)}`;
}

function aadTimestamp() {
  return new Date().toISOString().replace('T', ' ').replace(/\.\d+Z$/, 'Z');
}

const NO_STORE = { 'cache-control': 'no-store, no-cache', pragma: 'no-cache' };

// The token endpoint's error body.
export function aadError(fake, status, error, code, message) {
  const trace = randomUUID();
  const correlation = randomUUID();
  const ts = aadTimestamp();
  return json(status, {
    error,
    error_description: `AADSTS${code}: ${message} Trace ID: ${trace} Correlation ID: ${correlation} Timestamp: ${ts}`,
    error_codes: [code],
    timestamp: ts,
    trace_id: trace,
    correlation_id: correlation,
    error_uri: `${fake.apiBase}/error?code=${code}`,
  }, NO_STORE);
}

// The sign-in page's error page, shown when the request cannot be sent back.
function errorPage(code, message) {
  return html(400, `<!DOCTYPE html><html><head><title>Sign in to your account</title></head><body><h1>Sorry, but we're having trouble signing you in.</h1><p id="error">AADSTS${code}: ${message}</p></body></html>`);
}

const missing = (name) => `The request body must contain the following parameter: '${name}'.`;

export class TokenStore {
  constructor(staticTokens) {
    this.staticTokens = new Set(staticTokens);
    this.access = new Map();
    this.refresh = new Map();
    this.codes = new Map();
  }

  issueAccess(fake, { scope = '', clientId = null, lifetime }) {
    const t = fake.tenant;
    const now = Math.floor(Date.now() / 1000);
    const seconds = lifetime ?? fake.settings.accessTokenLifetime;
    const token = fakeJwt({
      aud: GRAPH_APP_ID,
      iss: `https://sts.windows.net/${t.tenantId}/`,
      iat: now,
      nbf: now,
      exp: now + seconds,
      appid: clientId,
      name: t.user.displayName,
      oid: t.user.id,
      scp: scope.split(' ').filter((s) => !['openid', 'profile', 'offline_access', 'email'].includes(s)).join(' '),
      tid: t.tenantId,
      upn: t.user.userPrincipalName,
      unique_name: t.user.userPrincipalName,
      ver: '1.0',
      uti: randomToken(16),
    });
    this.access.set(token, { expiresAt: Date.now() + seconds * 1000, scope, clientId });
    return { token, expiresIn: seconds };
  }

  issueRefresh(clientId, scope) {
    const token = `1.A${randomToken(96)}`;
    this.refresh.set(token, { clientId, scope, state: 'valid' });
    return token;
  }

  // 'ok', 'empty', 'invalid' or 'expired'.
  checkAccess(token) {
    if (!token) return 'empty';
    if (this.staticTokens.has(token)) return 'ok';
    const rec = this.access.get(token);
    if (!rec || rec.revoked) return 'invalid';
    if (Date.now() >= rec.expiresAt) return 'expired';
    return 'ok';
  }

  revoke({ access = true, refresh = true } = {}) {
    if (access) for (const rec of this.access.values()) rec.revoked = true;
    if (refresh) for (const rec of this.refresh.values()) if (rec.state === 'valid') rec.state = 'revoked';
  }
}

export function bearerOf(headers) {
  const h = headers.authorization;
  if (!h) return '';
  const m = /^Bearer\s+(.*)$/i.exec(h);
  return m ? m[1].trim() : '';
}

// Graph's answer to a missing or bad bearer token, or null when it is good.
export function checkGraphBearer(fake, headers) {
  const verdict = fake.tokens.checkAccess(bearerOf(headers));
  if (verdict === 'ok') return null;
  const www = { 'www-authenticate': `Bearer realm="", authorization_uri="${fake.apiBase}/common/oauth2/authorize", client_id="${GRAPH_APP_ID}"` };
  const message = {
    empty: 'Access token is empty.',
    invalid: 'Access token validation failure. Invalid audience.',
    expired: 'Lifetime validation failed, the token is expired.',
  }[verdict];
  return graphError(401, 'InvalidAuthenticationToken', message, www);
}

function clientFor(fake, clientId) {
  const list = fake.tenant.clients;
  if (!list) return { id: clientId };
  return list.find((c) => c.id === clientId) || null;
}

function isLoopback(url) {
  return url.protocol === 'http:' && (url.hostname === 'localhost' || url.hostname === '127.0.0.1' || url.hostname === '[::1]');
}

// Registered loopback addresses match any port, as on the real platform.
function redirectAllowed(client, uri) {
  if (!client.redirectUris) return true;
  return client.redirectUris.some((registered) => {
    if (registered === uri.href || registered === uri.href.replace(/\/$/, '')) return true;
    let reg;
    try {
      reg = new URL(registered);
    } catch {
      return false;
    }
    if (!isLoopback(reg) || !isLoopback(uri)) return false;
    return reg.hostname === uri.hostname && reg.pathname.replace(/\/$/, '') === uri.pathname.replace(/\/$/, '');
  });
}

function sendBack(uri, mode, params) {
  const search = new URLSearchParams(params);
  if (mode === 'form_post') {
    const fields = [...search].map(([k, v]) => `<input type="hidden" name="${k}" value="${v.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;')}"/>`).join('');
    return html(200, `<!DOCTYPE html><html><body onload="document.forms[0].submit()"><form method="POST" action="${uri.href.replace(/"/g, '&quot;')}">${fields}</form></body></html>`);
  }
  const target = new URL(uri.href);
  if (mode === 'fragment') target.hash = search.toString();
  else for (const [k, v] of search) target.searchParams.append(k, v);
  return redirect(target.href, 302, NO_STORE);
}

function authorize(ctx) {
  const { fake, query: q } = ctx;
  const clientId = q.get('client_id');
  if (!clientId) return errorPage(900144, missing('client_id'));
  const client = clientFor(fake, clientId);
  if (!client) return errorPage(700016, `Application with identifier '${clientId}' was not found in the directory '${fake.tenant.tenantName}'.`);
  const redirectUri = q.get('redirect_uri');
  if (!redirectUri) return errorPage(900144, missing('redirect_uri'));
  let uri;
  try {
    uri = new URL(redirectUri);
  } catch {
    return errorPage(90102, "'redirect_uri' value must be a valid absolute URI.");
  }
  if (!redirectAllowed(client, uri)) {
    return errorPage(50011, `The redirect URI '${redirectUri}' specified in the request does not match the redirect URIs configured for the application '${clientId}'.`);
  }
  const mode = q.get('response_mode') || 'query';
  const state = q.get('state');
  const fail = (error, description) => sendBack(uri, mode, { error, error_description: description, ...(state !== null ? { state } : {}) });

  if (q.get('response_type') !== 'code') return fail('unsupported_response_type', `AADSTS700054: response_type '${q.get('response_type') || ''}' is not enabled for the application.`);
  const scope = q.get('scope');
  if (!scope) return fail('invalid_request', `AADSTS900144: ${missing('scope')}`);
  const challenge = q.get('code_challenge');
  const method = q.get('code_challenge_method') || (challenge ? 'plain' : null);
  if (challenge && method !== 'S256' && method !== 'plain') return fail('invalid_request', 'AADSTS9002313: Invalid request. Request is malformed or invalid.');
  if (!challenge && client.type === 'spa') return fail('invalid_request', 'AADSTS9002325: Proof Key for Code Exchange is required for cross-origin authorization code redemption.');
  const outcome = fake.settings.authorizeOutcome;
  if (outcome && outcome.error) return fail(outcome.error, outcome.error_description ?? '');

  const code = `0.A${randomToken(120)}`;
  fake.tokens.codes.set(code, {
    clientId,
    redirectUri,
    challenge,
    method,
    scope,
    nonce: q.get('nonce'),
    expiresAt: Date.now() + CODE_LIFETIME_MS,
    used: false,
  });
  const reply = sendBack(uri, mode, { code, ...(state !== null ? { state } : {}), session_state: randomUUID() });
  const image = fake.settings.authorizeSubresource;
  if (!image || reply.status !== 302) return reply;
  // A sign-in page first, holding an image from `image`; it goes on once the image loaded or failed.
  const next = JSON.stringify(reply.headers.location).replace(/</g, '\\u003c');
  const source = image.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  return html(200, `<!DOCTYPE html><html><body><img src="${source}" onload="go()" onerror="go()"><script>function go() { location.href = ${next}; }</script></body></html>`, NO_STORE);
}

function idToken(fake, clientId, nonce) {
  const t = fake.tenant;
  const now = Math.floor(Date.now() / 1000);
  return fakeJwt({
    aud: clientId,
    iss: `${fake.apiBase}/${t.tenantId}/v2.0`,
    iat: now,
    nbf: now,
    exp: now + 3600,
    name: t.user.displayName,
    ...(nonce ? { nonce } : {}),
    oid: t.user.id,
    preferred_username: t.user.userPrincipalName,
    sub: createHash('sha256').update(`${clientId}:${t.user.id}`).digest('base64url').slice(0, 43),
    tid: t.tenantId,
    ver: '2.0',
  });
}

function tokenReply(fake, { clientId, scope, nonce, refreshToken }) {
  const scopes = scope.split(/\s+/).filter(Boolean);
  const access = fake.tokens.issueAccess(fake, { scope, clientId });
  const body = {
    token_type: 'Bearer',
    scope: scopes.join(' '),
    expires_in: access.expiresIn,
    ext_expires_in: access.expiresIn,
    access_token: access.token,
  };
  if (refreshToken) body.refresh_token = refreshToken;
  if (scopes.includes('openid')) body.id_token = idToken(fake, clientId, nonce);
  return json(200, body, NO_STORE);
}

function verifierMatches(rec, verifier) {
  if (rec.method === 'S256') return createHash('sha256').update(verifier, 'ascii').digest('base64url') === rec.challenge;
  return verifier === rec.challenge;
}

function redeemCode(ctx, form, client) {
  const { fake } = ctx;
  const code = form.get('code');
  if (!code) return aadError(fake, 400, 'invalid_request', 900144, missing('code'));
  const rec = fake.tokens.codes.get(code);
  if (!rec) return aadError(fake, 400, 'invalid_grant', 70000, "The provided value for the 'code' parameter is not valid.");
  if (rec.used) return aadError(fake, 400, 'invalid_grant', 54005, 'OAuth2 Authorization code was already redeemed, please retry with a new valid code or use an existing refresh token.');
  // A code is spent by any redemption attempt, successful or not.
  rec.used = true;
  if (Date.now() >= rec.expiresAt) return aadError(fake, 400, 'invalid_grant', 70008, 'The provided authorization code or refresh token has expired due to inactivity. Send a new interactive authorization request for this user and resource.');
  if (rec.clientId !== client.id) return aadError(fake, 400, 'invalid_grant', 70000, "The provided value for the 'code' parameter is not valid. The code was issued to a different client.");
  const redirectUri = form.get('redirect_uri');
  if (!redirectUri) return aadError(fake, 400, 'invalid_request', 900144, missing('redirect_uri'));
  if (redirectUri !== rec.redirectUri) {
    return aadError(fake, 400, 'invalid_grant', 500112, `The reply address '${redirectUri}' does not match the reply address '${rec.redirectUri}' provided when requesting Authorization code.`);
  }
  if (rec.challenge) {
    const verifier = form.get('code_verifier');
    if (!verifier) return aadError(fake, 400, 'invalid_request', 900144, missing('code_verifier'));
    if (!verifierMatches(rec, verifier)) return aadError(fake, 400, 'invalid_grant', 501481, 'The Code_Verifier does not match the code_challenge supplied in the authorization request.');
  }
  const offline = rec.scope.split(/\s+/).includes('offline_access');
  return tokenReply(fake, {
    clientId: client.id,
    scope: rec.scope,
    nonce: rec.nonce,
    refreshToken: offline ? fake.tokens.issueRefresh(client.id, rec.scope) : null,
  });
}

function redeemRefresh(ctx, form, client) {
  const { fake } = ctx;
  const token = form.get('refresh_token');
  if (!token) return aadError(fake, 400, 'invalid_request', 900144, missing('refresh_token'));
  const rec = fake.tokens.refresh.get(token);
  if (!rec || rec.state === 'rotated') {
    return aadError(fake, 400, 'invalid_grant', 70008, 'The provided authorization code or refresh token has expired due to inactivity. Send a new interactive authorization request for this user and resource.');
  }
  if (rec.state === 'revoked') {
    return aadError(fake, 400, 'invalid_grant', 50173, 'The provided grant has expired due to it being revoked, a fresh auth token is needed. The user might have changed or reset their password.');
  }
  if (rec.clientId !== client.id) return aadError(fake, 400, 'invalid_grant', 70000, 'The provided grant is invalid or malformed.');
  const scope = form.get('scope') || rec.scope;
  let refreshToken = null;
  const mode = fake.settings.refreshTokenMode;
  if (mode === 'rotate') {
    rec.state = 'rotated';
    refreshToken = fake.tokens.issueRefresh(client.id, scope);
  } else if (mode === 'same') {
    refreshToken = token;
  }
  return tokenReply(fake, { clientId: client.id, scope, nonce: null, refreshToken });
}

function token(ctx) {
  const { fake } = ctx;
  const type = ctx.headers['content-type'] || '';
  const form = type.toLowerCase().includes('application/x-www-form-urlencoded') ? new URLSearchParams(ctx.body.toString('utf8')) : new URLSearchParams();
  const clientId = form.get('client_id');
  if (!clientId) return aadError(fake, 400, 'invalid_request', 900144, missing('client_id'));
  const client = clientFor(fake, clientId);
  if (!client) return aadError(fake, 400, 'unauthorized_client', 700016, `Application with identifier '${clientId}' was not found in the directory '${fake.tenant.tenantName}'.`);
  const origin = ctx.headers.origin;
  if (client.type === 'spa' && !origin) {
    return aadError(fake, 400, 'invalid_request', 9002327, "Tokens issued for the 'Single-Page Application' client-type may only be redeemed via cross-origin requests.");
  }
  if (client.type && client.type !== 'spa' && origin) {
    return aadError(fake, 400, 'invalid_request', 9002326, "Cross-origin token redemption is permitted only for the 'Single-Page Application' client-type.");
  }
  if (form.has('client_secret') || form.has('client_assertion')) {
    return aadError(fake, 401, 'invalid_client', 700025, "Client is public so neither 'client_assertion' nor 'client_secret' should be presented.");
  }
  const grant = form.get('grant_type');
  if (!grant) return aadError(fake, 400, 'invalid_request', 900144, missing('grant_type'));
  if (grant === 'authorization_code') return redeemCode(ctx, form, client);
  if (grant === 'refresh_token') return redeemRefresh(ctx, form, client);
  return aadError(fake, 400, 'unsupported_grant_type', 70003, `The app requested an unsupported grant type '${grant}'.`);
}

function openidConfiguration(ctx, m) {
  const { fake } = ctx;
  const tenant = m[1];
  const base = `${fake.apiBase}/${tenant}`;
  const issuerTenant = ['common', 'organizations', 'consumers'].includes(tenant) ? '{tenantid}' : fake.tenant.tenantId;
  return json(200, {
    token_endpoint: `${base}/oauth2/v2.0/token`,
    token_endpoint_auth_methods_supported: ['client_secret_post', 'private_key_jwt', 'client_secret_basic'],
    jwks_uri: `${base}/discovery/v2.0/keys`,
    response_modes_supported: ['query', 'fragment', 'form_post'],
    subject_types_supported: ['pairwise'],
    id_token_signing_alg_values_supported: ['RS256'],
    response_types_supported: ['code', 'id_token', 'code id_token', 'id_token token'],
    scopes_supported: ['openid', 'profile', 'email', 'offline_access'],
    issuer: `${fake.apiBase}/${issuerTenant}/v2.0`,
    request_uri_parameter_supported: false,
    authorization_endpoint: `${base}/oauth2/v2.0/authorize`,
    end_session_endpoint: `${base}/oauth2/v2.0/logout`,
    http_logout_supported: true,
    frontchannel_logout_supported: true,
    claims_supported: ['sub', 'iss', 'aud', 'exp', 'iat', 'nonce', 'preferred_username', 'name', 'tid', 'ver', 'oid'],
    tenant_region_scope: null,
    cloud_instance_name: 'microsoftonline.com',
    msgraph_host: new URL(fake.apiBase).host,
  });
}

function instanceDiscovery(ctx) {
  const { fake } = ctx;
  let tenant = 'common';
  try {
    const endpoint = new URL(ctx.query.get('authorization_endpoint') || '');
    tenant = endpoint.pathname.split('/').filter(Boolean)[0] || 'common';
  } catch {
    // no endpoint given: the common tenant
  }
  const host = new URL(fake.apiBase).host;
  return json(200, {
    tenant_discovery_endpoint: `${fake.apiBase}/${tenant}/v2.0/.well-known/openid-configuration`,
    'api-version': '1.1',
    metadata: [{ preferred_network: host, preferred_cache: host, aliases: [host] }],
  });
}

function logout(ctx) {
  const target = ctx.query.get('post_logout_redirect_uri');
  if (target) return redirect(target);
  return html(200, '<!DOCTYPE html><html><body><p>You signed out of your account.</p></body></html>');
}

export function registerIdentity(router) {
  router.add('api', 'GET', /^\/([^/]+)\/oauth2\/v2\.0\/authorize$/, authorize);
  router.add('api', 'POST', /^\/([^/]+)\/oauth2\/v2\.0\/token$/, token);
  router.add('api', 'GET', /^\/([^/]+)\/oauth2\/v2\.0\/logout$/, logout);
  router.add('api', 'GET', /^\/([^/]+)\/v2\.0\/\.well-known\/openid-configuration$/, openidConfiguration);
  router.add('api', 'GET', /^\/([^/]+)\/discovery\/v2\.0\/keys$/, () => json(200, { keys: [] }));
  router.add('api', 'GET', /^\/common\/discovery\/instance$/, instanceDiscovery);
}
