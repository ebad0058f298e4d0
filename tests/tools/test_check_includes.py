# scripts/check_includes against a small build folder of its own: a file that compiles only
# because the precompiled header forces an include in fails the check and is named; a file with
# its own includes passes; a file compiled without the header is not looked at.
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check_includes")


class CheckIncludes(unittest.TestCase):
    def build_folder(self, sources):
        """A folder with a compile_commands.json compiling `sources` (name: (text, with header))."""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        header = os.path.join(folder, "cmake_pch.hxx")
        with open(header, "w", encoding="utf-8") as f:
            f.write("#include <vector>\n")
        entries = []
        for name, (text, with_header) in sources.items():
            path = os.path.join(folder, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            args = ["c++", "-std=c++20"] + (["-include", header] if with_header else [])
            entries.append({"directory": folder, "file": path, "arguments": args + ["-c", path, "-o", path + ".o"]})
        with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump(entries, f)
        return folder

    def check(self, folder):
        return subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)

    def test_a_file_that_needs_the_header_is_named(self):
        lacking = "std::vector<int> numbers;\n"
        whole = "#include <vector>\nstd::vector<int> numbers;\n"
        folder = self.build_folder(
            {"lacking.cpp": (lacking, True), "whole.cpp": (whole, True), "plain.cpp": (lacking, False)}
        )
        result = self.check(folder)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("lacking.cpp does not compile with its own includes", result.stdout)
        self.assertNotIn("whole.cpp does not", result.stdout)
        self.assertNotIn("plain.cpp", result.stdout)

    def test_files_with_their_own_includes_pass(self):
        whole = "#include <vector>\nstd::vector<int> numbers;\n"
        result = self.check(self.build_folder({"whole.cpp": (whole, True)}))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("1 files compile with their own includes", result.stdout)

    def test_a_folder_without_compile_commands_is_an_error(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        result = self.check(folder)
        self.assertEqual(result.returncode, 2)
        self.assertIn("configure the build first", result.stderr)


if __name__ == "__main__":
    unittest.main()
