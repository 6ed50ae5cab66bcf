# A loop reading and writing variables, as bench/lang/globals.kvr.
import sys
import time


def main():
    t0 = time.process_time()
    total, step, i = 0, 3, 0
    while i < 10000000:
        total = total + step
        step = 7 - step
        i = i + 1
    sys.stderr.write(str(total) + "\n")
    print("TIME %.6f" % (time.process_time() - t0))


main()
