"""The README's two set-up commands: the play command installs and builds only what the game
needs, the test command installs everything, and both configure a build directory alike.
Each runs for real, but with apt-get, dpkg and dpkg-query in front on PATH, which record
what they are asked and install nothing."""

import os
import stat
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Records each call's arguments, one call a line; dpkg-query finds nothing installed and dpkg
# knows no foreign architecture, so every package is asked for.
SHIMS = {
    "apt-get": 'echo "$*" >>"$SHIM_LOG/apt-get"',
    "dpkg": 'echo "$*" >>"$SHIM_LOG/dpkg"',
    "dpkg-query": "exit 1",
    "sudo": 'exec "$@"',
}

# What the game needs to build.
GAME = {"g++", "cmake", "liballegro4-dev", "libfreetype-dev", "fonts-dejavu-core", "libhwy-dev"}
# What only the tests, the benchmark, the fuzzing and the source checks need.
TEST_TOOLS = {
    "googletest", "libgtest-dev", "libbenchmark-dev", "clang", "libclang-rt-14-dev",
    "clang-format", "xvfb", "xdotool", "python3-xlib", "strace", "g++-aarch64-linux-gnu",
    "qemu-user-static", "libhwy-dev:arm64", "libgtest-dev:arm64",
}
# What building the game leaves beside it, and what only the tests' build makes.
GAME_FILES = {"kelvorn", "rezuzavi.ttf"}
TEST_FILES = {"unit_tests", "filter_tests", "kelvorn_bench", "shims", "tests", "bench"}


class SetupCommands(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.bin = os.path.join(self.tmp.name, "bin")
        self.log = os.path.join(self.tmp.name, "log")
        os.mkdir(self.bin)
        os.mkdir(self.log)
        for name, body in SHIMS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, stat.S_IRWXU)

    def run_script(self, *command, **env):
        environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        environment.update(PATH=self.bin + ":" + os.environ["PATH"], SHIM_LOG=self.log, **env)
        return subprocess.run([os.path.join(ROOT, "scripts", command[0])] + list(command[1:]),
                              env=environment, capture_output=True, text=True, timeout=600)

    def installed(self):
        """The packages of every apt-get install call."""
        path = os.path.join(self.log, "apt-get")
        if not os.path.exists(path):
            return set()
        with open(path) as f:
            calls = [line.split() for line in f]
        return {word for call in calls if "install" in call for word in call
                if not word.startswith("-") and word != "install"}

    def dpkg_calls(self):
        path = os.path.join(self.log, "dpkg")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()

    def test_the_play_command_installs_and_builds_only_the_game(self):
        build = os.path.join(self.tmp.name, "build")
        result = self.run_script("play.sh", BUILD_DIR=build, JOBS="2")
        # Without a display it stops once the game is built.
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("Kelvorn needs an X display", result.stderr)
        asked = self.installed()
        self.assertLessEqual(GAME, asked)
        self.assertEqual(asked & TEST_TOOLS, set())
        self.assertEqual(self.dpkg_calls(), [])
        built = set(os.listdir(build))
        self.assertLessEqual(GAME_FILES, built)
        self.assertEqual(built & TEST_FILES, set())

    def test_the_test_command_installs_everything(self):
        result = self.run_script("install-deps.sh")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertLessEqual(GAME | TEST_TOOLS, self.installed())
        # The arm64 packages need their architecture first.
        self.assertIn("--add-architecture arm64", self.dpkg_calls())

    def test_a_new_build_directory_takes_ninja_and_an_old_one_keeps_its_generator(self):
        def generator(build):
            with open(os.path.join(build, "CMakeCache.txt")) as f:
                return [line.split("=", 1)[1].strip() for line in f
                        if line.startswith("CMAKE_GENERATOR:")][0]
        options = ["-DKELVORN_TESTS=OFF", "-DKELVORN_BENCH=OFF"]
        new = os.path.join(self.tmp.name, "new")
        self.assertEqual(self.run_script("configure.sh", new, *options).returncode, 0)
        self.assertEqual(generator(new), "Ninja")
        # One that an earlier version configured with Make.
        old = os.path.join(self.tmp.name, "old")
        subprocess.run(["cmake", "-S", ROOT, "-B", old, "-G", "Unix Makefiles"] + options,
                       check=True, capture_output=True)
        result = self.run_script("configure.sh", old, *options)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(generator(old), "Unix Makefiles")

    def test_another_word_is_refused(self):
        result = self.run_script("install-deps.sh", "plya")
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)
        self.assertEqual(self.installed(), set())


if __name__ == "__main__":
    unittest.main()
