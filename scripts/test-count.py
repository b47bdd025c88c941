#!/usr/bin/env python3
"""Counts the test cases that passed and failed in the output of a test step.

    test-count.py ctest LASTTEST_LOG   a ctest run's Testing/Temporary/LastTest.log
    test-count.py gtest LOG...         any output holding GoogleTest's lines

Prints "PASSED FAILED". A GoogleTest case counts by its result line
("[       OK ] Suite.Name (N ms)", "[  FAILED  ] Suite.Name (N ms)"). In a ctest
log, a test whose program printed no such line counts as one case with
ctest's verdict, and a failed test whose failing cases are not in its output
(a crash, a timeout, a sanitizer report after the last case) counts one
failure more, so that a failed run never reads as "0 failed".
"""
import re
import sys

CASE = re.compile(r'^\[ {7}OK \] .* \(\d+ ms\)$|^\[  FAILED  \] .* \(\d+ ms\)$')
TEST = re.compile(r'^\d+/\d+ Test: ')


def cases(lines):
    passed = failed = 0
    for line in lines:
        if CASE.match(line):
            if line.startswith('[       OK ]'):
                passed += 1
            else:
                failed += 1
    return passed, failed


def read_lines(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return [line.rstrip('\r\n').rstrip('\r') for line in f]


def ctest(path):
    passed = failed = 0
    block = []

    def finish(block):
        if not block or not TEST.match(block[0]):
            return 0, 0
        ok = any(l.startswith('Test Passed') or l.startswith('Test Pass Reason') for l in block)
        p, f = cases(block)
        if p + f == 0:
            return (1, 0) if ok else (0, 1)
        if not ok and f == 0:
            f = 1
        return p, f

    for line in read_lines(path):
        if TEST.match(line):
            p, f = finish(block)
            passed, failed = passed + p, failed + f
            block = []
        block.append(line)
    p, f = finish(block)
    return passed + p, failed + f


def main(argv):
    if len(argv) < 3 or argv[1] not in ('ctest', 'gtest'):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == 'ctest':
        passed, failed = ctest(argv[2])
    else:
        passed = failed = 0
        for path in argv[2:]:
            p, f = cases(read_lines(path))
            passed, failed = passed + p, failed + f
    print(passed, failed)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
