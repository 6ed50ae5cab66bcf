# Counting loop with integer arithmetic, as bench/lang/count.kvr.
import sys
import time


def main():
    t0 = time.process_time()
    i, s = 0, 0
    while i < 10000000:
        s = s + i * 2 - i // 3
        i = i + 1
    sys.stderr.write(str(s) + "\n")
    print("TIME %.6f" % (time.process_time() - t0))


main()
