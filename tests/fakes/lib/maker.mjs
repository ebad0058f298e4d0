// The maker's web service: the user's app data (favourites, navigation
// state), identified by the Graph access token sent as bearer token.

import { bearerOf } from './identity.mjs';
import { json, text } from './http.mjs';

// The logo picture of the maker's web site, for pages built against the fake services.
export const LOGO_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">' +
  '<rect width="64" height="64" rx="14" fill="#2563eb"/>' +
  '<text x="32" y="44" fill="#ffffff" font-family="sans-serif" font-size="34" font-weight="700" text-anchor="middle">B</text>' +
  '</svg>';

function denied(fake, headers) {
  const verdict = fake.tokens.checkAccess(bearerOf(headers));
  if (verdict === 'ok') return null;
  return json(401, { error: { code: 'Unauthorized', message: verdict === 'empty' ? 'Missing bearer token.' : 'The bearer token is not valid or has expired.' } }, { 'www-authenticate': 'Bearer' });
}

function getUserData(ctx) {
  return denied(ctx.fake, ctx.headers) || json(200, ctx.fake.tenant.makerData);
}

function saveUserData(ctx) {
  const { fake } = ctx;
  const refused = denied(fake, ctx.headers);
  if (refused) return refused;
  let body;
  try {
    body = JSON.parse(ctx.body.toString('utf8'));
  } catch {
    return json(400, { error: { code: 'BadRequest', message: 'The body must be a JSON object.' } });
  }
  if (!body || typeof body !== 'object' || Array.isArray(body)) return json(400, { error: { code: 'BadRequest', message: 'The body must be a JSON object.' } });
  fake.makerSaves.push(body);
  const current = fake.tenant.makerData && typeof fake.tenant.makerData === 'object' && !Array.isArray(fake.tenant.makerData) ? fake.tenant.makerData : {};
  fake.tenant.makerData = { ...current, ...body, updated_at: new Date().toISOString() };
  return json(200, { success: true });
}

export function registerMaker(router) {
  router.add('api', 'GET', /^\/api\/get-user-data-app$/, getUserData);
  router.add('api', 'POST', /^\/api\/save-user-data-app$/, saveUserData);
  router.add('api', 'GET', /^\/logo\.svg$/, () => text(200, LOGO_SVG, 'image/svg+xml', { 'cache-control': 'max-age=3600' }));
}
