# 100,000 strings built with str and +, joined; pieces taken with slices
# and looked for with find.
import time

def main():
    t0 = time.perf_counter()
    parts = []
    for i in range(1, 100001):
        parts.append("k" + str(i % 977) + "_" + str(i))
    s = ",".join(parts)
    hits = 0
    positions = 0
    for j in range(1, 20001):
        piece = s[j * 40 - 1:j * 40 - 1 + 6]
        if piece.find("_") + 1 > 0:
            hits = hits + 1
    for k in range(1, 301):
        positions = positions + (s.find("_" + str(k * 7) + ",") + 1) % 1000
    elapsed = (time.perf_counter() - t0) * 1e6
    print(f"{len(s)}\t{hits}\t{positions}")
    print(f"elapsed_us\t{elapsed:.0f}")

main()
