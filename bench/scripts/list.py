def main():
    xs = []
    i = 0
    while i < 1000000:
        xs.append(i)
        i = i + 1
    ys = []
    j = 0
    while j < 1000000:
        ys.append(xs[j] * 2)
        j = j + 1
    print(len(ys), ys[999999])


main()
