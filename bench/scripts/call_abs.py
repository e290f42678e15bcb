def main():
    i = 0
    acc = 0
    while i < 25000000:
        acc = acc + abs(i - 2500000)
        i = i + 1
    print(acc)


main()
