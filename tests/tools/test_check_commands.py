# scripts/check_commands against a small table and map of its own: agreeing sides pass; a command
# or an argument key on one side only, or a key required on one side and optional on the other,
# fails with the command's name and what differs.
import json
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check_commands")

# The page's side: aliases and intersections as the real map has them.
MAP = """
export type NoArgs = Record<string, never>;
type OnWindow = { label?: string };
interface Command<A, R> { args: A; result: R; }
export interface HostCommands {
  health_check: Command<NoArgs, string>;
  list_items: Command<{ libraryId: string; folderId?: string | null }, string[]>;
  %s
}
"""
TABLE = [
    {"name": "health_check", "args": []},
    {"name": "list_items", "args": [{"key": "libraryId", "required": True}, {"key": "folderId", "required": False}]},
]


class CheckCommands(unittest.TestCase):
    def check(self, table, extra_page=""):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "table.json"), "w", encoding="utf-8") as f:
            json.dump(table, f)
        with open(os.path.join(folder, "commands.ts"), "w", encoding="utf-8") as f:
            f.write(MAP % extra_page)
        return subprocess.run(
            ["node", SCRIPT, "--table", os.path.join(folder, "table.json"), "--commands", os.path.join(folder, "commands.ts")],
            capture_output=True,
            text=True,
        )

    def test_agreeing_sides_pass(self):
        table = TABLE + [{"name": "window_op", "args": [{"key": "label", "required": False}]}]
        result = self.check(table, "window_op: Command<OnWindow, null>;")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_difference_is_named(self):
        # One command for each kind of difference, all checked in one run: (the page's entry, the
        # table's row, what the check says of it). None: that side has no such command.
        optional_text = "Command<{ a?: string | null }, null>;"
        cases = [
            (None, [], "only_in_table: in the host's table, not in the page's map"),
            ("Command<NoArgs, null>;", None, "only_in_map: in the page's map, not in the host's table"),
            ("Command<NoArgs, null>;", [("a", False)], "key_only_in_table: a only in the host's table"),
            (optional_text, [], "key_only_in_map: a only in the page's map"),
            (optional_text, [("a", True)], "required_by_host: a required by the host, optional in the page"),
            ("Command<{ a: string }, null>;", [("a", False)],
             "required_by_page: a optional in the host, required by the page"),
            ("Command<OnWindow & { x: number }, null>;", [("label", False)],
             "intersection: x only in the page's map"),
        ]
        table, page = list(TABLE), []
        for (entry, row, expected) in cases:
            name = expected.split(":")[0]
            if entry is not None:
                page.append(f"{name}: {entry}")
            if row is not None:
                table.append({"name": name, "args": [{"key": k, "required": r} for k, r in row]})
        result = self.check(table, "\n".join(page))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        said = {line.strip() for line in result.stdout.splitlines()[1:]}
        self.assertEqual(said, {expected for _, _, expected in cases})

if __name__ == "__main__":
    unittest.main()
