"""Checks scripts/test-count.py on made-up logs: every case counts once, a
failed test whose failing case is missing from its output (a crash) still
counts as failed, a test that is no GoogleTest program counts as one case
with ctest's verdict, and Windows line ends change nothing."""
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]

CTEST_LOG = """Start testing: Jan 05 04:31 UTC
----------------------------------------------------------
1/4 Testing: passing_test
1/4 Test: passing_test
Output:
----------------------------------------------------------
[ RUN      ] A.One
[       OK ] A.One (0 ms)
[ RUN      ] A.Two
[       OK ] A.Two (12 ms)
[  PASSED  ] 2 tests.
<end of output>
Test Passed.
2/4 Test: failing_test
Output:
----------------------------------------------------------
[       OK ] B.One (0 ms)
[  FAILED  ] B.Two (1 ms)
[  PASSED  ] 1 test.
[  FAILED  ] 1 test, listed below:
[  FAILED  ] B.Two
<end of output>
Test Failed.
3/4 Test: crashing_test
Output:
----------------------------------------------------------
[       OK ] C.One (0 ms)
[ RUN      ] C.Two
==1==ERROR: AddressSanitizer: heap-buffer-overflow
<end of output>
Test Failed.
4/4 Test: layering_probe
Output:
----------------------------------------------------------
error: message/message.h: No such file or directory
<end of output>
Test Pass Reason:
Required regular expression found.
End testing: Jan 05 04:31 UTC
"""

GTEST_LOG = ("ok hosted_plugin_test [  PASSED  ] 2 tests.\n"
             "[       OK ] D.One (3 ms)\r\n"
             "[  FAILED  ] D.Two (4 ms)\r\n"
             "[  FAILED  ] D.Two\r\n"
             "[       OK ] D.Three, where TypeParam = int (0 ms)\r\n")

CASES = [
    # (mode, log, expected "passed failed")
    ("ctest", CTEST_LOG, "5 2"),
    ("ctest", CTEST_LOG.replace("\n", "\r\n"), "5 2"),
    ("ctest", "Start testing: now\nEnd testing: now\n", "0 0"),
    ("gtest", GTEST_LOG, "2 1"),
    ("gtest", "", "0 0"),
]

failures = 0
with tempfile.TemporaryDirectory() as folder:
    for number, (mode, log, expected) in enumerate(CASES):
        path = os.path.join(folder, "log%d" % number)
        with open(path, "w", newline="") as f:
            f.write(log)
        got = subprocess.run([sys.executable, script, mode, path], capture_output=True,
                             text=True).stdout.strip()
        if got != expected:
            print("case %d (%s): expected [%s], got [%s]" % (number, mode, expected, got))
            failures += 1
print("%d of %d cases passed" % (len(CASES) - failures, len(CASES)))
sys.exit(1 if failures else 0)
