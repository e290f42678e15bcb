def main():
    step = 3
    f = lambda x: (x + step) % 997
    i = 0
    acc = 0
    while i < 12000000:
        acc = f(acc)
        i = i + 1
    print(acc)


main()
