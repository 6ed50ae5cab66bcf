# A loop of If/Else with comparisons, as bench/lang/branch.kvr.
import sys
import time


def main():
    t0 = time.process_time()
    i, a, b = 0, 0, 0
    while i < 20000000:
        if i - i // 3 * 3 == 0:
            a = a + 1
        else:
            if i > 10000000:
                b = b + 2
            else:
                b = b - 1
        i = i + 1
    sys.stderr.write("%d %d\n" % (a, b))
    print("TIME %.6f" % (time.process_time() - t0))


main()
