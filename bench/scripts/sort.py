def make_numbers(n):
    xs = []
    seed = 7
    for _ in range(n):
        seed = (seed * 1103 + 12345) % 1000003
        xs.append(seed)
    return xs


def quicksort(xs):
    stack = [(0, len(xs) - 1)]
    while stack:
        lo, hi = stack.pop()
        if lo < hi:
            pivot = xs[(lo + hi) // 2]
            i = lo
            j = hi
            while i <= j:
                while xs[i] < pivot:
                    i += 1
                while xs[j] > pivot:
                    j -= 1
                if i <= j:
                    xs[i], xs[j] = xs[j], xs[i]
                    i += 1
                    j -= 1
            stack.append((lo, j))
            stack.append((i, hi))


def main():
    xs = make_numbers(400000)
    quicksort(xs)
    ok = all(xs[i - 1] <= xs[i] for i in range(1, len(xs)))
    print("true" if ok else "false", xs[0], xs[200000], xs[399999])


main()
