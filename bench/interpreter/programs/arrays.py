# An integer list grown by append to 100,000 elements, summed and rewritten
# by index, and searched with index (BASIC's IndexOf: -1 when absent).
import math
import time

def index_of(a, v):
    try:
        return a.index(v)
    except ValueError:
        return -1

def main():
    t0 = time.perf_counter()
    a = []
    for i in range(0, 100000):
        a.append((i * 7919) % 100003)
    total = 0
    for j in range(1, len(a)):
        a[j] = (a[j] + a[j - 1]) % 1000
        total = total + a[j]
    found = 0
    for k in range(1, 101):
        if index_of(a, k * 9) >= 0:
            found = found + 1
        found = found + int(math.fmod(index_of(a, k + 500), 100))
    elapsed = (time.perf_counter() - t0) * 1e6
    print(f"{len(a) - 1}\t{total}\t{found}")
    print(f"elapsed_us\t{elapsed:.0f}")

main()
