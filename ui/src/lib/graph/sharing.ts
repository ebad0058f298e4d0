// Sharing an item: links, invitations, grants, its permissions, shared addresses and the people to share with.
import { encodeURI as base64UrlOf } from "js-base64";
import { isForbidden } from "../errors";
import { asArray, asRecord, nonBlank, text } from "../json";
import { httpLink } from "../links";
import { quoteForGraph, type GraphCore } from "./core";
import type { PersonEmail, SharedItemRef } from "./records";

export interface ShareLinkOptions {
  type: string;
  scope: string;
  recipients?: readonly string[];
  sendNotification?: boolean;
  expirationDateTime?: string;
}

export interface InviteOptions {
  recipients: readonly string[];
  message?: string;
  requireSignIn?: boolean;
  sendInvitation?: boolean;
  roles?: readonly string[];
}

export interface GrantOptions {
  recipients: readonly string[];
  roles: readonly string[];
}

export interface LinkResult {
  webUrl?: string;
  raw: unknown;
}
/** "u!" and the base64url form of the address's UTF-8 bytes, without padding. */
export function shareIdOf(address: string): string {
  return `u!${base64UrlOf(address)}`;
}

export function sharingRequests(core: GraphCore) {
  const { requestJson } = core;

  async function getItemByShareUrl(address: string): Promise<SharedItemRef> {
    const item = asRecord(
      await requestJson(
        `shares/${shareIdOf(address)}/driveItem?$select=id,name,parentReference,webUrl`,
      ),
    );
    const parent = asRecord(item.parentReference);
    const ref: SharedItemRef = {};
    const itemId = text(item.id);
    if (itemId !== undefined) ref.itemId = itemId;
    const name = text(item.name);
    if (name !== undefined) ref.name = name;
    const driveId = text(parent.driveId);
    if (driveId !== undefined) ref.driveId = driveId;
    const parentPath = text(parent.path);
    if (parentPath !== undefined) ref.parentPath = parentPath;
    return ref;
  }

  async function createShareLink(
    driveId: string,
    itemId: string,
    linkOptions: ShareLinkOptions,
  ): Promise<LinkResult> {
    const recipients = linkOptions.recipients ?? [];
    const body: Record<string, unknown> = { type: linkOptions.type, scope: linkOptions.scope };
    if (recipients.length > 0) body.recipients = recipients.map((email) => ({ email }));
    if (typeof linkOptions.sendNotification === "boolean") {
      body.sendNotification = linkOptions.sendNotification;
    }
    if (linkOptions.expirationDateTime) body.expirationDateTime = linkOptions.expirationDateTime;
    const beta =
      linkOptions.type === "blocksDownload" ||
      recipients.length > 0 ||
      typeof linkOptions.sendNotification === "boolean" ||
      Boolean(linkOptions.expirationDateTime);
    const raw = await requestJson(`drives/${driveId}/items/${itemId}/createLink`, {
      method: "POST",
      body,
      version: beta ? "beta" : "v1",
    });
    const webUrl = httpLink(asRecord(asRecord(raw).link).webUrl);
    return webUrl === undefined ? { raw } : { webUrl, raw };
  }

  async function inviteToItem(
    driveId: string,
    itemId: string,
    inviteOptions: InviteOptions,
  ): Promise<LinkResult> {
    const roles = inviteOptions.roles?.length ? [...inviteOptions.roles] : ["read"];
    const raw = await requestJson(`drives/${driveId}/items/${itemId}/invite`, {
      method: "POST",
      body: {
        recipients: inviteOptions.recipients.map((email) => ({ email })),
        message: inviteOptions.message,
        requireSignIn: inviteOptions.requireSignIn ?? true,
        sendInvitation: inviteOptions.sendInvitation ?? true,
        roles,
      },
    });
    for (const value of asArray(asRecord(raw).value)) {
      const webUrl = httpLink(asRecord(asRecord(value).link).webUrl);
      if (webUrl !== undefined) return { webUrl, raw };
    }
    return { raw };
  }

  async function grantShareLinkAccess(
    linkAddress: string,
    grantOptions: GrantOptions,
  ): Promise<{ raw: unknown }> {
    const raw = await requestJson(`shares/${shareIdOf(linkAddress)}/permission/grant`, {
      method: "POST",
      body: {
        recipients: grantOptions.recipients.map((email) => ({ email })),
        roles: [...grantOptions.roles],
      },
    });
    return { raw };
  }

  async function listItemPermissions(
    driveId: string,
    itemId: string,
  ): Promise<{ value: unknown[]; truncated: boolean }> {
    const reply = asRecord(await requestJson(`drives/${driveId}/items/${itemId}/permissions`));
    return { value: [...asArray(reply.value)], truncated: reply["@odata.nextLink"] !== undefined };
  }

  async function searchPeopleEmails(query: string, limit = 8): Promise<PersonEmail[]> {
    const trimmed = query.trim();
    if (trimmed === "") return [];
    const count = Math.min(25, Math.max(1, Math.trunc(Number.isFinite(limit) ? limit : 8)));
    const found: PersonEmail[] = [];
    const add = (address: unknown, name: unknown) => {
      const clean = typeof address === "string" ? address.trim() : "";
      if (clean === "") return;
      const displayName = text(name);
      found.push(
        displayName === undefined ? { address: clean } : { address: clean, name: displayName },
      );
    };
    try {
      const reply = asRecord(
        await requestJson(`me/people?$search=${encodeURIComponent(`"${trimmed}"`)}&$top=${count}`, {
          headers: { ConsistencyLevel: "eventual" },
        }),
      );
      for (const value of asArray(reply.value)) {
        const person = asRecord(value);
        for (const email of asArray(person.scoredEmailAddresses)) {
          add(asRecord(email).address, person.displayName);
        }
        for (const email of asArray(person.emailAddresses)) {
          add(asRecord(email).address, person.displayName);
        }
        add(person.userPrincipalName, person.displayName);
      }
    } catch (error) {
      if (!isForbidden(error)) throw error;
      const q = quoteForGraph(trimmed);
      const filter = `startswith(mail,'${q}') or startswith(userPrincipalName,'${q}') or startswith(displayName,'${q}')`;
      try {
        const reply = asRecord(
          await requestJson(
            `users?$select=displayName,mail,userPrincipalName&$top=${count}&$filter=${encodeURIComponent(filter)}`,
          ),
        );
        for (const value of asArray(reply.value)) {
          const user = asRecord(value);
          add(nonBlank(user.mail) ?? user.userPrincipalName, user.displayName);
        }
      } catch {
        return [];
      }
    }
    const seen = new Set<string>();
    return found.filter((person) => {
      const key = person.address.toLowerCase();
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  }

  return {
    getItemByShareUrl,
    createShareLink,
    inviteToItem,
    grantShareLinkAccess,
    listItemPermissions,
    searchPeopleEmails,
  };
}
