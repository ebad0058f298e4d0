# scripts/check_layering against small trees of its own: a tree that keeps the rules passes, and
# each kind of breach fails with the offending file named.
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check_layering")

# A tree that keeps every rule: a seam with its Linux implementation, a shell file using the seam,
# a file of src/platform/ and a test that each include an implementation.
CLEAN = {
    "src/support/text.h": "#pragma once\n",
    "src/platform/window_host.h": '#pragma once\n#include "support/text.h"\n',
    "src/platform/linux/glib_ptr.h": "#pragma once\n#include <glib.h>\n",
    "src/platform/linux/window_host_gtk.cpp": '#include <gtk/gtk.h>\n#include "platform/linux/glib_ptr.h"\n',
    "src/platform/windows_model/registry.h": "#pragma once\n",
    "src/platform/window_host.cpp": '#include "platform/linux/glib_ptr.h"\n#include "platform/windows_model/registry.h"\n',
    "src/shell/app.cpp": '#include "platform/window_host.h"\n#include "support/text.h"\n',
    "tests/platform/window_host_gtk_test.cpp": '#include "platform/linux/glib_ptr.h"\n',
    "tests/shell/app_test.cpp": '#include "platform/windows_model/registry.h"\n',
}


class CheckLayering(unittest.TestCase):
    def check(self, changes):
        """Runs the check over CLEAN with `changes` (path: text) added or replaced."""
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        for path, text in {**CLEAN, **changes}.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        return subprocess.run(["bash", SCRIPT, tree], capture_output=True, text=True)

    def test_a_tree_that_keeps_the_rules_passes(self):
        result = self.check({})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("layering: ok", result.stdout)

    def test_breaches_fail_and_name_the_file(self):
        cases = {
            "a platform implementation included from the shell": (
                "src/shell/window.cpp",
                '#include "platform/linux/glib_ptr.h"\n',
                "only src/platform/ may include platform/linux/",
            ),
            "a Windows model included from a header of another subsystem": (
                "src/webdav/mount.h",
                '#pragma once\n#  include <platform/windows_model/registry.h>\n',
                "only src/platform/ may include platform/linux/ or platform/windows_model/",
            ),
            "GTK outside src/platform/linux/": (
                "src/shell/tray.cpp",
                "#include <gtk/gtk.h>\n",
                "only src/platform/linux/ may include GTK",
            ),
            "a lower folder including a higher one": (
                "src/support/log.cpp",
                '#include "shell/app.h"\n',
                "includes shell/, but support/ may include only",
            ),
            "a folder without a place in the layering": (
                "src/extras/x.cpp",
                '#include "support/text.h"\n',
                "has no place in the folder layering",
            ),
            "a lower folder reaching a higher one through ../": (
                "src/support/log.cpp",
                '#include "../webdav/server.h"\n',
                'not through "../"',
            ),
            "a ../ further into the path": (
                "src/net/client.h",
                '#pragma once\n# include "net/../shell/app.h"\n',
                'not through "../"',
            ),
            "a Linux file not named after a seam": (
                "src/platform/linux/helpers_gtk.cpp",
                "#include <gtk/gtk.h>\n",
                "is not named after a seam",
            ),
        }
        for name, (path, text, said) in cases.items():
            with self.subTest(name):
                result = self.check({path: text})
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(said, result.stderr)
                # The file, or for a folder out of the layering the folder.
                named = os.path.dirname(path) + "/" if "no place" in said else path
                self.assertIn(named, result.stderr)
                self.assertNotIn("layering: ok", result.stdout)


if __name__ == "__main__":
    unittest.main()
