# cmake/BuildSettings.cmake in a small project of its own: a build folder switched between the
# test endpoints and the real ones holds exactly the endpoints of its last configuration, the
# test update key included, and keeps a value given with -D in the real configuration.
import base64
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SETTINGS = os.path.join(ROOT, "cmake", "BuildSettings.cmake")
TEST_KEY = os.path.join(ROOT, "tests", "fakes", "keys", "test.pub")

REAL = {
    "BRIVANTA_GRAPH_V1_ROOT": "https://graph.microsoft.com/v1.0",
    "BRIVANTA_GRAPH_BETA_ROOT": "https://graph.microsoft.com/beta",
    "BRIVANTA_IDENTITY_HOST": "login.microsoftonline.com",
    "BRIVANTA_IDENTITY_SCHEME": "https",
    "BRIVANTA_MAKER_SERVICE": "https://api.brivanta.com.br",
    "BRIVANTA_UPDATE_FEED": "https://brivanta.com.br/latest.json",
    "BRIVANTA_HTTP_ALLOWED_ORIGINS": "",
    "BRIVANTA_CSP_TEST_SOURCES": "",
    "BRIVANTA_UPDATE_PUBKEY": "",
}
FAKE = {
    "BRIVANTA_GRAPH_V1_ROOT": "http://localhost:17801/v1.0",
    "BRIVANTA_GRAPH_BETA_ROOT": "http://localhost:17801/beta",
    "BRIVANTA_IDENTITY_HOST": "localhost:17801",
    "BRIVANTA_IDENTITY_SCHEME": "http",
    "BRIVANTA_MAKER_SERVICE": "http://localhost:17801",
    "BRIVANTA_UPDATE_FEED": "http://localhost:17801/latest.json",
    "BRIVANTA_HTTP_ALLOWED_ORIGINS": "http://localhost:17801;http://127.0.0.1:17802",
    "BRIVANTA_CSP_TEST_SOURCES": "http://localhost:17801 http://127.0.0.1:17802",
}


class EndpointSettings(unittest.TestCase):
    def setUp(self):
        self.source = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.source)
        self.build = os.path.join(self.source, "build")
        with open(os.path.join(self.source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(f'cmake_minimum_required(VERSION 3.25)\nproject(settings NONE)\ninclude("{SETTINGS}")\n')

    def configure(self, *definitions):
        result = subprocess.run(
            ["cmake", "-S", self.source, "-B", self.build, *definitions], capture_output=True, text=True
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        cache = {}
        with open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("BRIVANTA_") and ":" in line and "=" in line:
                    name, value = line.rstrip("\n").split("=", 1)
                    cache[name.split(":", 1)[0]] = value
        return cache

    def assertSettings(self, cache, expected):
        self.assertEqual({name: cache.get(name) for name in expected}, expected)

    def test_each_configuration_holds_its_own_endpoints_after_a_switch(self):
        with open(TEST_KEY, "rb") as f:
            test_key = base64.b64encode(f.read()).decode()
        fake = dict(FAKE, BRIVANTA_UPDATE_PUBKEY=test_key)
        # (what is configured, what the cache then holds): test → real → test → real.
        for definition, expected in [("ON", fake), ("OFF", REAL), ("ON", fake), ("OFF", REAL)]:
            with self.subTest(test_endpoints=definition):
                self.assertSettings(self.configure(f"-DBRIVANTA_TEST_ENDPOINTS={definition}"), expected)

    def test_a_value_given_for_the_real_configuration_is_kept(self):
        feed = "https://updates.example.org/latest.json"
        self.configure("-DBRIVANTA_TEST_ENDPOINTS=ON")
        cache = self.configure("-DBRIVANTA_TEST_ENDPOINTS=OFF", f"-DBRIVANTA_UPDATE_FEED={feed}")
        self.assertSettings(cache, dict(REAL, BRIVANTA_UPDATE_FEED=feed))
        self.assertSettings(self.configure(), dict(REAL, BRIVANTA_UPDATE_FEED=feed))


if __name__ == "__main__":
    unittest.main()
