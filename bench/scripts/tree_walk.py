def build(depth, seed):
    if depth == 0:
        return []
    return [seed % 100, build(depth - 1, (seed * 31 + 7) % 10007),
            build(depth - 1, (seed * 17 + 3) % 10007)]


def total(t):
    if len(t) == 0:
        return 0
    return t[0] + total(t[1]) + total(t[2])


def deepest(t):
    if len(t) == 0:
        return 0
    l = deepest(t[1])
    r = deepest(t[2])
    if l > r:
        return l + 1
    return r + 1


def main():
    tree = build(17, 1)
    s = 0
    for _ in range(12):
        s = s + total(tree)
    print(s, deepest(tree))


main()
