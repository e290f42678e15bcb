import math


def main():
    i = 0
    acc = 0
    while i < 6000000:
        acc = math.fmod(acc + i * 3 - 7, 1000003)
        i = i + 1
    print(int(acc))


main()
