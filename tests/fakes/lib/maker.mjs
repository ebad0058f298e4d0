// The maker's web service: the user's app data (favourites, navigation
// state), identified by the Graph access token sent as bearer token.

import { bearerOf } from './identity.mjs';
import { json } from './http.mjs';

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
}
