def first_hit(n, key):
    for i in range(n):
        a = i * 3 + key
        b = a % 17
        c = (a + b) % 1000
        d = c * 2 - b
        if (a * a + d) % 100003 == key * 13:
            return i
    return -1


def main():
    total = 0
    for key in range(240):
        total += first_hit(50000, key)
    print(total)


main()
