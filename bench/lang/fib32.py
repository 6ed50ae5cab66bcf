# Recursive function, as bench/lang/fib32.kvr.
import sys
import time


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


t0 = time.perf_counter()
sys.stderr.write(str(fib(32)) + "\n")
print("TIME %.6f" % (time.perf_counter() - t0))
