# Fib(27) by plain recursion: 635,621 calls of a function of one integer.
import time

def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)

t0 = time.perf_counter()
result = fib(27)
elapsed = (time.perf_counter() - t0) * 1e6
print(result)
print(f"elapsed_us\t{elapsed:.0f}")
