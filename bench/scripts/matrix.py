def make_matrix(n, seed):
    m = []
    for i in range(n):
        row = []
        for j in range(n):
            row.append((i * i * 7 + i * j + j * 13 + seed) % 10)
        m.append(row)
    return m


def mat_mul(a, b, n):
    c = []
    for i in range(n):
        row = []
        for j in range(n):
            s = 0
            for k in range(n):
                s += a[i][k] * b[k][j]
            row.append(s % 997)
        c.append(row)
    return c


def main():
    n = 100
    a = make_matrix(n, 1)
    b = make_matrix(n, 2)
    for _ in range(16):
        a = mat_mul(a, b, n)
    total = 0
    for i in range(n):
        for j in range(n):
            total += a[i][j]
    print(total)


main()
