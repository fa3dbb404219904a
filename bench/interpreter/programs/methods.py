# One million calls of a method that adds to its object's property, and a
# read of the property after each.
import time

class Counter:
    def __init__(self):
        self.total = 0

    def add(self, n):
        self.total = self.total + n

def main():
    t0 = time.perf_counter()
    c = Counter()
    hits = 0
    for i in range(1, 1000001):
        c.add(i % 100)
        if c.total % 1000 == 0:
            hits = hits + 1
    elapsed = (time.perf_counter() - t0) * 1e6
    print(f"{c.total}\t{hits}")
    print(f"elapsed_us\t{elapsed:.0f}")

main()
