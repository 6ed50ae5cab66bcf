#!/usr/bin/env python3
"""Reads a CTest run's log and names the failed tests that may run once more.

LeakSanitizer's end-of-run check stops every thread under ptrace, and on a loaded machine its
tracer has been seen to crash ("Tracer caught signal 11") after every test of a binary had
passed. Such a failure says nothing of the code, so that binary is run once more. Any other
failure is the code's, and is never run again: a test that fails one run in two, a race above
all, must fail the run.

Usage: tracer-crashes.py BUILD_DIR
Prints the names of the failed tests to run once more, one per line, and exits 0 when every
failed test failed only that way; exits 1 (printing the others on stderr) when any did not.
"""
import pathlib
import re
import sys


def test_outputs(log_text):
    """The output of each test in CTest's LastTest.log, by test name."""
    outputs = {}
    pattern = re.compile(
        r'^"(?P<name>[^"]+)" start time:.*?^Output:\n-+\n(?P<out>.*?)^<end of output>',
        re.S | re.M)
    for m in pattern.finditer(log_text):
        outputs[m.group("name")] = m.group("out")
    return outputs


def only_a_tracer_crash(output):
    """Every test of the binary passed, and what failed it was LeakSanitizer's tracer."""
    if "Tracer caught signal" not in output:
        return False
    if not re.search(r"^\[  PASSED  \] \d+ tests?\.", output, re.M):
        return False
    return re.search(r"^\[  FAILED  \]", output, re.M) is None


def main():
    temp = pathlib.Path(sys.argv[1]) / "Testing" / "Temporary"
    failed_log = temp / "LastTestsFailed.log"
    if not failed_log.exists():
        return 0
    failed = [line.split(":", 1)[1].strip()
              for line in failed_log.read_text(errors="replace").splitlines() if ":" in line]
    outputs = test_outputs((temp / "LastTest.log").read_text(errors="replace"))
    again, others = [], []
    for name in failed:
        (again if only_a_tracer_crash(outputs.get(name, "")) else others).append(name)
    for name in others:
        print(f"tracer-crashes: {name} failed on its own account", file=sys.stderr)
    if others:
        return 1
    print("\n".join(again))
    return 0


if __name__ == "__main__":
    sys.exit(main())
