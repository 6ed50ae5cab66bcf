# String building, as bench/lang/strings.kvr.
import sys
import time


def main():
    t0 = time.process_time()
    n, total = 0, 0
    while n < 20000:
        s = ""
        i = 0
        while i < 50:
            s = s + str(i)
            s = s + ","
            i = i + 1
        total = total + len(s)
        n = n + 1
    sys.stderr.write(str(total) + "\n")
    print("TIME %.6f" % (time.process_time() - t0))


main()
