# Integer arithmetic with a bitwise And in a loop, as bench/lang/arith.kvr.
import sys
import time


def main():
    t0 = time.process_time()
    i, s = 0, 0
    while i < 30000000:
        s = (s * 31 + i) & 1048575
        i = i + 1
    sys.stderr.write(str(s) + "\n")
    print("TIME %.6f" % (time.process_time() - t0))


main()
