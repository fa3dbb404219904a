# Dynamically typed values holding integers, strings and Booleans in turn,
# read back as integers and strings (as BASIC's Variant converts: True is
# 1 and "True") and added together.
import time

def main():
    t0 = time.perf_counter()
    total = 0
    chars = 0
    v = None
    for i in range(1, 300001):
        m = i % 3
        if m == 0:
            v = i
        elif m == 1:
            v = str(i % 1000)
        else:
            v = i % 2 == 0
        n = int(v)
        total = total + n % 1000
        w = v
        s = str(w)
        chars = chars + len(s)
    elapsed = (time.perf_counter() - t0) * 1e6
    print(f"{total}\t{chars}")
    print(f"elapsed_us\t{elapsed:.0f}")

main()
