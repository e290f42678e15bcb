def main():
    k = 7
    m = 1009
    fs = [lambda x: (x * 3 + 1) % m, lambda x: (x + k) % m, lambda x: (x * x + k) % m,
          lambda x: x + 1]
    i = 0
    acc = 1
    while i < 8000000:
        acc = fs[i % 4](acc)
        i = i + 1
    print(acc)


main()
