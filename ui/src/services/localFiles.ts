// The host commands that read dropped local files: a folder's tree and the
// upload of one file into a library folder.
import { invoke, type CommandArgs } from "../host";

/** The folder's tree; fails when the path is no folder. */
export function listLocalFolderTree(folderPath: string): Promise<unknown> {
  return invoke("list_local_folder_tree", { folderPath });
}

/** Uploads one local file; resolves once it is in the library, fails with the host's text. */
export function uploadLocalFile(args: CommandArgs<"upload_file_to_sharepoint">): Promise<unknown> {
  return invoke("upload_file_to_sharepoint", args);
}
