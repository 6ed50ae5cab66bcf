#!/usr/bin/env python3
"""Runs every program of a folder through kvrun and compares what the learner would see (the
output, the exit status, every error's code, kind, line, column and text, and the --trace
lines) with the results recorded beside each program.

  tools/lang-golden.py KVRUN FOLDER           compare; exit 1 and a diff on any difference
  tools/lang-golden.py KVRUN FOLDER --record  write the results (from a known-good build)

FOLDER holds NAME.kvr programs, optional NAME.in (the lines answered to Input) and the
recorded NAME.out; its sub-folders hold the files those programs include. Paths in the
reports are written relative to FOLDER. KV_JOBS programs run at a time (4 by default).

Each program still runs in a kvrun process of its own; the harness around them is one process,
since starting a shell, a timeout, a cat, a sed and a diff for each of several hundred
programs cost more than the programs themselves.
"""
import concurrent.futures
import difflib
import os
import subprocess
import sys

TIMEOUT_SECONDS = 60


def run_one(kvrun, folder, prog):
    """The report of one program: its exit status, its output and its error lines."""
    name = prog[: -len(".kvr")]
    input_path = os.path.join(folder, name + ".in")
    stdin = open(input_path, "rb") if os.path.isfile(input_path) else subprocess.DEVNULL
    try:
        done = subprocess.run(
            [kvrun, "--trace", os.path.join(folder, prog)],
            cwd=folder,
            stdin=stdin,
            capture_output=True,
            timeout=TIMEOUT_SECONDS,
        )
        status, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as e:
        # As timeout(1) reports a program that ran out of time.
        status, out, err = 124, e.stdout or b"", e.stderr or b""
    finally:
        if stdin is not subprocess.DEVNULL:
            stdin.close()
    if status < 0:  # ended by a signal: the status a shell shows for it
        status = 128 - status
    err = err.replace(folder.encode() + b"/", b"")
    return b"exit %d\n--- stdout\n%s--- stderr\n%s" % (status, out, err)


def main(argv):
    sys.stdout.reconfigure(errors="surrogateescape")
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] not in ("compare", "--record")):
        print("usage: lang-golden.py KVRUN FOLDER [--record]", file=sys.stderr)
        return 2
    kvrun = os.path.realpath(argv[1])
    folder = os.path.realpath(argv[2])
    record = len(argv) == 4 and argv[3] == "--record"
    programs = sorted(f for f in os.listdir(folder) if f.endswith(".kvr"))
    jobs = int(os.environ.get("KV_JOBS", "4") or "4")

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        reports = list(pool.map(lambda p: run_one(kvrun, folder, p), programs))

    failed = 0
    for prog, actual in zip(programs, reports):
        base = prog[: -len(".kvr")]
        out_path = os.path.join(folder, base + ".out")
        if record:
            with open(out_path, "wb") as f:
                f.write(actual)
            continue
        try:
            with open(out_path, "rb") as f:
                expected = f.read()
        except OSError:
            expected = None
        if expected == actual:
            continue
        failed += 1
        if expected is None:
            print(f"{base}.out: no recorded result")
            continue
        diff = difflib.unified_diff(
            expected.decode("utf-8", "surrogateescape").splitlines(keepends=True),
            actual.decode("utf-8", "surrogateescape").splitlines(keepends=True),
            fromfile=f"expected {base}.out",
            tofile="actual",
        )
        for line in diff:
            sys.stdout.write(line if line.endswith("\n") else line + "\n\\ No newline at end of file\n")
    print(f"{len(programs)} programs, {failed} differ")
    sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
