"""bindings/dotnet/generate.py: the C# it writes for each kind of parameter,
and its check against a header that has moved on."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "bindings", "dotnet"))

import generate  # noqa: E402

HEADER = os.path.join(ROOT, "include", "rk7153.h")
EXTRA = "\nRK7153_API int RK7153_CALL rk7153_NewThing(int instrHandle, int *count);\n"


class Declarations(unittest.TestCase):
    def test_parameter_types(self):
        cases = [
            ("int instrHandle, double value", "int instrHandle, double value"),
            ("int *mode, double *value", "out int mode, out double value"),
            ("const char *command", "[MarshalAs(UnmanagedType.LPStr)] string command"),
            ("char *answer", "[Out] byte[] answer"),
            ("int lock", "int @lock"),
            ("void", ""),
        ]
        for c_params, cs_params in cases:
            with self.subTest(c_params):
                text = generate.generate("RK7153_API int RK7153_CALL rk7153_F(%s);\n" % c_params)
                self.assertIn('EntryPoint = "rk7153_F", CallingConvention = CallingConvention.Winapi', text)
                self.assertIn("public static extern int rk7153_F(%s);" % cs_params, text)

    def test_unsupported_type_is_refused(self):
        with self.assertRaises(SystemExit):
            generate.generate("RK7153_API int RK7153_CALL rk7153_F(float x);\n")

    def test_every_function_of_the_header(self):
        with open(HEADER, encoding="utf-8") as f:
            text = generate.generate(f.read())
        self.assertIn('public const string Library = "rk7153";', text)
        self.assertIn("rk7153_last_error([Out] byte[] text, int size);", text)
        self.assertIn("rk7153_set_setting([MarshalAs(UnmanagedType.LPStr)] string name,", text)


class Check(unittest.TestCase):
    def run_check(self, header_text, out):
        with tempfile.TemporaryDirectory() as tmp:
            header = os.path.join(tmp, "rk7153.h")
            with open(header, "w", encoding="utf-8") as f:
                f.write(header_text)
            return subprocess.run(
                [sys.executable, os.path.join(ROOT, "bindings", "dotnet", "generate.py"), "--check",
                 "--header", header, "--out", out],
                capture_output=True, text=True)

    def test_a_new_function_makes_the_committed_file_stale(self):
        with open(HEADER, encoding="utf-8") as f:
            header = f.read()
        committed = os.path.join(ROOT, "bindings", "dotnet", "Generated.cs")
        self.assertEqual(self.run_check(header, committed).returncode, 0)
        moved_on = header.replace("#ifdef __cplusplus\n}", EXTRA + "#ifdef __cplusplus\n}")
        result = self.run_check(moved_on, committed)
        self.assertEqual(result.returncode, 1)
        self.assertIn("rk7153_NewThing", result.stderr)
        self.assertIn("out of date", result.stderr)


if __name__ == "__main__":
    unittest.main()
