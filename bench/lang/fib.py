# Recursive function, as bench/lang/fib.kvr (fib32.kvr with the argument 32).
import sys
import time


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


t0 = time.process_time()
sys.setrecursionlimit(10000)
sys.stderr.write(str(fib(int(sys.argv[1]) if len(sys.argv) > 1 else 27)) + "\n")
print("TIME %.6f" % (time.process_time() - t0))
