# One million iterations of Integer arithmetic, a string grown by one
# character every thousandth; the total wrapped to 32 bits as BASIC's.
import time

def main():
    t0 = time.perf_counter()
    total = 0
    s = ""
    for i in range(1, 1000001):
        total = total + i * 3 - (i % 7)
        if i % 1000 == 0:
            s = s + "x"
    elapsed = (time.perf_counter() - t0) * 1e6
    total = (total + 0x80000000) % 0x100000000 - 0x80000000
    print(f"{total}\t{len(s)}")
    print(f"elapsed_us\t{elapsed:.0f}")

main()
